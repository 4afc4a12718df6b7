// The shared port under contention, over a real pseudo-terminal: N
// processes each make a number of exchanges of "AT+CSQ" on "/dev/modem2",
// all at once, against one caller alone; and a whole bring-up beside a
// process that polls the shared port without a pause.
//   bench_contention [--callers N] [--each N] [--wait-us N]
//       one caller alone, then 4, 16 and 64 (or N) callers
//   bench_contention --bring-up [--poller]
//       inside 3gsim: open_3g_connection alone, or beside a poller
//       (3gsim run umts-ready -- bench_contention --bring-up --poller)
// The modem notes when each command arrives. The port counts as busy from
// a command's arrival for the exchange's wait (the silence that ends it);
// everything else while any caller is inside send_AT_command, its own
// exchange over or not yet begun, counts as the port lying idle while
// someone waits: the start and end of each exchange count against it.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "pty.h"
#include "pty_responder.h"
#include "varstore.h"

using l3gbench::now_seconds;

namespace {

const char kReply[] = "\r\n+CSQ: 17,99\r\n\r\nOK\r\n";
constexpr int kMostArrivals = 8192;

// A modem on a pseudo-terminal in a child process that answers every
// command at once and notes when each arrived.
class TimingModem {
 public:
  TimingModem() {
    // The slave is held open so that the terminal does not hang up
    // between exchanges.
    sim3g::PtyPair pty;
    std::string error;
    if (!sim3g::open_pty_pair(pty, error)) return;
    master_ = pty.master;
    slave_ = pty.slave;
    slave_path_ = pty.slave_path;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return;
    std::fflush(stdout);
    child_ = fork();
    if (child_ == 0) {
      ::close(report[0]);
      serve(report[1]);
    }
    ::close(report[1]);
    report_ = report[0];
  }
  ~TimingModem() {
    stop();
    for (int fd : {master_, slave_, report_})
      if (fd >= 0) ::close(fd);
  }
  const std::string &slave_path() const { return slave_path_; }
  // The arrival times, in order.
  std::vector<double> stop() {
    std::vector<double> arrivals;
    if (child_ <= 0) return arrivals;
    kill(child_, SIGTERM);
    long count = 0;
    if (read_all(report_, &count, sizeof count) && count > 0 &&
        count <= kMostArrivals) {
      arrivals.resize(static_cast<size_t>(count));
      if (!read_all(report_, arrivals.data(), arrivals.size() * sizeof(double)))
        arrivals.clear();
    }
    waitpid(child_, nullptr, 0);
    child_ = -1;
    return arrivals;
  }

 private:
  static bool read_all(int fd, void *to, size_t size) {
    char *p = static_cast<char *>(to);
    while (size > 0) {
      const ssize_t n = read(fd, p, size);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static volatile sig_atomic_t stopping_;
  [[noreturn]] void serve(int report) {
    struct sigaction sa {};
    sa.sa_handler = [](int) { stopping_ = 1; };
    sigaction(SIGTERM, &sa, nullptr);
    static double arrivals[kMostArrivals];
    long count = 0;
    char buf[512];
    while (!stopping_) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        usleep(1000);  // no slave open at the moment: EIO
        continue;
      }
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] != '\r') continue;
        if (count < kMostArrivals) arrivals[count++] = now_seconds();
        if (write(master_, kReply, sizeof kReply - 1) < 0) break;
      }
    }
    const bool sent = write(report, &count, sizeof count) == sizeof count &&
                      write(report, arrivals, count * sizeof(double)) ==
                          static_cast<ssize_t>(count * sizeof(double));
    _exit(sent ? 0 : 1);
  }
  int master_ = -1;
  int slave_ = -1;
  int report_ = -1;
  pid_t child_ = -1;
  std::string slave_path_;
};
volatile sig_atomic_t TimingModem::stopping_ = 0;

struct Call {
  double start = 0;
  double end = 0;
  int answered = 0;
};

struct Run {
  int callers = 0;
  int served = 0;
  int gave_up = 0;
  double seconds = 0;
  double rate = 0;    // exchanges served per second
  double busy = 0;    // of the time anyone waited, the share the port
                      // carried an exchange
  double waited = 0;  // seconds anyone waited
  long overlaps = 0;
  double longest = 0;  // the longest call that was served
};

// The sweep over the calls and the port's busy spans.
void account(const std::vector<Call> &calls,
             const std::vector<double> &arrivals, double wait, Run *run) {
  struct Event {
    double at;
    int calls;
    int busy;
  };
  std::vector<Event> events;
  for (const Call &c : calls) {
    events.push_back({c.start, 1, 0});
    events.push_back({c.end, -1, 0});
  }
  for (size_t i = 0; i < arrivals.size(); ++i) {
    events.push_back({arrivals[i], 0, 1});
    events.push_back({arrivals[i] + wait, 0, -1});
    // A command sooner than a wait after the one before came from a
    // process that did not wait for that exchange (1 ms for the modem's
    // own scheduling).
    if (i > 0 && arrivals[i] - arrivals[i - 1] < wait - 0.001) ++run->overlaps;
  }
  std::sort(events.begin(), events.end(),
            [](const Event &a, const Event &b) { return a.at < b.at; });
  int in_call = 0, busy = 0;
  double waited = 0, busy_while_waited = 0;
  for (size_t i = 0; i + 1 < events.size(); ++i) {
    in_call += events[i].calls;
    busy += events[i].busy;
    const double span = events[i + 1].at - events[i].at;
    if (in_call - (busy > 0 ? 1 : 0) < 1) continue;
    waited += span;
    if (busy > 0) busy_while_waited += span;
  }
  run->waited = waited;
  run->busy = waited > 0 ? busy_while_waited / waited : 1;
}

Run contention(int callers, int each, int wait_us) {
  Run run;
  run.callers = callers;
  TimingModem modem;
  l3gbench::BenchRoot root(modem.slave_path());
  int go[2], results[2];
  if (pipe(go) != 0 || pipe(results) != 0) return run;
  std::vector<pid_t> children;
  std::fflush(stdout);
  for (int p = 0; p < callers; ++p) {
    const pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      ::close(go[1]);
      ::close(results[0]);
      char byte;
      (void)!read(go[0], &byte, 1);  // all start together
      std::vector<Call> mine(static_cast<size_t>(each));
      static char reply[LIB3G_REPLY_SIZE];
      for (Call &c : mine) {
        std::memset(reply, 0, sizeof reply);
        c.start = now_seconds();
        c.answered =
            send_AT_command("/dev/modem2", "AT+CSQ\r", reply, 0, wait_us) > 0;
        c.end = now_seconds();
      }
      const ssize_t size = static_cast<ssize_t>(mine.size() * sizeof(Call));
      _exit(write(results[1], mine.data(), size) == size ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(results[1]);
  ::close(go[1]);
  std::vector<Call> calls;
  Call c;
  while (read(results[0], &c, sizeof c) == sizeof c) calls.push_back(c);
  ::close(results[0]);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  const std::vector<double> arrivals = modem.stop();
  if (calls.empty()) return run;
  double first = calls[0].start, last = calls[0].end;
  for (const Call &call : calls) {
    first = std::min(first, call.start);
    last = std::max(last, call.end);
    run.served += call.answered;
    run.gave_up += !call.answered;
    if (call.answered)
      run.longest = std::max(run.longest, call.end - call.start);
  }
  run.seconds = last - first;
  run.rate = run.served / run.seconds;
  account(calls, arrivals, wait_us / 1e6, &run);
  return run;
}

void print(const Run &r, const Run &alone, int each, int wait_us) {
  if (r.callers == 1) {
    std::printf(
        "contention one caller alone x %d AT+CSQ (wait %.2f s): "
        "served %d, %.2f exchanges/s, %.1f s\n",
        each, wait_us / 1e6, r.served, r.rate, r.seconds);
    std::fflush(stdout);
    return;
  }
  std::printf(
      "contention callers=%-2d x %d AT+CSQ (wait %.2f s): served %d, "
      "gave up %d (%.0f %%), %.2f exchanges/s = %.1f %% of one "
      "caller alone (goal >= 97 %%), port busy %.2f %% of the %.1f s "
      "anyone waited (goal >= 98 %%), longest served call %.2f s, "
      "overlaps %ld, %.1f s\n",
      r.callers, each, wait_us / 1e6, r.served, r.gave_up,
      100.0 * r.gave_up / (r.callers * each), r.rate,
      100.0 * r.rate / alone.rate, 100.0 * r.busy, r.waited, r.longest,
      r.overlaps, r.seconds);
  std::fflush(stdout);
}

// Polls the shared port without a pause until told to stop; reports how
// many exchanges it made.
volatile sig_atomic_t g_stop_polling = 0;

int bring_up(bool with_poller) {
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    std::fprintf(stderr, "bench_contention: no store (run it inside 3gsim)\n");
    return 1;
  }
  int counted[2];
  if (pipe(counted) != 0) return 1;
  pid_t poller = -1;
  if (with_poller) {
    std::fflush(stdout);
    poller = fork();
    if (poller == 0) {
      struct sigaction sa {};
      sa.sa_handler = [](int) { g_stop_polling = 1; };
      sigaction(SIGTERM, &sa, nullptr);
      long exchanges = 0;
      static char reply[LIB3G_REPLY_SIZE];
      while (!g_stop_polling) {
        std::memset(reply, 0, sizeof reply);
        if (send_AT_command("/dev/modem2", "AT+CSQ\r", reply, 0, 300000) > 0)
          ++exchanges;
      }
      _exit(write(counted[1], &exchanges, sizeof exchanges) == sizeof exchanges
                ? 0
                : 1);
    }
    usleep(500000);  // polling before the bring-up starts
  }
  const double t0 = now_seconds();
  const int rc = open_3g_connection(handle);
  const double wall = now_seconds() - t0;
  long polls = 0;
  if (poller > 0) {
    kill(poller, SIGTERM);
    if (read(counted[0], &polls, sizeof polls) != sizeof polls) polls = -1;
    waitpid(poller, nullptr, 0);
  }
  close_varstore(handle);
  if (with_poller)
    std::printf(
        "bring-up beside a poller without a pause: result=%d  "
        "wall=%.3f s  (the poller made %ld exchanges of AT+CSQ, "
        "0.3 s wait, on /dev/modem2 meanwhile)\n",
        rc, wall, polls);
  else
    std::printf("bring-up alone: result=%d  wall=%.3f s\n", rc, wall);
  return rc == 0 ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv) {
  int callers = 0, each = 20, wait_us = 300000;
  bool up = false, poller = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--bring-up")
      up = true;
    else if (arg == "--poller")
      poller = true;
    else if (arg == "--callers" && i + 1 < argc)
      callers = std::atoi(argv[++i]);
    else if (arg == "--each" && i + 1 < argc)
      each = std::atoi(argv[++i]);
    else if (arg == "--wait-us" && i + 1 < argc)
      wait_us = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr,
                   "usage: bench_contention [--callers N] [--each N] "
                   "[--wait-us N] | --bring-up [--poller]\n");
      return 2;
    }
  }
  if (up) return bring_up(poller);
  if (each <= 0 || each > 1000 || wait_us <= 0 || callers < 0 ||
      callers > 256) {
    std::fprintf(stderr, "bench_contention: out of range\n");
    return 2;
  }
  const Run alone = contention(1, each, wait_us);
  print(alone, alone, each, wait_us);
  const int counts[] = {4, 16, 64};
  for (int n : counts) {
    if (callers > 0 && n != callers) continue;
    print(contention(n, each, wait_us), alone, each, wait_us);
  }
  if (callers > 0 && callers != 4 && callers != 16 && callers != 64)
    print(contention(callers, each, wait_us), alone, each, wait_us);
  return 0;
}
