// The soak: months of a router's life compressed into minutes. Many
// simulated routers run side by side (3gsim's sandbox and scripted modem,
// the real library in a client process), each going round after round: a
// fault, then a clean bring-up and status polling that must succeed.
//
//   soak_driver run --minutes M [--routers R] [--polls P] [--queries N]
//   soak_driver client KIND POLLS       (run by the driver inside a sandbox)
//   soak_driver longlived QUERIES       (likewise)
//
// The faults: the caller killed with SIGKILL at a random moment of a
// bring-up, while it holds the shared port's lock in an exchange, and
// while it writes the store; the modem pulled out in the middle of a reply
// and plugged back; garbage and bursts of unsolicited reports; a SIM that
// answers busy for some seconds after power-up; a second process polling
// the shared port; a storm of signals; the SIM pulled and put back; the AT
// ports hung until the caller resets the stick over USB (unbind and bind,
// as the link keeper does). After each: the next clean bring-up
// succeeds, a dead holder's lock costs at most one try, every store value
// is whole and no stray file is left in the store, no lock file and no
// process is left behind. One long-lived caller makes many queries and
// keeps its descriptors and resident memory flat.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "modem_profile.h"
#include "sandbox.h"
#include "session.h"
#include "signal_storm.h"
#include "varstore.h"

namespace {

// ---- fault kinds and checks ----

enum Kind {
  kKillBringup,
  kKillLockHolder,
  kKillStoreWriter,
  kUnplug,
  kGarbage,
  kBusySim,
  kSecondPoller,
  kSignalStorm,
  kSimPulled,
  kAtSilent,
  kKinds
};
constexpr const char *kKindNames[kKinds] = {
    "kill-bringup", "kill-lock-holder", "kill-store-writer", "unplug",
    "garbage",      "busy-sim",         "second-poller",     "signal-storm",
    "sim-pulled",   "at-silent"};

enum Check {
  kCleanBringup,  // the clean bring-up after the fault failed
  kLockStood,     // the first exchange after the fault paid for a dead lock
  kExchange,      // an exchange on the clean modem failed
  kStoreTorn,     // a store value was not whole
  kStrayFile,     // a file other than a key in the store directory
  kLockLeft,      // the lock file outlived the round
  kLeftover,      // a process of the round outlived it
  kClientBroken,  // the client did not report (crashed, hung)
  kChecks
};
constexpr const char *kCheckNames[kChecks] = {
    "clean bring-up", "dead lock stood", "exchange",         "store torn",
    "stray file",     "lock left",       "leftover process", "client broken"};

// One round as a router reports it to the driver (well below PIPE_BUF, so
// that the routers' writes on the shared pipe never mix).
struct Round {
  int kind = 0;
  int bringups = 0;
  int fault_bringup_ok = 0;  // bring-ups under the fault that still worked
  long exchanges = 0;        // commands the modem received
  int failed = 0;            // bit per Check
  double first_exchange_s = 0;
  double seconds = 0;
  int polls_failed = 0;
};

// What the long-lived caller reports.
struct LongLived {
  long queries = 0;
  long failed = 0;
  long exchanges = 0;
  int fds_warm = 0, fds_end = 0, fds_max = 0;
  long rss_warm_kb = 0, rss_end_kb = 0, rss_max_kb = 0;
  long anon_warm_kb = 0, anon_end_kb = 0, anon_max_kb = 0;
  double seconds = 0;
  bool reported = false;
};

struct Message {
  int type;  // 1 round, 2 long-lived
  Round round;
  LongLived longlived;
};

double now_s() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

void pause_s(double seconds) {
  if (seconds <= 0) return;
  timespec t{static_cast<time_t>(seconds),
             static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

void touch(const std::string &path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
}

std::string self_exe() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  buffer[n] = '\0';
  return buffer;
}

// ---- inside the sandbox: the client ----

// The router's files of the soak (beside the tool stand-ins, not on the
// router's own paths).
std::string soak_file(const char *name) {
  const char *root = std::getenv("LIB3G_ROOT");
  return std::string(root ? root : "") + "/3gsim/" + name;
}

// Two keys the killed writer fills: a setting (synced) and a status key.
constexpr uint32_t kSoakSetting = 0x001e7e01u;
constexpr uint32_t kSoakStatus = 0x801e7e02u;

// Value i: its letter repeated to a length of its own, so that a value made
// of two writes, or cut short, shows.
std::string whole_value(int i) {
  return std::string(static_cast<size_t>(50 + 211 * (i % 16)),
                     static_cast<char>('a' + i % 16));
}

bool value_is_whole(int handle, uint32_t key) {
  static char value[8192];
  std::memset(value, 0, sizeof value);
  const int n = read_varstore(handle, key, value, sizeof value, 0);
  if (n == 0) return true;  // never written
  if (n < 0) return false;
  const size_t len = strnlen(value, sizeof value);
  if (len == 0 || static_cast<size_t>(n) != len + 1) return false;
  const int i = value[0] - 'a';
  return i >= 0 && i < 16 && std::string(value, len) == whole_value(i);
}

// Files in the store directory other than keys ("801e0a00").
int stray_files() {
  const char *dir = std::getenv("VARSTORE_DIR");
  DIR *d = opendir(dir ? dir : "/var/varstore");
  if (d == nullptr) return 1;
  int stray = 0;
  while (const dirent *e = readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    const bool key = n.size() == 8 && n.find_first_not_of("0123456789abcdef") ==
                                          std::string::npos;
    if (!key) ++stray;
  }
  closedir(d);
  return stray;
}

// Processes other than this one whose environment holds an entry that
// begins with `entry` (whole: is `entry`).
int processes_with(const std::string &entry, bool whole) {
  int found = 0;
  DIR *d = opendir("/proc");
  if (d == nullptr) return 0;
  const pid_t self = getpid();
  while (const dirent *e = readdir(d)) {
    char *end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    std::ifstream env(std::string("/proc/") + e->d_name + "/environ",
                      std::ios::binary);
    std::string line;
    while (std::getline(env, line, '\0'))
      if (whole ? line == entry : line.rfind(entry, 0) == 0) {
        ++found;
        break;
      }
  }
  closedir(d);
  return found;
}

// Processes other than this one that run on this router (its LIB3G_ROOT).
int processes_left() {
  const char *root = std::getenv("LIB3G_ROOT");
  return root ? processes_with(std::string("LIB3G_ROOT=") + root, true) : 0;
}

template <typename Body>
pid_t spawn(Body body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  return pid;
}

int wait_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A bring-up as the firmware's daemon does it: its own store handle.
int bring_up() {
  const int h = open_varstore(0, 0);
  if (h < 0) return -1;
  const int r = open_3g_connection(h);
  int done = 0;
  read_varstore(h, KEY_3G_INIT_DONE, &done, sizeof done, 0);
  close_varstore(h);
  return r == 0 && done == 1 ? 0 : 1;
}

// The silence that ends an exchange of the polls (microseconds): long
// enough that a busy machine's scheduling never passes for a silent modem.
int g_wait_us = 100000;
// The long-lived caller's, shorter: it makes its queries one after another.
// With 10 ms, 4 of 100,000 went unanswered on a machine at load 50 (the
// modem's process not run within the wait, twice); its figures are about
// descriptors and memory, the answers are the polls' business.
int g_longlived_wait_us = 20000;

int poll_shared_port(int wait_us) {
  char reply[LIB3G_REPLY_SIZE] = {};
  return send_AT_command("/dev/modem2", "AT+CSQ\r", reply, 0, wait_us);
}

void wait_for(const std::string &path, double seconds) {
  for (double end = now_s() + seconds; !exists(path) && now_s() < end;)
    pause_s(0.02);
}

int client(Kind kind, int polls, unsigned seed) {
  std::mt19937 rng(seed);
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  const char *root = std::getenv("LIB3G_ROOT");
  const std::string lock = std::string(root ? root : "") + "/tmp/atcmd_lock";
  Round r;
  r.kind = kind;

  // ---- the fault ----
  switch (kind) {
    case kKillBringup: {
      const pid_t p = spawn([] { _exit(bring_up()); });
      pause_s(uniform(0.0, 11.0));
      ::kill(p, SIGKILL);
      r.bringups += 1;
      r.fault_bringup_ok += wait_exit(p) == 0;
      break;
    }
    case kKillLockHolder: {
      const pid_t p = spawn([] {
        for (int i = 0; i < 200; ++i) poll_shared_port(200000);
      });
      // Killed inside an exchange, with the lock in its hands.
      for (double end = now_s() + 3; !exists(lock) && now_s() < end;)
        pause_s(0.001);
      pause_s(uniform(0.0, 0.15));
      ::kill(p, SIGKILL);
      wait_exit(p);
      break;
    }
    case kKillStoreWriter: {
      const pid_t p = spawn([] {
        const int h = open_varstore(0, 0);
        for (int i = 0; i < 100000; ++i) {
          const std::string v = whole_value(i);
          write_varstore(h, i % 2 ? kSoakSetting : kSoakStatus, v.c_str(),
                         static_cast<int>(v.size() + 1), 0);
        }
      });
      pause_s(uniform(0.001, 0.05));
      ::kill(p, SIGKILL);
      wait_exit(p);
      break;
    }
    case kUnplug: {
      // The modem is pulled out at a moment the router chose; the caller
      // keeps asking until it is back.
      const std::string back = soak_file("fault_over");
      const pid_t p = spawn([&back] {
        bring_up();
        for (int i = 0; i < 2000 && !exists(back); ++i) poll_shared_port(20000);
      });
      r.bringups += 1;
      r.fault_bringup_ok += wait_exit(p) == 0;
      wait_for(back, 30);
      break;
    }
    case kAtSilent: {
      // A bring-up into the hung port, then the stick's USB reset: its bus
      // id to the driver's unbind, and once the ports are gone, to bind.
      const pid_t p = spawn([] { _exit(bring_up()); });
      r.bringups += 1;
      r.fault_bringup_ok += wait_exit(p) == 0;
      const char *root = std::getenv("LIB3G_ROOT");
      const std::string driver =
          std::string(root ? root : "") + "/sys/bus/usb/drivers/usb/";
      const std::string port = std::string(root ? root : "") + "/dev/ttyUSB0";
      auto write_id = [](const std::string &path) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return;
        const ssize_t w = ::write(fd, "1-1\n", 4);
        (void)w;
        ::close(fd);
      };
      touch(soak_file("calm"));
      write_id(driver + "unbind");
      for (int i = 0; i < 600 && exists(port); ++i) pause_s(0.05);
      write_id(driver + "bind");
      wait_for(soak_file("fault_over"), 30);
      break;
    }
    case kSimPulled:
    case kGarbage:
    case kBusySim: {
      const pid_t p = spawn([] { _exit(bring_up()); });
      r.bringups += 1;
      r.fault_bringup_ok += wait_exit(p) == 0;
      touch(soak_file("calm"));
      wait_for(soak_file("fault_over"), 30);
      break;
    }
    case kSecondPoller: {
      int stop[2];
      if (pipe(stop) != 0) return 3;
      // Another firmware daemon that asks the shared port every moment or
      // so while the bring-up runs.
      const unsigned poller_seed = static_cast<unsigned>(rng());
      const pid_t poller = spawn([&stop, poller_seed] {
        ::close(stop[1]);
        std::mt19937 pause_rng(poller_seed);
        pollfd pf{stop[0], POLLIN, 0};
        for (int i = 0; i < 100000; ++i) {
          poll_shared_port(50000);
          if (::poll(&pf, 1, 200 + static_cast<int>(pause_rng() % 800)) != 0)
            break;
        }
      });
      ::close(stop[0]);
      const pid_t p = spawn([] { _exit(bring_up()); });
      r.bringups += 1;
      r.fault_bringup_ok += wait_exit(p) == 0;
      ::close(stop[1]);
      wait_exit(poller);
      break;
    }
    case kSignalStorm: {
      const pid_t p = spawn([] {
        l3gtest::SignalStorm storm(2000);
        _exit(bring_up());
      });
      r.bringups += 1;
      r.fault_bringup_ok += wait_exit(p) == 0;
      break;
    }
    default:
      return 2;
  }

  // ---- the fault has passed: everything must work ----
  double start = now_s();
  const int first = poll_shared_port(g_wait_us);
  r.first_exchange_s = now_s() - start;
  // The same exchange again, the port surely free: how long this machine
  // takes for it now (a loaded machine or qemu stretches both alike).
  start = now_s();
  poll_shared_port(g_wait_us);
  const double free_port_s = now_s() - start;
  // A waiter pauses a second between tries: a first exchange that took
  // most of a pause longer than a free port's means a dead holder's lock
  // stood in the way.
  if (r.first_exchange_s - free_port_s >= 0.75) r.failed |= 1 << kLockStood;
  if (first <= 0) r.failed |= 1 << kExchange;

  const int h = open_varstore(0, 0);
  if (stray_files() != 0) r.failed |= 1 << kStrayFile;
  if (!value_is_whole(h, kSoakSetting) || !value_is_whole(h, kSoakStatus))
    r.failed |= 1 << kStoreTorn;
  const int opened = open_3g_connection(h);
  int done = 0;
  read_varstore(h, KEY_3G_INIT_DONE, &done, sizeof done, 0);
  r.bringups += 1;
  if (opened != 0 || done != 1) r.failed |= 1 << kCleanBringup;
  for (int i = 0; i < polls; ++i) {
    const int n = i % 2 ? poll_shared_port(g_wait_us)
                        : get_3g_signal_strength(h, 0, g_wait_us);
    if (n <= 0) {
      r.failed |= 1 << kExchange;
      ++r.polls_failed;
    }
  }
  close_varstore(h);
  if (exists(lock)) r.failed |= 1 << kLockLeft;
  if (processes_left() != 0) r.failed |= 1 << kLeftover;

  std::FILE *out = std::fopen(soak_file("result").c_str(), "we");
  if (out == nullptr) return 3;
  std::fwrite(&r, sizeof r, 1, out);
  std::fclose(out);
  return 0;
}

// The caller's own figures, read without the heap so that measuring them
// does not move them: its open descriptors and its resident memory.
int open_fd_count() {
  const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  alignas(8) char buffer[4096];
  int n = 0;
  for (;;) {
    const long got = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto *e = reinterpret_cast<const dirent64 *>(buffer + at);
      if (e->d_name[0] != '.') ++n;
      at += e->d_reclen;
    }
  }
  ::close(dir);
  return n - 1;  // the directory's own
}

// From /proc/self/status: the resident set ("VmRSS") or its anonymous part
// ("RssAnon": heap, stack, data; what a leak grows), in KiB.
long status_kb(const char *field) {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return -1;
  const char *at = std::strstr(text, field);
  return at ? std::atol(at + std::strlen(field)) : -1;
}

// One process that keeps asking, as the firmware's status monitor does for
// months: the shared port, the signal, the registration, the network name.
int longlived(long queries) {
  LongLived l;
  const double start = now_s();
  const int h = open_varstore(0, 0);
  // Warm: past a whole cycle of the queries below, every path run once.
  const long warm = std::max(1000L, queries / 100);
  for (long i = 0; i < queries; ++i) {
    int n = 0;
    char text[LIB3G_NAME_SIZE] = {};
    int service = 0;
    // Mostly the quick queries a monitor makes every few seconds; now and
    // then the registration and the operator, which wait longer.
    if (i % 500 == 250) {
      n = get_register_status(h, text) >= 0 ? 1 : 0;
    } else if (i % 500 == 0) {
      n = get_3g_network_name(h, text, &service) == 0 ? 1 : 0;
    } else if (i % 2) {
      n = poll_shared_port(g_longlived_wait_us);
    } else {
      n = get_3g_signal_strength(h, 0, g_longlived_wait_us);
    }
    if (n <= 0) ++l.failed;
    ++l.queries;
    // A first look half-way through the warm-up runs the measuring code
    // once, so that its own pages are in before the figures count.
    if (i + 1 == warm / 2) {
      open_fd_count();
      status_kb("VmRSS:");
    }
    if (i + 1 == warm || (i + 1) % 1000 == 0 || i + 1 == queries) {
      const int fds = open_fd_count();
      const long rss = status_kb("VmRSS:");
      const long anon = status_kb("RssAnon:");
      if (i + 1 == warm) {
        l.fds_warm = fds;
        l.rss_warm_kb = rss;
        l.anon_warm_kb = anon;
      }
      if (i + 1 >= warm) {
        l.fds_max = std::max(l.fds_max, fds);
        l.rss_max_kb = std::max(l.rss_max_kb, rss);
        l.anon_max_kb = std::max(l.anon_max_kb, anon);
        l.fds_end = fds;
        l.rss_end_kb = rss;
        l.anon_end_kb = anon;
      }
    }
  }
  close_varstore(h);
  l.seconds = now_s() - start;
  l.reported = true;
  std::FILE *out = std::fopen(soak_file("result").c_str(), "we");
  if (out == nullptr) return 3;
  std::fwrite(&l, sizeof l, 1, out);
  std::fclose(out);
  return 0;
}

// ---- the router: rounds in fresh sandboxes ----

struct Router {
  std::string exe;
  std::string profile_path;
  int polls = 0;
  double deadline = 0;
  int out = -1;  // the driver's pipe
  std::mt19937 rng;
};

// Garbage the modem sends between replies: noise on the line, a burst of
// the reports real sticks send on their own.
std::string noise(std::mt19937 &rng) {
  static const char *const kReports[] = {"^RSSI:17",
                                         "^BOOT:12345678,0,0,0,6",
                                         "^MODE:5,4",
                                         "+CREG: 1",
                                         "^DSFLOWRPT:00000012,00000000,"
                                         "00000000,0000000000000000,"
                                         "0000000000000000,0003E800,0003E800",
                                         "+CMTI: \"SM\",1",
                                         "^SRVST:2",
                                         "RING",
                                         "+CSQ: 99,99",
                                         "OK",
                                         "ERROR"};
  std::string out;
  if (rng() % 2) {
    const int n = 1 + static_cast<int>(rng() % 64);
    for (int i = 0; i < n; ++i) out += static_cast<char>(rng() % 256);
  } else {
    const int n = 3 + static_cast<int>(rng() % 18);
    for (int i = 0; i < n; ++i)
      out += std::string("\r\n") +
             kReports[rng() % (sizeof kReports / sizeof *kReports)] + "\r\n";
  }
  return out;
}

long modem_commands(const sim3g::Session &session) {
  long n = 0;
  for (const sim3g::Event &e : session.events()) n += e.kind == '>';
  return n;
}

// Runs one command in a fresh sandbox while `fault` plays the modem's side;
// `result` receives the client's report. Returns the command's exit code.
template <typename Fault>
int in_sandbox(sim3g::ModemProfile profile,
               const std::vector<std::string> &command, int timeout_s,
               void *result, size_t size, long *exchanges, Fault fault) {
  std::string error;
  sim3g::Sandbox sandbox(error);
  if (!sandbox.ok()) return -1;
  sim3g::Session session(profile, sandbox);
  if (!session.open_ports(error) ||
      !sandbox.build(profile, session.ptys(), error))
    return -1;
  fault(session, sandbox);
  std::string path = sandbox.bin_dir();
  if (const char *p = std::getenv("PATH"); p && *p)
    path += std::string(":") + p;
  const int code = session.run(command, path, timeout_s, error);
  std::ifstream in(sandbox.root() + "/3gsim/result", std::ios::binary);
  if (!in.read(static_cast<char *>(result), static_cast<std::streamsize>(size)))
    return -1;
  *exchanges = modem_commands(session);
  return code;
}

void send_message(const Router &router, const Message &m) {
  const ssize_t w = ::write(router.out, &m, sizeof m);
  (void)w;
}

// A round takes well under a minute; one that runs this long is hung.
constexpr int kRoundTimeout = 300;

void router_rounds(Router &router, int first_kind) {
  std::string error;
  auto base = sim3g::load_modem_profile(router.profile_path, error);
  if (!base) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    _exit(2);
  }
  // The library under faults, with the firmware's programs as stand-ins: a
  // real status monitor started by every open would poll beside the round.
  base->stand_in_firmware = true;
  for (int n = 0; now_s() < router.deadline && !sim3g::stop_requested(); ++n) {
    const Kind kind = static_cast<Kind>((first_kind + n) % kKinds);
    sim3g::ModemProfile profile = *base;
    auto uniform = [&](double lo, double hi) {
      return std::uniform_real_distribution<double>(lo, hi)(router.rng);
    };
    if (kind == kBusySim) {
      // A SIM still busy after power-up refuses its status for a while.
      sim3g::Rule busy;
      busy.pattern = "AT+CPIN?";
      busy.when.push_back({"simbusy", true, "1"});
      busy.reply =
          sim3g::Text{sim3g::Piece{false, "\r\n+CME ERROR: SIM busy\r\n"}};
      profile.rules.insert(profile.rules.begin(), busy);
      profile.state["simbusy"] = "1";
    }
    const double unplug_at = uniform(0.3, 10.0);
    const double away_for = uniform(0.5, 3.0);
    const double busy_for = uniform(2.0, 8.0);
    const double fault_at = uniform(0.0, 1.0);
    double next_noise = uniform(0.05, 0.5);
    double replugged = -1;
    std::mt19937 noise_rng(router.rng());
    const double start = now_s();
    Message m{};
    m.type = 1;
    const std::vector<std::string> command = {router.exe, "client",
                                              std::to_string(kind),
                                              std::to_string(router.polls),
                                              std::to_string(router.rng())};
    const int code = in_sandbox(
        profile, command, kRoundTimeout, &m.round, sizeof m.round,
        &m.round.exchanges,
        [&](sim3g::Session &session, sim3g::Sandbox &sandbox) {
          const std::string over = sandbox.root() + "/3gsim/fault_over";
          const std::string calm = sandbox.root() + "/3gsim/calm";
          if (kind == kUnplug) {
            session.on_tick(
                [&session, &replugged, over, unplug_at, away_for](double t) {
                  if (t >= unplug_at && replugged < 0 && !session.unplugged()) {
                    session.unplug_mid_reply();
                    replugged = 0;  // armed
                  }
                  if (replugged == 0 && session.unplugged())
                    replugged = t + away_for;
                  if (replugged > 0 && session.unplugged() && t >= replugged) {
                    std::string why;
                    if (session.replug(why)) touch(over);
                  }
                });
          } else if (kind == kGarbage) {
            session.on_tick([&session, &next_noise, &noise_rng, &profile, over,
                             calm](double t) {
              if (exists(over)) return;
              if (exists(calm)) {
                touch(over);
                return;
              }
              if (t < next_noise) return;
              const auto &port =
                  profile.ports[noise_rng() % profile.ports.size()];
              session.inject(port.name, noise(noise_rng));
              next_noise = t + 0.05 + (noise_rng() % 450) / 1000.0;
            });
          } else if (kind == kSimPulled || kind == kAtSilent) {
            // The SIM goes (or the port hangs) at a random moment of the
            // bring-up; the SIM is back once the caller is calm, the port
            // once the caller has reset the stick.
            const sim3g::FaultKind fault = kind == kSimPulled
                                               ? sim3g::FaultKind::kSimPulled
                                               : sim3g::FaultKind::kAtSilent;
            auto started = std::make_shared<bool>(false);
            session.on_tick(
                [&session, over, calm, fault, started, fault_at](double t) {
                  if (exists(over)) return;
                  if (!*started && (t >= fault_at || exists(calm))) {
                    sim3g::FaultSpec spec;
                    spec.kind = fault;
                    session.start_fault(spec, "soak");
                    *started = true;
                  }
                  if (!*started || !exists(calm)) return;
                  if (fault == sim3g::FaultKind::kSimPulled)
                    session.clear_fault(fault, "soak");
                  if (!session.fault_on(fault) && !session.unplugged())
                    touch(over);
                });
          } else if (kind == kBusySim) {
            session.on_tick([&session, over, busy_for](double t) {
              if (t >= busy_for && !exists(over)) {
                session.modem().set_state("simbusy", "0");
                touch(over);
              }
            });
          }
        });
    if (code != 0) {
      m.round = Round{};
      m.round.kind = kind;
      m.round.failed = 1 << kClientBroken;
    }
    m.round.seconds = now_s() - start;
    send_message(router, m);
  }
}

void router_longlived(Router &router, long queries) {
  std::string error;
  auto profile = sim3g::load_modem_profile(router.profile_path, error);
  if (!profile) _exit(2);
  profile->stand_in_firmware = true;
  Message m{};
  m.type = 2;
  const int code =
      in_sandbox(*profile, {router.exe, "longlived", std::to_string(queries)},
                 static_cast<int>(60 + queries / 10), &m.longlived,
                 sizeof m.longlived, &m.longlived.exchanges,
                 [](sim3g::Session &, sim3g::Sandbox &) {});
  if (code != 0) m.longlived = LongLived{};
  send_message(router, m);
}

// ---- the driver ----

struct Totals {
  long rounds[kKinds] = {};
  long failures[kKinds][kChecks] = {};
  long fault_bringups[kKinds] = {};
  long fault_bringups_ok[kKinds] = {};
  long bringups = 0;
  long exchanges = 0;
  double slowest_first = 0;
  long polls_failed = 0;
  LongLived longlived;

  void add(const Round &r) {
    ++rounds[r.kind];
    for (int c = 0; c < kChecks; ++c)
      failures[r.kind][c] += (r.failed >> c) & 1;
    bringups += r.bringups;
    const int faulted = r.bringups > 0 && r.kind != kKillStoreWriter &&
                                r.kind != kKillLockHolder
                            ? r.bringups - 1
                            : 0;
    fault_bringups[r.kind] += faulted;
    fault_bringups_ok[r.kind] += r.fault_bringup_ok;
    exchanges += r.exchanges;
    slowest_first = std::max(slowest_first, r.first_exchange_s);
    polls_failed += r.polls_failed;
  }
  long all_rounds() const {
    long n = 0;
    for (long r : rounds) n += r;
    return n;
  }
  long all_failures() const {
    long n = 0;
    for (auto &k : failures)
      for (long f : k) n += f;
    return n;
  }
};

// Processes still carrying a root under $TMPDIR, the soak's own directory.
int stragglers() {
  const char *tmp = std::getenv("TMPDIR");
  if (tmp == nullptr || *tmp == '\0') return 0;
  return processes_with(std::string("LIB3G_ROOT=") + tmp + "/", false);
}

void print_summary(const Totals &t, double seconds, int routers, bool final) {
  std::printf(
      "%s after %.0f s: %ld rounds, %ld bring-ups, %ld exchanges, %ld "
      "failures\n",
      final ? "== soak" : "-- soak", seconds, t.all_rounds(), t.bringups,
      t.exchanges, t.all_failures());
  if (!final) {
    std::fflush(stdout);
    return;
  }
  std::printf("   %d routers side by side, %ld rounds\n", routers,
              t.all_rounds());
  std::printf(
      "\n| Fault | Times | Bring-ups under it that worked | Failures after it "
      "|\n"
      "|---|---|---|---|\n");
  for (int k = 0; k < kKinds; ++k) {
    long f = 0;
    std::string which;
    for (int c = 0; c < kChecks; ++c) {
      f += t.failures[k][c];
      if (t.failures[k][c])
        which += std::string(which.empty() ? " (" : ", ") + kCheckNames[c] +
                 " " + std::to_string(t.failures[k][c]);
    }
    if (!which.empty()) which += ")";
    std::string under = t.fault_bringups[k]
                            ? std::to_string(t.fault_bringups_ok[k]) + " of " +
                                  std::to_string(t.fault_bringups[k])
                            : "-";
    std::printf("| %s | %ld | %s | %ld%s |\n", kKindNames[k], t.rounds[k],
                under.c_str(), f, which.c_str());
  }
  const LongLived &l = t.longlived;
  std::printf(
      "\nslowest first exchange after a fault: %.3f s; polls on a clean modem "
      "that "
      "failed: %ld\n",
      t.slowest_first, t.polls_failed);
  if (l.reported) {
    std::printf(
        "long-lived caller: %ld queries (%ld unanswered) in %.0f s, %ld "
        "exchanges; "
        "open fds %d after warm-up, %d at the end, %d at most; "
        "RSS %ld KiB after warm-up, %ld KiB at the end, %ld KiB at most; "
        "of it anonymous %ld KiB, %ld KiB, %ld KiB\n",
        l.queries, l.failed, l.seconds, l.exchanges, l.fds_warm, l.fds_end,
        l.fds_max, l.rss_warm_kb, l.rss_end_kb, l.rss_max_kb, l.anon_warm_kb,
        l.anon_end_kb, l.anon_max_kb);
  } else {
    std::printf("long-lived caller: no report\n");
  }
  std::fflush(stdout);
}

int run(int argc, char **argv) {
  double minutes = 2;
  int routers = 32, polls = 200;
  long queries = 10000;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--minutes")
      minutes = std::atof(argv[i + 1]);
    else if (a == "--routers")
      routers = std::atoi(argv[i + 1]);
    else if (a == "--polls")
      polls = std::atoi(argv[i + 1]);
    else if (a == "--queries")
      queries = std::atol(argv[i + 1]);
    else if (a == "--profile")
      setenv("SOAK_PROFILE", argv[i + 1], 1);
    else if (a == "--wait-us")
      setenv("SOAK_WAIT_US", argv[i + 1], 1);
    else if (a == "--longlived-wait-us")
      setenv("SOAK_LONGLIVED_WAIT_US", argv[i + 1], 1);
  }
  const char *profile = std::getenv("SOAK_PROFILE");
  if (profile == nullptr) {
    std::fprintf(stderr, "soak: no modem profile (--profile)\n");
    return 2;
  }
  sim3g::install_stop_handlers();
  int pipefd[2];
  if (pipe2(pipefd, O_CLOEXEC) != 0) return 2;
  const double start = now_s();
  Router router;
  router.exe = self_exe();
  router.profile_path = profile;
  router.polls = polls;
  router.deadline = start + minutes * 60;
  router.out = pipefd[1];
  std::vector<pid_t> children;
  std::fflush(stdout);
  for (int i = 0; i <= routers; ++i) {
    const pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      ::close(pipefd[0]);
      router.rng.seed(static_cast<unsigned>(getpid()) * 2654435761u ^
                      static_cast<unsigned>(time(nullptr)));
      if (i == routers)
        router_longlived(router, queries);
      else
        router_rounds(router, i % kKinds);
      _exit(0);
    }
    children.push_back(pid);
  }
  ::close(pipefd[1]);
  Totals totals;
  double next_report = start + 60;
  Message m;
  for (;;) {
    pollfd pf{pipefd[0], POLLIN, 0};
    const int ready = ::poll(&pf, 1, 1000);
    if (ready > 0) {
      const ssize_t n = ::read(pipefd[0], &m, sizeof m);
      if (n == 0) break;
      if (n == static_cast<ssize_t>(sizeof m)) {
        if (m.type == 1)
          totals.add(m.round);
        else
          totals.longlived = m.longlived;
      }
    }
    if (now_s() >= next_report) {
      print_summary(totals, now_s() - start, routers, false);
      next_report += 60;
    }
  }
  for (pid_t pid : children) wait_exit(pid);
  if (totals.longlived.reported) totals.exchanges += totals.longlived.exchanges;
  print_summary(totals, now_s() - start, routers, true);

  const int left = stragglers();
  const LongLived &l = totals.longlived;
  // Flat: not one descriptor more and not one page more of anonymous
  // memory (what a leak grows) after the warm-up; the whole resident set
  // may take in a few pages of code and libraries met late. Unanswered
  // queries are shown, not counted: a short wait on a loaded machine.
  const bool flat = l.reported && l.fds_end == l.fds_warm &&
                    l.fds_max == l.fds_warm &&
                    l.anon_max_kb - l.anon_warm_kb <= 4 &&
                    l.rss_max_kb - l.rss_warm_kb <= 128;
  std::printf("processes left behind: %d\nlong-lived caller flat: %s\n", left,
              flat ? "yes" : "NO");
  bool every_kind = true;
  for (long r : totals.rounds) every_kind = every_kind && r > 0;
  if (!every_kind) std::printf("not every fault came\n");
  const bool ok = totals.all_failures() == 0 && left == 0 && flat && every_kind;
  std::printf("== soak %s\n", ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (const char *w = std::getenv("SOAK_WAIT_US"); w && std::atoi(w) > 0)
    g_wait_us = std::atoi(w);
  if (const char *w = std::getenv("SOAK_LONGLIVED_WAIT_US");
      w && std::atoi(w) > 0)
    g_longlived_wait_us = std::atoi(w);
  if (argc >= 2 && std::strcmp(argv[1], "run") == 0) return run(argc, argv);
  if (argc >= 5 && std::strcmp(argv[1], "client") == 0)
    return client(static_cast<Kind>(std::atoi(argv[2])), std::atoi(argv[3]),
                  static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)));
  if (argc >= 3 && std::strcmp(argv[1], "longlived") == 0)
    return longlived(std::atol(argv[2]));
  std::fprintf(stderr,
               "usage: soak_driver run --profile FILE [--minutes M] [--routers "
               "R] "
               "[--polls P] [--queries N]\n");
  return 2;
}
