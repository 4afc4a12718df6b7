#include "pty_responder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pty.h"

namespace l3gbench {
namespace fs = std::filesystem;

double now_seconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double thread_cpu_seconds() {
  // The scheduler's own count, in nanoseconds; getrusage may only sample
  // at the timer tick, far too coarse for one exchange.
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

namespace {

long us_since(const timespec &then) {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (t.tv_sec - then.tv_sec) * 1000000L +
         (t.tv_nsec - then.tv_nsec) / 1000;
}

volatile sig_atomic_t g_stop = 0;
void on_term(int) { g_stop = 1; }

// What kill_holders() sends down the control pipe.
struct KillPlan {
  int every = 0;
  int most = 0;
  char lock[256] = {};
};

// The process the lock file names, when it is a child of `parent`; else 0.
pid_t sibling_holder(const char *lock, pid_t parent) {
  char text[64] = {};
  const int fd = ::open(lock, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = read(fd, text, sizeof text - 1);
  ::close(fd);
  const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
  if (pid <= 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  const int st = ::open(path, O_RDONLY | O_CLOEXEC);
  if (st < 0) return 0;
  char stat[512] = {};
  const ssize_t m = read(st, stat, sizeof stat - 1);
  ::close(st);
  // "1234 (name) S 1200 ...": the parent is the second field after the name.
  const char *close = m > 0 ? std::strrchr(stat, ')') : nullptr;
  char state = 0;
  long ppid = 0;
  if (close == nullptr || std::sscanf(close + 1, " %c %ld", &state, &ppid) != 2)
    return 0;
  return ppid == parent ? static_cast<pid_t>(pid) : 0;
}

// The sender's tag of a command, "AT+CSQ;+SENDER=3.17\r" -> "3.17"; empty
// without one.
void sender_tag(const char *command, char (&tag)[64]) {
  tag[0] = '\0';
  const char *at = std::strstr(command, kSenderTag);
  if (at == nullptr) return;
  at += sizeof kSenderTag - 1;
  size_t n = 0;
  while (at[n] != '\0' && at[n] != '\r' && at[n] != ';' && n < sizeof tag - 1)
    ++n;
  std::memcpy(tag, at, n);
  tag[n] = '\0';
}

[[noreturn]] void serve(int master, const std::string &reply, long min_gap_us,
                        int report, int control) {
  struct sigaction sa {};
  sa.sa_handler = on_term;
  sigaction(SIGTERM, &sa, nullptr);
  ResponderStats stats;
  KillPlan plan;
  timespec last_reply{};
  bool replied = false;
  bool holder_killed = false;  // the last reply's holder was killed
  long first_byte_gap = -1;    // of the command being read, from last reply
  // The command being read, and the sender's tag of the last one.
  char command[256];
  size_t command_length = 0;
  char last_tag[64] = {};
  char buf[4096];
  while (!g_stop) {
    pollfd p[2] = {{master, POLLIN, 0}, {control, POLLIN, 0}};
    const int r = poll(p, control >= 0 ? 2 : 1, 200);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    if (control >= 0 && (p[1].revents & (POLLIN | POLLHUP)) != 0) {
      KillPlan next;
      if (read(control, &next, sizeof next) == sizeof next) {
        next.lock[sizeof next.lock - 1] = '\0';
        plan = next;
      } else {
        ::close(control);
        control = -1;
      }
    }
    if ((p[0].revents & POLLIN) == 0) continue;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) {
      // No slave open at the moment (between exchanges): EIO. Wait a bit.
      usleep(1000);
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (command_length == 0 && buf[i] == '\0') continue;
      if (command_length == 0)
        first_byte_gap = replied ? us_since(last_reply) : -1;
      if (command_length < sizeof command - 1)
        command[command_length++] = buf[i];
      if (buf[i] != '\r') continue;
      command[command_length] = '\0';
      command_length = 0;
      ++stats.commands;
      char tag[sizeof last_tag];
      sender_tag(command, tag);
      if (tag[0] != '\0' && std::strcmp(tag, last_tag) == 0) {
        // The same exchange again: its sender heard nothing within its
        // wait and sent the command a second time.
        ++stats.resent;
      } else if (first_byte_gap >= 0 && min_gap_us > 0 && !holder_killed) {
        if (stats.min_gap_us < 0 || first_byte_gap < stats.min_gap_us)
          stats.min_gap_us = first_byte_gap;
        if (first_byte_gap < min_gap_us && stats.overlaps++ == 0) {
          std::snprintf(stats.overlap_before, sizeof stats.overlap_before, "%s",
                        last_tag);
          std::snprintf(stats.overlap_after, sizeof stats.overlap_after, "%s",
                        tag);
          stats.overlap_gap_us = first_byte_gap;
          stats.overlap_at = stats.commands;
        }
      }
      // A second pass of the killed holder's exchange (sent before it died)
      // keeps the excuse for the next exchange.
      if (std::strcmp(tag, last_tag) != 0 || tag[0] == '\0')
        holder_killed = false;
      std::memcpy(last_tag, tag, sizeof last_tag);
      // The reply's time is taken before it is written: the sender's wait
      // for silence starts only once it has read the reply, so however late
      // this process runs, a gap measured from here is never shorter than
      // the sender's wait.
      clock_gettime(CLOCK_MONOTONIC, &last_reply);
      const char *p2 = reply.data();
      size_t left = reply.size();
      while (left > 0) {
        const ssize_t w = write(master, p2, left);
        if (w <= 0) break;
        p2 += w;
        left -= static_cast<size_t>(w);
      }
      replied = true;
      if (plan.every > 0 && stats.killed < plan.most &&
          stats.commands % plan.every == 0) {
        const pid_t holder = sibling_holder(plan.lock, getppid());
        if (holder > 0 && kill(holder, SIGKILL) == 0) {
          ++stats.killed;
          holder_killed = true;
        }
      }
    }
  }
  if (write(report, &stats, sizeof stats) < 0) _exit(2);
  _exit(0);
}

}  // namespace

PtyResponder::PtyResponder(std::string reply, long min_gap_us) {
  // Holding the slave open keeps the pty from hanging up between exchanges.
  sim3g::PtyPair pty;
  std::string error;
  if (!sim3g::open_pty_pair(pty, error)) return;
  master_ = pty.master;
  slave_ = pty.slave;
  slave_path_ = pty.slave_path;
  int pipefd[2];
  int controlfd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return;
  if (pipe2(controlfd, O_CLOEXEC) != 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    ::close(pipefd[0]);
    ::close(controlfd[1]);
    serve(master_, reply, min_gap_us, pipefd[1], controlfd[0]);
  }
  ::close(pipefd[1]);
  ::close(controlfd[0]);
  report_ = pipefd[0];
  control_ = controlfd[1];
}

void PtyResponder::kill_holders(const std::string &lock, int every, int most) {
  KillPlan plan;
  plan.every = every;
  plan.most = most;
  std::snprintf(plan.lock, sizeof plan.lock, "%s", lock.c_str());
  if (control_ >= 0 && write(control_, &plan, sizeof plan) != sizeof plan) {
    ::close(control_);
    control_ = -1;
  }
}

ResponderStats PtyResponder::stop() {
  ResponderStats stats;
  if (child_ > 0) {
    kill(child_, SIGTERM);
    if (read(report_, &stats, sizeof stats) != sizeof stats) stats = {};
    waitpid(child_, nullptr, 0);
    child_ = -1;
  }
  return stats;
}

PtyResponder::~PtyResponder() {
  stop();
  for (int fd : {master_, slave_, report_, control_})
    if (fd >= 0) ::close(fd);
}

BenchRoot::BenchRoot(const std::string &port) {
  char tmpl[] = "/tmp/lib3g-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return;
  root_ = tmpl;
  for (const char *d : {"/dev", "/tmp", "/var/config", "/var/run", "/store"})
    fs::create_directories(root_ + d);
  fs::create_symlink(port, root_ + "/dev/modem");
  fs::create_symlink(port, root_ + "/dev/modem2");
  setenv("LIB3G_ROOT", root_.c_str(), 1);
  setenv("VARSTORE_DIR", (root_ + "/store").c_str(), 1);
}

BenchRoot::~BenchRoot() {
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

}  // namespace l3gbench
