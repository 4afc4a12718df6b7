// 3g-action: brings the router's 3G data link up, keeps it up, and takes
// it down.
//
// start: the APN, user name and password come from the store; chat (from
// Debian's ppp package) defines the PDP context and dials on the data port
// "/dev/modem", and pppd then runs PPP on it. 3g-action stays beside pppd
// as its supervisor and the link's keeper: a small process that holds the
// link's record "/var/run/3g-action.pid", runs pppd again whenever it ends
// (after a pause that grows, and after the ladder's steps when redials
// fail: keeper.h), publishes the link's state in the store, and gives up
// for good only where retrying cannot help.
// stop: ends the link (pppd hangs up) and the status monitor, and returns
// once both are gone.
// status [--json]: what the keeper published.
// pppd runs 3g-action itself too: as its connect command ("3g-action dial
// CHAT SCRIPT RECORD", which runs chat and records how it ended), and as
// its ip-up and ip-down scripts (six arguments, the last "3g-action"),
// which publish the address and DNS servers and write resolv.conf.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <syslog.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fw_tool.h"
#include "keeper.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "link_files.h"
#include "link_scripts.h"
#include "link_state.h"
#include "varstore.h"

namespace {

namespace tooling = lib3g::tooling;
using keeper::Cause;
using namespace datalink;

constexpr const char *kTool = "3g-action";

// The link's files, under the root.
constexpr const char *kRecord = fw::kLinkRecord;
constexpr const char *kChatScript = "/var/run/3g-action.chat";
constexpr const char *kPppOptions = "/var/run/3g-action.options";
// How chat ended: its exit status and the modem's last words, two lines.
constexpr const char *kDialRecord = "/var/run/3g-action.dial";
// Debian's ppp package.
constexpr const char *kPppd = "/usr/sbin/pppd";
constexpr const char *kChat = "/usr/sbin/chat";
// The modem's data port, as the hot-plug handler links it, and the port
// the status monitor and send_ATcmd share with the keeper's steps.
constexpr const char *kDataPort = "/dev/modem";
constexpr const char *kSharedPort = "/dev/modem2";
// The 3G link's interface name (get_3g_ifname reads it), and the resolver's
// configuration.
constexpr const char *kIfname = "/var/run/3g_ifname";
constexpr const char *kResolvConf = "/etc/resolv.conf";
// The stick's USB reset.
constexpr const char *kUsbDevices = "/sys/bus/usb/devices";
constexpr const char *kUsbUnbind = "/sys/bus/usb/drivers/usb/unbind";
constexpr const char *kUsbBind = "/sys/bus/usb/drivers/usb/bind";

// How long stop waits for pppd to hang up (it sends its LCP terminate
// requests and waits for the answer) before it is killed, and for the
// status monitor to finish the exchange it is in.
constexpr unsigned kLinkStopSeconds = 10;
constexpr unsigned kMonitorStopSeconds = 8;
// How often the byte counters are published while the link is up.
constexpr long kCounterMs = 10000;
// The longest start waits for a status monitor's query on the data port:
// the SIM's state and its tries, two passes of their waits each.
constexpr unsigned kGuardWaitSeconds = 10;
// How long the data line stays at B0 (DTR down) to hang the modem up.
constexpr long kHangupMs = 500;
// How long start waits for the first dial's outcome by default: chat's
// 20 s for the context and 60 s for "CONNECT", and PPP's negotiation.
constexpr int kStartWaitSeconds = 90;
constexpr int kStartWaitMax = 600;

// start's exit statuses.
constexpr int kStartUp = 0;             // the link is up (-w 0: pppd runs)
constexpr int kStartFailed = 1;         // not started
constexpr int kStartDialFailed = 3;     // the first dial failed; redials go on
constexpr int kStartGivenUp = 4;        // retrying cannot help: nothing runs
constexpr int kStartStillDialling = 5;  // no outcome yet; the keeper goes on

// What the supervisor tells start (fw::service_ready), after 0 for
// "not started".
constexpr unsigned char kToldRuns = 1;
constexpr unsigned char kToldUp = 2;
constexpr unsigned char kToldDialFailed = 3;
constexpr unsigned char kToldGivenUp = 4;
constexpr unsigned char kToldStillDialling = 5;

void usage(std::FILE *out) {
  std::fprintf(
      out,
      "Usage: 3g-action start [-w SECONDS] | stop | status [--json]\n"
      "       3g-action --help | --version\n"
      "  start   dial the 3G data link and keep it up: chat defines the PDP\n"
      "          context with the APN from the store and dials *99#, then\n"
      "          pppd runs PPP on /dev/modem; when the link ends it is\n"
      "          dialled again, after growing pauses and the keeper's steps\n"
      "          (KEY_LINK_... settings). Waits up to SECONDS (default 90,\n"
      "          0: not at all) for the first dial's outcome. Exit status:\n"
      "          0 up, 1 not started, 3 the first dial failed (the keeper\n"
      "          redials), 4 given up (retrying cannot help), 5 still\n"
      "          dialling when the wait ended\n"
      "  stop    end the link, its keeper and the status monitor "
      "(get_3g_status)\n"
      "  status  the link's state as the keeper published it (--json too)\n"
      "  --help     show this text\n"
      "  --version  show the version\n"
      "Exit status of stop and status: 0 done, 1 failed; 2 bad arguments or\n"
      "an unusable LIB3G_ROOT. Paths are taken under LIB3G_ROOT when set.\n");
}

// ---- The settings from the store ----

struct Settings {
  char apn[datalink::kMaxApn + 2] = {};
  char user[datalink::kMaxSecret + 2] = {};
  char password[datalink::kMaxSecret + 2] = {};
};

// Reads a string key into out (cleared first); a value longer than the
// buffer reads as refused (false).
bool read_string(int handle, uint32_t key, char *out, int size) {
  std::memset(out, 0, static_cast<size_t>(size));
  const int n = read_varstore(handle, key, out, size, 0);
  if (n < 0) return false;
  out[size - 1] = '\0';
  return std::strlen(out) < static_cast<size_t>(size - 1);
}

// The first character of text that `allowed` refuses, shown as itself
// when printable ('"') or by its code ('\x0a'), with its place: what a
// message names so that the user finds it. Empty when there is none.
template <typename Allowed>
void first_refused(std::string_view text, Allowed allowed, char *out,
                   size_t capacity) {
  out[0] = '\0';
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (allowed(c)) continue;
    if (c >= 0x20 && c < 0x7f)
      std::snprintf(out, capacity, "'%c' (character %zu)", c, i + 1);
    else
      std::snprintf(out, capacity, "'\\x%02x' (character %zu)", c, i + 1);
    return;
  }
}

// Where the APN the link dials comes from, and how to mend it.
constexpr const char kApnFix[] =
    "set the APN in KEY_APN (3gctl set KEY_APN internet) and run auto_apn, "
    "which publishes it (3gctl open runs it)";

// Why a user name or password cannot be used; false when it can.
bool refused_secret(const char *key, const char *text) {
  if (datalink::secret_is_valid(text)) return false;
  char where[48];
  first_refused(
      text, [](unsigned char c) { return c >= 0x20 && c <= 0x7e; }, where,
      sizeof where);
  if (where[0] == '\0')
    std::fprintf(stderr, "%s: %s is refused: longer than %zu characters; %s\n",
                 kTool, key, datalink::kMaxSecret, kApnFix);
  else
    std::fprintf(stderr,
                 "%s: %s is refused: %s is not a printable ASCII character "
                 "(pppd reads the options file line by line); %s\n",
                 kTool, key, where, kApnFix);
  return true;
}

// Reads and checks the settings; the reason on stderr and in the log when
// they cannot be used.
bool take_settings(Settings *s) {
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    std::fprintf(stderr, "%s: the configuration store cannot be opened\n",
                 kTool);
    return false;
  }
  const bool apn_read = read_string(handle, KEY_3G_APN, s->apn, sizeof s->apn);
  const bool secrets_read =
      read_string(handle, KEY_3G_APN_USER, s->user, sizeof s->user) &&
      read_string(handle, KEY_3G_APN_PASSWORD, s->password, sizeof s->password);
  close_varstore(handle);
  if (!apn_read || (s->apn[0] != '\0' && !datalink::apn_is_valid(s->apn))) {
    char where[48];
    first_refused(
        s->apn,
        [](unsigned char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        },
        where, sizeof where);
    const bool printable = datalink::secret_is_valid(s->apn);
    if (!apn_read || where[0] == '\0')
      std::fprintf(stderr,
                   "%s: KEY_3G_APN is refused: longer than %zu characters; "
                   "%s\n",
                   kTool, datalink::kMaxApn, kApnFix);
    else
      // The APN itself only when it can be shown on one line.
      std::fprintf(stderr,
                   "%s: KEY_3G_APN%s%s%s is refused: %s is not a letter, "
                   "digit, '.', '-' or '_' (the APN goes into an AT command "
                   "and the chat script); %s\n",
                   kTool, printable ? " \"" : "", printable ? s->apn : "",
                   printable ? "\"" : "", where, kApnFix);
    syslog(LOG_USER | LOG_ERR, "start refused: the APN is not a plain name");
    return false;
  }
  if (!secrets_read || refused_secret("KEY_3G_APN_USER", s->user) ||
      refused_secret("KEY_3G_APN_PASSWORD", s->password)) {
    if (!secrets_read)
      std::fprintf(stderr,
                   "%s: KEY_3G_APN_USER or KEY_3G_APN_PASSWORD is refused: "
                   "longer than %zu characters; %s\n",
                   kTool, datalink::kMaxSecret, kApnFix);
    syslog(LOG_USER | LOG_ERR,
           "start refused: the user name or password is not printable");
    return false;
  }
  return true;
}

// ---- The link's files ----

// Writes text to path, mode 0600 whatever the umask, through a new file
// renamed into place: a reader never sees half of it, and a link planted
// at the name is replaced, not followed.
bool write_private(const char *path, const char *text, size_t length) {
  return fw::write_atomic(path, text, length, 0600);
}

struct LinkPaths {
  explicit LinkPaths(const char *root_dir)
      : record(root_dir, kRecord),
        chat_script(root_dir, kChatScript),
        options(root_dir, kPppOptions),
        dial(root_dir, kDialRecord),
        pppd(root_dir, kPppd),
        chat(root_dir, kChat),
        port(root_dir, kDataPort),
        monitor(root_dir, fw::kMonitorRecord),
        ifname(root_dir, kIfname),
        resolv(root_dir, kResolvConf),
        root(root_dir) {}
  bool ok() const {
    return record.ok() && chat_script.ok() && options.ok() && dial.ok() &&
           pppd.ok() && chat.ok() && port.ok() && monitor.ok() && ifname.ok() &&
           resolv.ok();
  }
  fw::Path record, chat_script, options, dial, pppd, chat, port, monitor,
      ifname, resolv;
  const char *root;
  const char *program = "";  // this program, for pppd to run
  const char *store = "";    // VARSTORE_DIR, "" the default
};

void remove_link_files(const LinkPaths &p) {
  ::unlink(p.options.c_str());
  ::unlink(p.chat_script.c_str());
  ::unlink(p.dial.c_str());
}

bool write_link_files(const LinkPaths &p, const Settings &s,
                      const keeper::Settings &k) {
  char text[1536];
  const size_t script = datalink::chat_script(s.apn, text, sizeof text);
  if (script == 0 || !write_private(p.chat_script.c_str(), text, script))
    return false;
  const datalink::PppSetup setup{
      p.port.c_str(), p.program,       p.chat.c_str(), p.chat_script.c_str(),
      p.dial.c_str(), p.root,          p.store,        s.user,
      s.password,     k.echo_interval, k.echo_failure};
  const size_t options = datalink::ppp_options(setup, text, sizeof text);
  const bool ok =
      options != 0 && write_private(p.options.c_str(), text, options);
  // The password does not stay in this process's memory longer than needed.
  explicit_bzero(text, sizeof text);
  if (!ok) remove_link_files(p);
  return ok;
}

// ---- The supervisor ----

// The signals the supervisor takes; blocked from before its record is
// written, so that a stop that comes early is taken, not lost. SIGUSR1:
// the ip-up script says the link is up.
sigset_t supervisor_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGCHLD);
  sigaddset(&set, SIGUSR1);
  return set;
}

// How an attempt came out.
struct Attempt {
  keeper::Ending ending;
  char words[64] = {};
  long long up_ms = -1;  // when the link came up (monotonic), -1 never
  bool not_run = false;  // pppd could not be run
};

class Supervisor {
 public:
  Supervisor(const LinkPaths &p, int store, int ready, int wait_seconds,
             const sigset_t &previous)
      : p_(p), store_(store), ready_(ready), previous_(previous) {
    set_ = supervisor_signals();
    wait_until_ms_ =
        wait_seconds > 0 ? monotonic_ms() + wait_seconds * 1000LL : -1;
    if (wait_seconds == 0) wait_until_ms_ = 0;
  }

  int run();

 private:
  // Sleeps until the deadline or a stop; false when a stop came.
  bool pause_ms(long long ms);
  // One sigtimedwait of at most ms: the signal, or 0.
  int wait_signal(long long ms, siginfo_t *info);
  void take_stray_children();
  bool attempt(Attempt *a);
  void read_dial_record(Attempt *a);
  void hang_up();
  bool run_step(keeper::Step step, Cause *condition);
  void radio_off_on();
  void usb_reset();
  void tell(unsigned char byte);
  void give_up(Cause reason);
  void check_start_wait();

  const LinkPaths &p_;
  int store_;
  int ready_;
  sigset_t set_;
  sigset_t previous_;
  long long wait_until_ms_;  // start's wait ends; 0: told at once; -1 none
  bool stopping_ = false;
  bool told_ = false;
  int attempts_ = 0;
  keeper::History history_;
};

int Supervisor::wait_signal(long long ms, siginfo_t *info) {
  if (ms < 0) ms = 0;
  const timespec t{static_cast<time_t>(ms / 1000),
                   static_cast<long>((ms % 1000) * 1000000L)};
  const int sig = sigtimedwait(&set_, info, &t);
  return sig < 0 ? 0 : sig;
}

// Children the library's steps left (a background tool it started through
// the shell) are reaped, never pppd's: it does not run between attempts.
void Supervisor::take_stray_children() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

bool Supervisor::pause_ms(long long ms) {
  const long long end = monotonic_ms() + ms;
  for (;;) {
    if (stopping_) return false;
    const long long left = end - monotonic_ms();
    if (left <= 0) return true;
    check_start_wait();
    long long slice = left;
    if (wait_until_ms_ > 0 && !told_) {
      const long long to_wait = wait_until_ms_ - monotonic_ms();
      if (to_wait < slice) slice = to_wait < 1 ? 1 : to_wait;
    }
    siginfo_t info;
    const int sig = wait_signal(slice, &info);
    if (sig == SIGTERM || sig == SIGINT) stopping_ = true;
    if (sig == SIGCHLD) take_stray_children();
  }
}

void Supervisor::tell(unsigned char byte) {
  if (told_) return;
  told_ = true;
  fw::service_ready(ready_, byte);
}

// start's wait is over: it is told the keeper goes on.
void Supervisor::check_start_wait() {
  if (!told_ && wait_until_ms_ > 0 && monotonic_ms() >= wait_until_ms_)
    tell(kToldStillDialling);
}

void Supervisor::give_up(Cause reason) {
  publish_state(store_, LIB3G_LINK_GIVEN_UP, keeper::cause_name(reason));
  syslog(LOG_USER | LOG_ERR, "the link is given up: %s",
         keeper::cause_name(reason));
  tell(kToldGivenUp);
}

// Drops DTR the POSIX way: the line at B0 for kHangupMs, then back. A
// modem still in its call ends it ("NO CARRIER") and takes commands again.
void Supervisor::hang_up() {
  const int fd =
      ::open(p_.port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  termios saved{};
  if (tcgetattr(fd, &saved) == 0) {
    termios t = saved;
    cfsetospeed(&t, B0);
    cfsetispeed(&t, B0);
    if (tcsetattr(fd, TCSANOW, &t) == 0) {
      // A stop that comes meanwhile is kept for after it.
      pause_ms(kHangupMs);
      tcsetattr(fd, TCSANOW, &saved);
    }
  }
  ::close(fd);
}

// How chat ended, as 3g-action dial recorded it.
void Supervisor::read_dial_record(Attempt *a) {
  char text[128] = {};
  const int fd = ::open(p_.dial.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  ssize_t n;
  while ((n = ::read(fd, text, sizeof text - 1)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  if (n <= 0) return;
  text[n] = '\0';
  char *end = nullptr;
  const long status = std::strtol(text, &end, 10);
  if (end == text || status < 0 || status > 255) return;
  a->ending.chat_status = static_cast<int>(status);
  if (*end == '\n') {
    ++end;
    end[std::strcspn(end, "\n")] = '\0';
    std::snprintf(a->words, sizeof a->words, "%s", end);
    a->ending.last_words = a->words;
  }
}

// One run of pppd, from the hang-up before it to its end. False when a
// stop came before pppd ran.
bool Supervisor::attempt(Attempt *a) {
  a->ending.port_present = fw::present(p_.root, kDataPort);
  if (!a->ending.port_present) return true;
  hang_up();
  if (stopping_) return false;
  ::unlink(p_.dial.c_str());
  ++attempts_;
  write_int(store_, KEY_LINK_ATTEMPTS, attempts_);
  publish_state(store_, LIB3G_LINK_DIALLING, "dialling");

  int exec_report[2];
  if (::pipe2(exec_report, O_CLOEXEC) != 0) {
    a->not_run = true;
    return true;
  }
  const pid_t pppd = ::fork();
  if (pppd < 0) {
    ::close(exec_report[0]);
    ::close(exec_report[1]);
    a->not_run = true;
    return true;
  }
  if (pppd == 0) {
    // pppd and what it runs (chat) in a group of their own, which a pppd
    // that will not hang up is killed with.
    ::setpgid(0, 0);
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
    ::close(exec_report[0]);
    const char *argv[] = {"pppd", "file", p_.options.c_str(), nullptr};
    ::execv(p_.pppd.c_str(), const_cast<char *const *>(argv));
    const int error = errno;
    (void)!::write(exec_report[1], &error, sizeof error);
    ::_exit(127);
  }
  ::close(exec_report[1]);
  int error = 0;
  ssize_t n;
  while ((n = ::read(exec_report[0], &error, sizeof error)) < 0 &&
         errno == EINTR) {
  }
  ::close(exec_report[0]);
  if (n > 0) {
    while (::waitpid(pppd, nullptr, 0) < 0 && errno == EINTR) {
    }
    syslog(LOG_USER | LOG_ERR, "%s cannot be run: %s", p_.pppd.c_str(),
           std::strerror(error));
    a->not_run = true;
    return true;
  }
  syslog(LOG_USER | LOG_INFO, "pppd (pid %ld) dials on %s (attempt %d)",
         static_cast<long>(pppd), p_.port.c_str(), attempts_);
  if (wait_until_ms_ == 0) tell(kToldRuns);

  // Each turn sleeps until a signal, the next counter update, the end of
  // start's wait or the stop's deadline; it ends when pppd has ended.
  int status = 0;
  long long kill_at = -1;
  for (;;) {
    const pid_t done = ::waitpid(pppd, &status, WNOHANG);
    if (done == pppd) break;
    check_start_wait();
    const long long now = monotonic_ms();
    long long slice = kCounterMs;
    if (kill_at >= 0) slice = kill_at - now;
    if (!told_ && wait_until_ms_ > 0 && wait_until_ms_ - now < slice)
      slice = wait_until_ms_ - now;
    siginfo_t info;
    const int sig = wait_signal(slice < 1 ? 1 : slice, &info);
    if (sig == SIGTERM || sig == SIGINT) {
      if (!stopping_) {
        ::kill(pppd, SIGTERM);
        kill_at = monotonic_ms() + kLinkStopSeconds * 1000LL;
      }
      stopping_ = true;
    } else if (sig == SIGUSR1) {
      // The ip-up script published the address: the link is up.
      if (a->up_ms < 0 &&
          read_int(store_, KEY_LINK_STATE, -1) == LIB3G_LINK_UP) {
        a->up_ms = monotonic_ms();
        attempts_ = 0;
        write_int(store_, KEY_LINK_ATTEMPTS, 0);
        syslog(LOG_USER | LOG_INFO, "the link is up");
        tell(kToldUp);
      }
    } else if (sig == 0 && a->up_ms >= 0) {
      publish_counters(store_, p_.root, p_.ifname.c_str());
    }
    if (kill_at >= 0 && monotonic_ms() >= kill_at) {
      syslog(LOG_USER | LOG_INFO, "pppd did not hang up in %u s: killed",
             kLinkStopSeconds);
      ::kill(-pppd, SIGKILL);
      while (::waitpid(pppd, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
  }
  // What pppd ran and left behind (a chat or a connect script that outlived
  // it) goes with the link: its group has no leader left to hang it up.
  if (::kill(-pppd, SIGKILL) == 0)
    syslog(LOG_USER | LOG_INFO, "killed what pppd left running");
  a->ending.pppd_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  a->ending.stopping = stopping_;
  a->ending.port_present = fw::present(p_.root, kDataPort);
  read_dial_record(a);
  if (WIFEXITED(status))
    syslog(LOG_USER | LOG_INFO, "the link is down (pppd status %d)",
           WEXITSTATUS(status));
  else
    syslog(LOG_USER | LOG_INFO, "the link is down (pppd ended by signal %d)",
           WTERMSIG(status));
  return true;
}

// Radio off and on through the shared port: the modem detaches and
// registers again.
void Supervisor::radio_off_on() {
  char reply[LIB3G_REPLY_SIZE] = {};
  send_AT_command(kSharedPort, "AT+CFUN=0\r", reply, 2, 0);
  pause_ms(2000);
  std::memset(reply, 0, sizeof reply);
  send_AT_command(kSharedPort, "AT+CFUN=1\r", reply, 2, 0);
}

// A USB device's directory name under /sys/bus/usb/devices ("1-1",
// "2-1.4"): digits, '-' and '.' only (interfaces, "1-1:1.0", are not).
bool usb_bus_id_is_valid(const char *name) {
  if (name[0] < '0' || name[0] > '9' || std::strlen(name) > 31) return false;
  bool dash = false;
  for (const char *c = name; *c != '\0'; ++c) {
    if (*c == '-')
      dash = true;
    else if ((*c < '0' || *c > '9') && *c != '.')
      return false;
  }
  return dash;
}

bool read_hex_file(const char *dir, const char *name, const char *file,
                   long *value) {
  char path[fw::kPathSize], text[16] = {};
  const int n = std::snprintf(path, sizeof path, "%s/%s/%s", dir, name, file);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path ||
      !read_line(path, text, sizeof text))
    return false;
  char *end = nullptr;
  *value = std::strtol(text, &end, 16);
  return end != text && *end == '\0';
}

bool write_sysfs(const char *path, const char *text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const size_t n = std::strlen(text);
  const bool ok = ::write(fd, text, n) == static_cast<ssize_t>(n);
  return ::close(fd) == 0 && ok;
}

// A directory entry as the kernel's getdents64 lays it out (read without
// opendir, which takes its buffer from the heap).
struct DirEntry {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// The bus ID of the USB device with this vendor and product ID under dir
// ("1-1"), into found; "" when there is none. A bounded number of
// listings, each from a buffer on the stack.
void find_usb_device(const char *dir, int vendor, int product,
                     char (&found)[32]) {
  found[0] = '\0';
  const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[1024];
  for (int listing = 0; listing < 16 && found[0] == '\0'; ++listing) {
    const long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got && found[0] == '\0';) {
      const DirEntry *e = reinterpret_cast<const DirEntry *>(buffer + at);
      if (e->reclen == 0) break;
      at += e->reclen;
      long v = 0, p = 0;
      if (usb_bus_id_is_valid(e->name) &&
          read_hex_file(dir, e->name, "idVendor", &v) &&
          read_hex_file(dir, e->name, "idProduct", &p) && v == vendor &&
          p == product)
        std::snprintf(found, sizeof found, "%s", e->name);
    }
  }
  ::close(fd);
}

// The stick's USB reset: its device (found by the USB ID the hot-plug
// record names) unbound from the USB driver and bound again, as a replug.
void Supervisor::usb_reset() {
  int vendor = 0, product = 0;
  get_usbserial_id(&vendor, &product);
  const fw::Path devices(p_.root, kUsbDevices);
  const fw::Path unbind(p_.root, kUsbUnbind);
  const fw::Path bind(p_.root, kUsbBind);
  if (vendor == 0 || !devices.ok() || !unbind.ok() || !bind.ok()) {
    syslog(LOG_USER | LOG_INFO, "USB reset: no stick known");
    return;
  }
  char found[32] = {};
  find_usb_device(devices.c_str(), vendor, product, found);
  if (found[0] == '\0') {
    syslog(LOG_USER | LOG_INFO, "USB reset: %04x:%04x not on the bus", vendor,
           product);
    return;
  }
  const bool off = write_sysfs(unbind.c_str(), found);
  pause_ms(1000);
  const bool on = write_sysfs(bind.c_str(), found);
  syslog(LOG_USER | LOG_INFO, "USB reset of %s (%04x:%04x): %s", found, vendor,
         product, off && on ? "done" : "failed");
}

// A ladder step between two runs of pppd (which does not hold the data
// port then). *condition: what the SIM says after a new open.
bool Supervisor::run_step(keeper::Step step, Cause *condition) {
  char text[48];
  std::snprintf(text, sizeof text, "%s %d", keeper::step_name(step),
                epoch_now());
  write_text(store_, KEY_LINK_STEP, text);
  syslog(LOG_USER | LOG_INFO, "the keeper's step: %s", keeper::step_name(step));
  *condition = Cause::kNone;
  switch (step) {
    case keeper::Step::kRadio:
      radio_off_on();
      break;
    case keeper::Step::kReset:
      reset_modem();
      break;
    case keeper::Step::kOpen: {
      const int result = open_3g_connection(store_);
      syslog(LOG_USER | LOG_INFO, "the keeper's open: %d", result);
      // The open guards the PIN; what it left is judged, a PIN it withheld
      // or the SIM refused is never tried again here.
      *condition = sim_condition(store_, true, true);
      break;
    }
    case keeper::Step::kUsb:
      usb_reset();
      break;
    default:
      break;
  }
  return !stopping_;
}

int Supervisor::run() {
  for (;;) {
    Attempt a;
    if (!attempt(&a)) break;
    if (a.not_run) {
      // The first time: start says pppd cannot be run. Later: the same
      // installation will not run it either.
      if (!told_) {
        publish_state(store_, LIB3G_LINK_DOWN,
                      keeper::cause_name(Cause::kPppSetup));
        tell(0);
        return 2;
      }
      give_up(Cause::kPppSetup);
      return 0;
    }
    Cause cause = keeper::classify(a.ending);
    const bool dial_refused =
        cause == Cause::kDialError || cause == Cause::kNoCarrier ||
        cause == Cause::kDialNotAllowed || cause == Cause::kSimWaits;
    // A dial the modem refused may be the SIM's doing: the SIM is asked
    // (never given a code) and judged.
    if (dial_refused && !stopping_) {
      const Cause sim = sim_condition(store_, true, false);
      if (sim != Cause::kNone) cause = sim;
    }
    const long long up_s = a.up_ms < 0 ? 0 : (monotonic_ms() - a.up_ms) / 1000;
    const keeper::Settings settings = keeper_settings(store_);
    keeper::Decision d =
        keeper::decide(history_, settings, cause, up_s, monotonic_ms() / 1000);
    if (a.up_ms >= 0) {
      publish_counters(store_, p_.root, p_.ifname.c_str());
      clear_address(store_);
    }
    if (d.act == keeper::Act::kGiveUp) {
      give_up(d.reason);
      return 0;
    }
    if (d.act == keeper::Act::kStop) {
      publish_state(store_, LIB3G_LINK_DOWN, keeper::cause_name(d.reason));
      if (!told_) tell(kToldDialFailed);
      return 0;
    }
    syslog(LOG_USER | LOG_INFO, "the link ended (%s): %s%s, dial in %d s",
           keeper::cause_name(cause),
           d.step == keeper::Step::kNone ? "" : "step ",
           d.step == keeper::Step::kNone ? "redial" : keeper::step_name(d.step),
           d.pause);
    publish_state(store_, LIB3G_LINK_WAITING, keeper::cause_name(cause));
    if (!told_ && a.up_ms < 0) tell(kToldDialFailed);
    if (d.step != keeper::Step::kNone) {
      Cause condition = Cause::kNone;
      if (!run_step(d.step, &condition)) break;
      if (keeper::is_final(condition)) {
        give_up(condition);
        return 0;
      }
    }
    if (!pause_ms(d.pause * 1000LL)) break;
    // The APN may have changed (a new open runs auto_apn): the files are
    // written again from the store.
    Settings s;
    const bool usable = take_settings(&s);
    const bool written = usable && write_link_files(p_, s, settings);
    explicit_bzero(&s, sizeof s);
    if (!usable) {
      give_up(Cause::kApnRefused);
      return 0;
    }
    if (!written)
      syslog(LOG_USER | LOG_ERR, "the link's files cannot be written");
  }
  publish_state(store_, LIB3G_LINK_DOWN, "stopped");
  clear_address(store_);
  if (!told_) tell(kToldDialFailed);
  return 0;
}

// This program's own path, for pppd to run as its connect command and
// scripts; "" when it cannot be told.
void own_path(char (&out)[fw::kPathSize]) {
  if (!fw::read_link("/proc/self/exe", out, sizeof out)) out[0] = '\0';
}

const char *store_dir() {
  const char *dir = std::getenv("VARSTORE_DIR");
  return dir != nullptr ? dir : "";
}

// The reason start gives for its outcome: KEY_LINK_REASON.
void print_reason(const char *what) {
  char reason[48] = {};
  const int handle = open_varstore(0, 0);
  if (handle >= 0) {
    read_varstore(handle, KEY_LINK_REASON, reason, sizeof reason - 1, 0);
    close_varstore(handle);
  }
  std::fprintf(stderr, "%s: %s (%s)\n", kTool, what,
               reason[0] != '\0' ? reason : "no reason published");
}

int start(const char *root, int wait_seconds) {
  LinkPaths p(root);
  char program[fw::kPathSize];
  own_path(program);
  p.program = program;
  p.store = store_dir();
  if (!p.ok()) {
    std::fprintf(stderr, "%s: LIB3G_ROOT is too long\n", kTool);
    return fw::kExitUsage;
  }
  long holder = 0;
  const int record = fw::record_take(p.record.c_str(), &holder);
  if (record < 0) {
    if (errno == EWOULDBLOCK) {
      std::fprintf(stderr, "%s: the link is already up (pid %ld)\n", kTool,
                   holder);
      return kStartFailed;
    }
    std::fprintf(stderr, "%s: cannot take %s: %s\n", kTool, p.record.c_str(),
                 std::strerror(errno));
    return kStartFailed;
  }
  // A query of the status monitor still on the data port ends first (its
  // next refresh sees the record held and leaves the port alone).
  const fw::Path guard(root, fw::kDataPortGuard);
  if (guard.ok() && !fw::record_wait_free(guard.c_str(), kGuardWaitSeconds))
    syslog(LOG_USER | LOG_WARNING,
           "start: the status monitor still holds the data port; dialling");
  if (!fw::present(root, kDataPort)) {
    std::fprintf(stderr, "%s: no modem at %s\n", kTool, kDataPort);
    syslog(LOG_USER | LOG_INFO, "start: no modem at %s", kDataPort);
    fw::record_release(record, p.record.c_str());
    return kStartFailed;
  }
  const int store = open_varstore(0, 0);
  if (store < 0) {
    std::fprintf(stderr, "%s: the configuration store cannot be opened\n",
                 kTool);
    fw::record_release(record, p.record.c_str());
    return kStartFailed;
  }
  const keeper::Settings k = keeper_settings(store);
  Settings settings;
  const bool usable = take_settings(&settings);
  // Where retrying cannot help, nothing is dialled: an APN the store
  // refuses, or a SIM that wants a code the router must not spend.
  Cause final_cause =
      usable ? sim_condition(store, false, false) : Cause::kApnRefused;
  if (!keeper::is_final(final_cause)) final_cause = Cause::kNone;
  if (final_cause != Cause::kNone) {
    explicit_bzero(&settings, sizeof settings);
    publish_state(store, LIB3G_LINK_GIVEN_UP, keeper::cause_name(final_cause));
    close_varstore(store);
    fw::record_release(record, p.record.c_str());
    syslog(LOG_USER | LOG_ERR, "start: the link is given up: %s",
           keeper::cause_name(final_cause));
    print_reason("the link is given up, retrying cannot help");
    return kStartGivenUp;
  }
  if (settings.apn[0] == '\0')
    syslog(LOG_USER | LOG_INFO,
           "no APN set: the modem dials the context it has stored");
  const bool written = write_link_files(p, settings, k);
  explicit_bzero(&settings, sizeof settings);
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the link's files in %s\n", kTool,
                 p.options.c_str());
    close_varstore(store);
    fw::record_release(record, p.record.c_str());
    return kStartFailed;
  }
  write_int(store, KEY_LINK_ATTEMPTS, 0);
  write_text(store, KEY_LINK_STEP, "");
  clear_address(store);

  // The supervisor runs in the background; this process returns with the
  // first dial's outcome (or once pppd runs, with -w 0).
  int ready = -1, told = -1;
  if (fw::detach(&ready, &told) == fw::Side::kCaller) {
    // The supervisor holds the record through its own descriptor; one that
    // failed has removed the record and the files.
    ::close(record);
    close_varstore(store);
    switch (told) {
      case kToldRuns:
      case kToldUp:
        return kStartUp;
      case kToldDialFailed:
        print_reason("the first dial failed; the keeper dials again");
        return kStartDialFailed;
      case kToldGivenUp:
        print_reason("the link is given up, retrying cannot help");
        return kStartGivenUp;
      case kToldStillDialling:
        std::fprintf(stderr, "%s: no outcome within %d s; the keeper goes on\n",
                     kTool, wait_seconds);
        return kStartStillDialling;
      default:
        std::fprintf(stderr, "%s: pppd could not be started (%s)\n", kTool,
                     p.pppd.c_str());
        return kStartFailed;
    }
  }
  // A group of its own, which a stop that has to kill the supervisor kills.
  ::setpgid(0, 0);
  const sigset_t signals = supervisor_signals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &signals, &previous);
  if (!fw::record_write(record, static_cast<long>(::getpid()))) {
    fw::service_ready(ready, 0);
    remove_link_files(p);
    fw::record_release(record, p.record.c_str());
    ::_exit(1);
  }
  Supervisor supervisor(p, store, ready, wait_seconds, previous);
  const int result = supervisor.run();
  remove_link_files(p);
  ::unlink(p.ifname.c_str());
  close_varstore(store);
  fw::record_release(record, p.record.c_str());
  ::_exit(result);
}

// The parent of a process, from /proc/PID/stat ("PID (NAME) S PPID ...";
// the name may hold anything, so the fields after its last ')'); 0 when
// unknown.
long parent_of(long pid) {
  char path[40], text[512] = {};
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  const char *close = std::strrchr(text, ')');
  if (close == nullptr || close[1] != ' ' || close[2] == '\0' ||
      close[3] != ' ')
    return 0;
  return std::strtol(close + 4, nullptr, 10);
}

// Whether this process descends from the holder of the link's record: a
// stop that the keeper's own step runs (through the library and the
// shell). A few generations at most.
bool run_by_the_keeper(const char *record) {
  if (!fw::record_is_held(record)) return false;
  const int fd = ::open(record, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const long holder = fw::read_number(fd);
  ::close(fd);
  if (holder <= 1) return false;
  long pid = static_cast<long>(::getpid());
  for (int generation = 0; generation < 8 && pid > 1; ++generation) {
    pid = parent_of(pid);
    if (pid == holder) return true;
  }
  return false;
}

// Asks the service holding the record at path to stop, and waits for it;
// kills it (with its process group when `group`) when it has not ended
// within `seconds`. True when it ran.
bool end_service(const char *path, const char *name, unsigned seconds,
                 bool group) {
  long pid = 0;
  if (!fw::record_holder(path, &pid)) return false;
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  if (fw::record_wait_free(path, seconds)) {
    syslog(LOG_USER | LOG_INFO, "%s (pid %ld) stopped", name, pid);
    return true;
  }
  // Still held: the same process, for the lock is its.
  syslog(LOG_USER | LOG_INFO, "%s (pid %ld) did not stop in %u s: killed", name,
         pid, seconds);
  ::kill(group ? -static_cast<pid_t>(pid) : static_cast<pid_t>(pid), SIGKILL);
  fw::record_wait_free(path, 1);
  ::unlink(path);
  return true;
}

int stop(const char *root) {
  const LinkPaths p(root);
  if (!p.ok()) {
    std::fprintf(stderr, "%s: LIB3G_ROOT is too long\n", kTool);
    return fw::kExitUsage;
  }
  // Run by the keeper's own step (reset_modem stops the link before it
  // resets the modem): pppd does not run then, and the keeper goes on.
  if (run_by_the_keeper(p.record.c_str())) {
    syslog(LOG_USER | LOG_INFO,
           "stop within the keeper's step: the link is down already");
    return 0;
  }
  // The supervisor gives pppd kLinkStopSeconds; a little more for it.
  if (end_service(p.record.c_str(), "the link", kLinkStopSeconds + 2, true)) {
    // A supervisor that had to be killed published nothing: the link is
    // down all the same.
    const int handle = open_varstore(0, 0);
    if (handle >= 0) {
      const int state = read_int(handle, KEY_LINK_STATE, LIB3G_LINK_DOWN);
      if (state != LIB3G_LINK_DOWN && state != LIB3G_LINK_GIVEN_UP) {
        publish_state(handle, LIB3G_LINK_DOWN, "stopped");
        clear_address(handle);
      }
      close_varstore(handle);
    }
    ::unlink(p.ifname.c_str());
  }
  end_service(p.monitor.c_str(), "the status monitor", kMonitorStopSeconds,
              false);
  // Left only by a supervisor that was killed itself.
  remove_link_files(p);
  return 0;
}

// ---- status ----

// A store text as a JSON string: quotes, backslashes and control
// characters escaped.
void json_string(const char *text) {
  std::fputc('"', stdout);
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
       *c != '\0'; ++c) {
    if (*c == '"' || *c == '\\')
      std::printf("\\%c", *c);
    else if (*c < 0x20)
      std::printf("\\u%04x", *c);
    else
      std::fputc(*c, stdout);
  }
  std::fputc('"', stdout);
}

int status(bool json) {
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    std::fprintf(stderr, "%s: the configuration store cannot be opened\n",
                 kTool);
    return 1;
  }
  if (json) std::fputc('{', stdout);
  bool first = true;
  for (const tooling::LinkField &f : tooling::kLinkFields) {
    if (json) std::printf("%s\"%s\": ", first ? "" : ", ", f.name);
    first = false;
    if (f.type == tooling::KeyType::kInt) {
      int value = 0;
      const bool set =
          read_varstore(handle, f.id, &value, sizeof value, 0) >= 0;
      const char *meaning =
          f.id == KEY_LINK_STATE
              ? tooling::meaning_of(tooling::table_of(tooling::kLinkStates),
                                    set ? value : LIB3G_LINK_DOWN)
              : nullptr;
      if (!set && f.id == KEY_LINK_STATE) value = LIB3G_LINK_DOWN;
      if (json) {
        if (set || f.id == KEY_LINK_STATE)
          std::printf("%d", value);
        else
          std::fputs("null", stdout);
        if (meaning != nullptr) {
          std::fputs(", \"state_meaning\": ", stdout);
          json_string(meaning);
        }
      } else if (set || f.id == KEY_LINK_STATE) {
        std::printf("%s %d%s%s%s\n", f.name, value, meaning ? " (" : "",
                    meaning ? meaning : "", meaning ? ")" : "");
      } else {
        std::printf("%s -\n", f.name);
      }
    } else {
      char text[96] = {};
      const bool set =
          read_varstore(handle, f.id, text, sizeof text - 1, 0) >= 0 &&
          text[0] != '\0';
      if (json) {
        if (set)
          json_string(text);
        else
          std::fputs("null", stdout);
      } else {
        std::printf("%s %s\n", f.name, set ? text : "-");
      }
    }
  }
  if (json) std::fputs("}\n", stdout);
  close_varstore(handle);
  return 0;
}

// One line naming what is wrong with a command line that is none of the
// verbs, and where the help is.
int bad_command_line(int argc, char **argv) {
  const char *verb = argc > 1 ? argv[1] : nullptr;
  if (verb == nullptr)
    lib3g::tooling::usage_fault(kTool, "no verb given: start, stop or status");
  else if (std::strcmp(verb, "start") == 0)
    lib3g::tooling::usage_fault(kTool, "start takes only -w SECONDS (0 to %d)",
                                kStartWaitMax);
  else if (std::strcmp(verb, "stop") == 0)
    lib3g::tooling::usage_fault(kTool, "stop takes no arguments");
  else if (std::strcmp(verb, "status") == 0)
    lib3g::tooling::usage_fault(kTool, "status takes only --json");
  else
    lib3g::tooling::usage_fault(kTool,
                                "unknown verb '%s': start, stop or status",
                                verb);
  return fw::kExitUsage;
}

// start's -w SECONDS.
bool wait_option(int argc, char **argv, int *seconds) {
  *seconds = kStartWaitSeconds;
  if (argc == 2) return true;
  if (argc != 4 || std::strcmp(argv[2], "-w") != 0) return false;
  char *end = nullptr;
  const long n = std::strtol(argv[3], &end, 10);
  if (end == argv[3] || *end != '\0' || n < 0 || n > kStartWaitMax)
    return false;
  *seconds = static_cast<int>(n);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    lib3g::tooling::print_version(kTool);
    return 0;
  }
  const bool script =
      argc == 7 && std::strcmp(argv[6], datalink::kIpParam) == 0;
  const bool dialing = argc == 5 && std::strcmp(argv[1], "dial") == 0;
  const bool is_start = argc >= 2 && std::strcmp(argv[1], "start") == 0;
  const bool is_stop = argc == 2 && std::strcmp(argv[1], "stop") == 0;
  const bool is_status = argc >= 2 && argc <= 3 &&
                         std::strcmp(argv[1], "status") == 0 &&
                         (argc == 2 || std::strcmp(argv[2], "--json") == 0);
  int wait_seconds = kStartWaitSeconds;
  if (!script && !dialing && !is_stop && !is_status &&
      !(is_start && wait_option(argc, argv, &wait_seconds)))
    return bad_command_line(argc, argv);
  if (dialing) return dial(argv[2], argv[3], argv[4]);
  const char *root = fw::take_root(kTool);
  if (root == nullptr) return fw::kExitUsage;
  if (is_status) return status(argc == 3);
  ::umask(077);
  openlog(kTool, LOG_PID, LOG_USER);
  int result;
  if (script) {
    const LinkPaths paths(root);
    result = paths.ok() ? ip_script(root,
                                    {paths.record.c_str(), paths.ifname.c_str(),
                                     paths.resolv.c_str()},
                                    argv)
                        : fw::kExitUsage;
  } else if (is_start)
    result = start(root, wait_seconds);
  else
    result = stop(root);
  closelog();
  return result;
}
