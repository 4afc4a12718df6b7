/*
 * Runs a child with its stdout and stderr on two pipes, reads both to their end, then reaps it and
 * notes its exit code and run time. The command line usually comes from tool_command, and the
 * environment is this process's own with the caller's entries laid over it.
 */
#include "found_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

extern char **environ;

namespace l3gtest {
namespace {

// An entry without '=' is returned whole, since substr cuts npos down to the string's length.
std::string name_of(const std::string &entry) {
  return entry.substr(0, entry.find('='));
}

std::vector<std::string> merged_env(const std::vector<std::string> &extra) {
  std::vector<std::string> out;
  for (char **e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string &x : extra)
      replaced = replaced || name_of(x) == name_of(*e);
    if (!replaced) out.push_back(*e);
  }
  out.insert(out.end(), extra.begin(), extra.end());
  return out;
}

// The pointers lead into the caller's strings, so that vector must stay alive and unchanged until
// the spawn. The closing null marks the end of the list.
std::vector<char *> pointers(std::vector<std::string> &strings) {
  std::vector<char *> out;
  for (std::string &s : strings) out.push_back(&s[0]);
  out.push_back(nullptr);
  return out;
}

}  // namespace

std::vector<std::string> tool_command(const std::string &program) {
  std::vector<std::string> out;
#ifdef L3G_EMULATOR
  // Space-separated, as CMake's emulator list joined for the compiler.
  const std::string emulator = L3G_EMULATOR;
  for (size_t at = 0; at < emulator.size();) {
    const size_t end = emulator.find(' ', at);
    const std::string word = emulator.substr(at, end - at);
    // Two spaces in a row give an empty word, which is dropped: "a  b" yields "a" and "b".
    if (!word.empty()) out.push_back(word);
    if (end == std::string::npos) break;
    at = end + 1;
  }
#endif
  out.push_back(program);
  return out;
}

ProcessResult run_process(const std::vector<std::string> &argv,
                          const std::vector<std::string> &env) {
  ProcessResult result;
  if (argv.empty()) return result;
  int out[2], err[2];
  // Close-on-exec keeps children started by other threads from inheriting a write end and holding
  // back end of file. The copies dup2 makes lack the flag, so the child keeps its stdout and
  // stderr.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = merged_env(env);
  std::vector<char *> arg_ptrs = pointers(args);
  std::vector<char *> env_ptrs = pointers(envs);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, arg_ptrs[0], &actions, nullptr,
                              arg_ptrs.data(), env_ptrs.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held these write ends, the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  if (rc == 0) {
    // Both pipes are watched at once, because a child blocked on a full stderr would never finish
    // its stdout.
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sink[2] = {&result.out, &result.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int i = 0; i < 2; ++i) {
        if (p[i].fd < 0 || !p[i].revents) continue;
        char buffer[4096];
        const ssize_t n = read(p[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sink[i]->append(buffer, static_cast<size_t>(n));
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // poll skips a negative descriptor, so a finished pipe no longer wakes the loop while the
        // other is still open.
        p[i].fd = -1;
        --open_pipes;
      }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  }
  result.ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
  close(out[0]);
  close(err[0]);
  return result;
}

}  // namespace l3gtest
