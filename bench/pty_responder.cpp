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

#include <cstring>
#include <filesystem>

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

[[noreturn]] void serve(int master, const std::string &reply, long min_gap_us,
                        int report) {
  struct sigaction sa {};
  sa.sa_handler = on_term;
  sigaction(SIGTERM, &sa, nullptr);
  ResponderStats stats;
  timespec last_reply{};
  bool replied = false;
  bool in_command = false;
  char buf[4096];
  while (!g_stop) {
    pollfd p{master, POLLIN, 0};
    const int r = poll(&p, 1, 200);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) {
      // No slave open at the moment (between exchanges): EIO. Wait a bit.
      usleep(1000);
      continue;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (!in_command && buf[i] != '\0') {
        in_command = true;
        if (replied && min_gap_us > 0) {
          const long gap = us_since(last_reply);
          if (stats.min_gap_us < 0 || gap < stats.min_gap_us)
            stats.min_gap_us = gap;
          if (gap < min_gap_us) ++stats.overlaps;
        }
      }
      if (buf[i] != '\r') continue;
      in_command = false;
      ++stats.commands;
      const char *p2 = reply.data();
      size_t left = reply.size();
      while (left > 0) {
        const ssize_t w = write(master, p2, left);
        if (w <= 0) break;
        p2 += w;
        left -= static_cast<size_t>(w);
      }
      clock_gettime(CLOCK_MONOTONIC, &last_reply);
      replied = true;
    }
  }
  if (write(report, &stats, sizeof stats) < 0) _exit(2);
  _exit(0);
}

}  // namespace

PtyResponder::PtyResponder(std::string reply, long min_gap_us) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) return;
  slave_path_ = name;
  // Holding the slave open keeps the pty from hanging up between exchanges.
  slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t;
  tcgetattr(slave_, &t);
  cfmakeraw(&t);
  tcsetattr(slave_, TCSANOW, &t);
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return;
  child_ = fork();
  if (child_ == 0) {
    ::close(pipefd[0]);
    serve(master_, reply, min_gap_us, pipefd[1]);
  }
  ::close(pipefd[1]);
  report_ = pipefd[0];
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
  for (int fd : {master_, slave_, report_})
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
