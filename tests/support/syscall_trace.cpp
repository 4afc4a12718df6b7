/*
 * Records the system calls of a function run in a forked child. The child asks to be traced and
 * stops itself; the parent then resumes it from one stop to the next, adding a record at a call's
 * entry and filling in its result at the exit. A close of a marker descriptor, made once the
 * function returns, ends the recording.
 */
#include "syscall_trace.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace l3gtest {
namespace {

// The child closes this descriptor when body returns: the calls after it
// (the exit, and what a sanitizer's runtime does there) are not body's.
constexpr int kEndOfBody = -77;

// Narrowing to int recovers -77 however the upper half of the 64-bit argument was extended.
bool ends_body(const TracedCall &c) {
  return c.nr == SYS_close && static_cast<int>(c.args[0]) == kEndOfBody;
}

}  // namespace

std::vector<TracedCall> trace_calls(const std::function<int()> &body,
                                    bool *skipped) {
  std::vector<TracedCall> calls;
  *skipped = false;
  // Under valgrind the calls traced would be valgrind's own, made for the
  // program it runs: nothing to count.
  const char *preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) {
    *skipped = true;
    return calls;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    // This exit comes before any stop, so the parent's first wait sees status 77 and sets
    // `skipped`.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(77);
    raise(SIGSTOP);
    const int rc = body();
    ::close(kEndOfBody);
    _exit(rc);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return calls;
  if (WIFEXITED(status)) {
    *skipped = WEXITSTATUS(status) == 77;
    return calls;
  }
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  int deliver = 0;
  bool ended = false;
  for (int stops = 0; stops < 100000; ++stops) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr,
               reinterpret_cast<void *>(static_cast<long>(deliver))) != 0)
      break;
    deliver = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
    // PTRACE_O_TRACESYSGOOD marks system call stops with 0x80; a stop without it is taken as a
    // signal, handed over at the next resume.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      deliver = WSTOPSIG(status);
      continue;
    }
    struct __ptrace_syscall_info info;
    std::memset(&info, 0, sizeof info);
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid,
               reinterpret_cast<void *>(sizeof info), &info) <= 0) {
      *skipped = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return {};
    }
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      TracedCall c{static_cast<long>(info.entry.nr), {}, -1};
      std::memcpy(c.args, info.entry.args, sizeof c.args);
      if (ends_body(c)) {
        // Set before the marker close's own exit stop, whose -EBADF would otherwise overwrite the
        // last recorded result.
        ended = true;
        continue;
      }
      if (!ended) calls.push_back(c);
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && !calls.empty() &&
               !ended) {
      // This is the raw kernel result: a failed call gives the negated errno, such as -2 for
      // ENOENT, not -1.
      calls.back().ret = info.exit.rval;
    }
  }
  waitpid(pid, &status, 0);
  return calls;
}

int count_calls(const std::vector<TracedCall> &calls, long nr) {
  int n = 0;
  for (const TracedCall &c : calls)
    if (c.nr == nr) ++n;
  return n;
}

}  // namespace l3gtest
