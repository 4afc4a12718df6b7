// Cost of one AT exchange, and of many processes sharing the locked port,
// over real pseudo-terminals.
//   bench_exchange [--quick | --exchange | --count N [PORT] | --waits N |
//                   --contention P N]
#include <poll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/transport.h"
#include "lib_3g.h"
#include "pty_responder.h"
#include "varstore.h"

using l3gbench::now_seconds;
using l3gbench::thread_cpu_seconds;

namespace {

// Both benchmarks have the modem send this same reply to every command, so runs differ only in
// waits and in how many processes share the port.
const char kReply[] = "\r\n+CSQ: 17,99\r\n\r\nOK\r\n";

struct Exchange {
  double wall = 0;  // seconds per exchange
  double cpu = 0;
  int answered = 0;
};

// Averages cover unanswered exchanges too. The CPU figure is the calling thread's, so the modem's
// child process adds nothing to it.
Exchange run(const char *port, int count, int seconds, int micro) {
  Exchange e;
  static char reply[LIB3G_REPLY_SIZE];
  const double t0 = now_seconds(), c0 = thread_cpu_seconds();
  for (int i = 0; i < count; ++i) {
    // The transport expects a buffer cleared by the caller, so the last reply must be wiped before
    // each exchange.
    std::memset(reply, 0, sizeof reply);
    if (send_AT_command(port, "AT+CSQ\r", reply, seconds, micro) > 0)
      ++e.answered;
  }
  e.wall = (now_seconds() - t0) / count;
  e.cpu = (thread_cpu_seconds() - c0) / count;
  return e;
}

// The USB ID a router's store holds once the stick is plugged in (the
// hot-plug handler writes it): the exchange reads it for its line speed.
void store_usb_id() {
  const int h = open_varstore(0, 0);
  if (h < 0) return;
  const int vendor = 0x12d1, product = 0x1001;
  write_varstore(h, KEY_MODEM_VID, &vendor, sizeof vendor, 0);
  write_varstore(h, KEY_MODEM_PID, &product, sizeof product, 0);
  close_varstore(h);
}

int nice_level() { return getpriority(PRIO_PROCESS, 0); }

void one_exchange(bool quick) {
  l3gbench::PtyResponder modem(kReply, 0);
  l3gbench::BenchRoot root(modem.slave_path());
  store_usb_id();
  struct Wait {
    const char *port;
    int seconds, micro, count;
  } waits[] = {{"/dev/modem", 0, 300000, quick ? 3 : 20},
               {"/dev/modem2", 0, 300000, quick ? 3 : 20},
               {"/dev/modem", 1, 0, quick ? 2 : 10}};
  for (const Wait &w : waits) {
    const double wait = w.seconds + w.micro / 1e6;
    const Exchange e = run(w.port, w.count, w.seconds, w.micro);
    // Nothing subtracted: the wait's own lateness is the library's, since
    // it comes from the call the library makes.
    std::printf(
        "exchange %-11s wait=%.1fs nice=%d n=%d answered=%d  "
        "overhead (wall - wait)=%.3f ms (goal < 0.3 ms)  "
        "cpu=%.3f ms (goal < 0.2 ms)\n",
        w.port, wait, nice_level(), w.count, e.answered, (e.wall - wait) * 1e3,
        e.cpu * 1e3);
  }
  modem.stop();
}

// How late a silence wait of 1 s ends on an idle pipe, three ways: one
// ppoll of the whole wait (the library before), the library's own staged
// wait, and a timerfd deadline polled beside the pipe.
void waits(int count) {
  int p[2];
  if (pipe(p) != 0) return;
  const timespec wait{1, 0};
  double single = 0, staged = 0, timer = 0;
  for (int i = 0; i < count; ++i) {
    pollfd f{p[0], POLLIN, 0};
    double t0 = now_seconds();
    ppoll(&f, 1, &wait, nullptr);
    single += now_seconds() - t0 - 1.0;

    t0 = now_seconds();
    const double due = t0 + 1.0;
    for (;;) {
      const double left = due - now_seconds();
      if (left <= 0) break;
      const timespec rest{static_cast<time_t>(left),
                          static_cast<long>((left - static_cast<int>(left)) *
                                            1e9)};
      const timespec stage = lib3g::wait_stage(rest);
      ppoll(&f, 1, &stage, nullptr);
      if (stage.tv_sec == rest.tv_sec && stage.tv_nsec == rest.tv_nsec) break;
    }
    staged += now_seconds() - t0 - 1.0;

    const int tfd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    t0 = now_seconds();
    const itimerspec spec{{0, 0}, wait};
    timerfd_settime(tfd, 0, &spec, nullptr);
    pollfd two[2] = {{p[0], POLLIN, 0}, {tfd, POLLIN, 0}};
    poll(two, 2, -1);
    timer += now_seconds() - t0 - 1.0;
    ::close(tfd);
  }
  ::close(p[0]);
  ::close(p[1]);
  std::printf(
      "1 s wait on an idle pipe, nice=%d, n=%d: late by %.3f ms with "
      "one ppoll, %.3f ms staged (the library), %.3f ms with a "
      "timerfd deadline\n",
      nice_level(), count, single / count * 1e3, staged / count * 1e3,
      timer / count * 1e3);
}

void contention(int processes, int each) {
  const int micro = 50000;
  l3gbench::PtyResponder modem(kReply, micro - 2000);
  l3gbench::BenchRoot root(modem.slave_path());
  // The serial bound: one process, one exchange after another.
  const Exchange serial = run("/dev/modem2", 10, 0, micro);
  int pipefd[2];
  if (pipe(pipefd) != 0) return;
  const double t0 = now_seconds();
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      ::close(pipefd[0]);
      int counts[2] = {0, 0};  // answered, gave up on the lock
      static char reply[LIB3G_REPLY_SIZE];
      for (int i = 0; i < each; ++i) {
        std::memset(reply, 0, sizeof reply);
        const int n =
            send_AT_command("/dev/modem2", "AT+CSQ\r", reply, 0, micro);
        ++counts[n > 0 ? 0 : 1];
      }
      if (write(pipefd[1], counts, sizeof counts) < 0) _exit(1);
      _exit(0);
    }
    children.push_back(pid);
  }
  ::close(pipefd[1]);
  int answered = 0, gave_up = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    int counts[2];
    if (read(pipefd[0], counts, sizeof counts) == sizeof counts) {
      answered += counts[0];
      gave_up += counts[1];
    }
  }
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
  ::close(pipefd[0]);
  const double elapsed = now_seconds() - t0;
  const l3gbench::ResponderStats stats = modem.stop();
  std::printf(
      "contention processes=%d x %d  %.1f exchanges/s against a "
      "serial bound of %.1f/s (%.0f %%)  lock give-ups=%d  "
      "overlaps seen by the modem=%ld\n",
      processes, each, answered / elapsed, 1.0 / serial.wall,
      100.0 * answered / elapsed * serial.wall, gave_up, stats.overlaps);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 2 && std::strcmp(argv[1], "--count") == 0) {
    // Only N exchanges at 0.3 s on one port ("/dev/modem" unless named):
    // for strace -c.
    l3gbench::PtyResponder modem(kReply, 0);
    l3gbench::BenchRoot root(modem.slave_path());
    store_usb_id();
    // The store is opened (and swept) once before, as in any process that
    // has used it.
    const int h = open_varstore(0, 0);
    if (h >= 0) close_varstore(h);
    run(argc > 3 ? argv[3] : "/dev/modem", std::atoi(argv[2]), 0, 300000);
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[1], "--waits") == 0) {
    waits(std::atoi(argv[2]));
    return 0;
  }
  if (argc > 3 && std::strcmp(argv[1], "--contention") == 0) {
    contention(std::atoi(argv[2]), std::atoi(argv[3]));
    return 0;
  }
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  one_exchange(quick);
  if (argc > 1 && std::strcmp(argv[1], "--exchange") == 0) return 0;
  contention(4, quick ? 5 : 25);
  contention(16, quick ? 5 : 25);
  return 0;
}
