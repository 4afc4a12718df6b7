// 3g-action: brings the router's 3G data link up and down.
//
// start: the APN, user name and password come from the store; chat (from
// Debian's ppp package) defines the PDP context and dials on the data port
// "/dev/modem", and pppd then runs PPP on it. 3g-action stays beside pppd
// as its supervisor, a small process that holds the link's record
// "/var/run/3g-action.pid" and removes the link's files when pppd ends.
// stop: ends the link (pppd hangs up) and the status monitor, and returns
// once both are gone.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fw_tool.h"
#include "lib_3g.h"
#include "link_files.h"
#include "varstore.h"

namespace {

constexpr const char *kTool = "3g-action";

// The link's files, under the root.
constexpr const char *kRecord = fwtool::kLinkRecord;
constexpr const char *kChatScript = "/var/run/3g-action.chat";
constexpr const char *kPppOptions = "/var/run/3g-action.options";
// Debian's ppp package.
constexpr const char *kPppd = "/usr/sbin/pppd";
constexpr const char *kChat = "/usr/sbin/chat";
// The modem's data port, as the hot-plug handler links it.
constexpr const char *kDataPort = "/dev/modem";

// How long stop waits for pppd to hang up (it sends its LCP terminate
// requests and waits for the answer) before it is killed, and for the
// status monitor to finish the exchange it is in.
constexpr unsigned kLinkStopSeconds = 10;
constexpr unsigned kMonitorStopSeconds = 8;

void usage(std::FILE *out) {
  std::fprintf(out,
               "Usage: 3g-action start|stop\n"
               "  start   dial the 3G data link: chat defines the PDP "
               "context with\n"
               "          the APN from the store and dials *99#, then "
               "pppd runs PPP\n"
               "          on /dev/modem (user name and password from the "
               "store, in a\n"
               "          mode 0600 options file)\n"
               "  stop    end the link and the status monitor "
               "(get_3g_status)\n"
               "  --help  show this text\n"
               "Paths are taken under LIB3G_ROOT when set.\n");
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

// Reads and checks the settings; the reason on stderr and in the log when
// they cannot be used.
bool take_settings(Settings *s) {
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    std::fprintf(stderr, "%s: the configuration store cannot be opened\n",
                 kTool);
    return false;
  }
  const bool apn_read =
      read_string(handle, KEY_3G_APN, s->apn, sizeof s->apn);
  const bool secrets_read =
      read_string(handle, KEY_3G_APN_USER, s->user, sizeof s->user) &&
      read_string(handle, KEY_3G_APN_PASSWORD, s->password, sizeof s->password);
  close_varstore(handle);
  if (!apn_read || (s->apn[0] != '\0' && !datalink::apn_is_valid(s->apn))) {
    std::fprintf(stderr,
                 "%s: the APN in the store is refused: at most %zu letters, "
                 "digits, '.', '-' and '_'\n",
                 kTool, datalink::kMaxApn);
    syslog(LOG_USER | LOG_ERR, "start refused: the APN is not a plain name");
    return false;
  }
  if (!secrets_read || !datalink::secret_is_valid(s->user) ||
      !datalink::secret_is_valid(s->password)) {
    std::fprintf(stderr,
                 "%s: the user name or password in the store is refused: "
                 "at most %zu printable characters\n",
                 kTool, datalink::kMaxSecret);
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
  explicit LinkPaths(const char *root)
      : record(root, kRecord),
        chat_script(root, kChatScript),
        options(root, kPppOptions),
        pppd(root, kPppd),
        chat(root, kChat),
        port(root, kDataPort),
        monitor(root, fwtool::kMonitorRecord) {}
  bool ok() const {
    return record.ok() && chat_script.ok() && options.ok() && pppd.ok() &&
           chat.ok() && port.ok() && monitor.ok();
  }
  fwtool::Path record, chat_script, options, pppd, chat, port, monitor;
};

void remove_link_files(const LinkPaths &p) {
  ::unlink(p.options.c_str());
  ::unlink(p.chat_script.c_str());
}

bool write_link_files(const LinkPaths &p, const Settings &s) {
  char text[1024];
  const size_t script = datalink::chat_script(s.apn, text, sizeof text);
  if (script == 0 || !write_private(p.chat_script.c_str(), text, script))
    return false;
  const datalink::PppSetup setup{p.port.c_str(), p.chat.c_str(),
                                 p.chat_script.c_str(), s.user, s.password};
  const size_t options = datalink::ppp_options(setup, text, sizeof text);
  const bool ok =
      options != 0 && write_private(p.options.c_str(), text, options);
  // The password does not stay in this process's memory longer than needed.
  explicit_bzero(text, sizeof text);
  if (!ok) remove_link_files(p);
  return ok;
}

// ---- The supervisor ----

// Runs pppd and waits for it; ends it on SIGTERM (or SIGINT), killing it
// when it has not hung up within kLinkStopSeconds. Signals are taken
// synchronously (sigtimedwait), so the wait sleeps and never polls.
// `ready` gets 1 once pppd runs, or 0 when it could not be started.
// The signals the supervisor takes; blocked from before its record is
// written, so that a stop that comes early is taken, not lost.
sigset_t supervisor_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGCHLD);
  return set;
}

// supervise's result when pppd could not be run; the caller is then told
// only once the record and the files are gone.
constexpr int kNotStarted = 2;

// `previous` is the signal mask pppd gets.
int supervise(const LinkPaths &p, int ready, const sigset_t &previous) {
  const sigset_t set = supervisor_signals();

  int exec_report[2];
  if (::pipe2(exec_report, O_CLOEXEC) != 0) return 1;
  const pid_t pppd = ::fork();
  if (pppd < 0) return 1;
  if (pppd == 0) {
    // pppd and what it runs (chat) in a group of their own, which a pppd
    // that will not hang up is killed with.
    ::setpgid(0, 0);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    ::close(exec_report[0]);
    const char *argv[] = {"pppd", "file", p.options.c_str(), nullptr};
    ::execv(p.pppd.c_str(), const_cast<char *const *>(argv));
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
    syslog(LOG_USER | LOG_ERR, "%s cannot be run: %s", p.pppd.c_str(),
           std::strerror(error));
    return kNotStarted;
  }
  syslog(LOG_USER | LOG_INFO, "pppd (pid %ld) dials on %s",
         static_cast<long>(pppd), p.port.c_str());
  fwtool::service_ready(ready, 1);

  bool stopping = false;
  int status = 0;
  // Each turn sleeps until a signal (or the stop's deadline); it ends when
  // pppd has ended.
  for (;;) {
    const pid_t done = ::waitpid(pppd, &status, WNOHANG);
    if (done == pppd) break;
    siginfo_t info;
    const timespec deadline{static_cast<time_t>(kLinkStopSeconds), 0};
    const int sig = stopping ? sigtimedwait(&set, &info, &deadline)
                             : sigwaitinfo(&set, &info);
    if (sig == SIGTERM || sig == SIGINT) {
      if (!stopping) ::kill(pppd, SIGTERM);
      stopping = true;
    } else if (sig < 0 && errno == EAGAIN && stopping) {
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
  if (WIFEXITED(status))
    syslog(LOG_USER | LOG_INFO, "the link is down (pppd status %d)",
           WEXITSTATUS(status));
  else
    syslog(LOG_USER | LOG_INFO, "the link is down (pppd ended by signal %d)",
           WTERMSIG(status));
  return 0;
}

int start(const char *root) {
  const LinkPaths p(root);
  if (!p.ok()) {
    std::fprintf(stderr, "%s: LIB3G_ROOT is too long\n", kTool);
    return fwtool::kExitUsage;
  }
  long holder = 0;
  const int record = fwtool::record_take(p.record.c_str(), &holder);
  if (record < 0) {
    if (errno == EWOULDBLOCK) {
      std::fprintf(stderr, "%s: the link is already up (pid %ld)\n", kTool,
                   holder);
      return 1;
    }
    std::fprintf(stderr, "%s: cannot take %s: %s\n", kTool, p.record.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (!fwtool::present(root, kDataPort)) {
    std::fprintf(stderr, "%s: no modem at %s\n", kTool, kDataPort);
    syslog(LOG_USER | LOG_INFO, "start: no modem at %s", kDataPort);
    fwtool::record_release(record, p.record.c_str());
    return 1;
  }
  Settings settings;
  const bool usable = take_settings(&settings);
  if (usable && settings.apn[0] == '\0')
    syslog(LOG_USER | LOG_INFO,
           "no APN set: the modem dials the context it has stored");
  const bool written = usable && write_link_files(p, settings);
  explicit_bzero(&settings, sizeof settings);
  if (!written) {
    if (usable)
      std::fprintf(stderr, "%s: cannot write the link's files in %s\n",
                   kTool, p.options.c_str());
    fwtool::record_release(record, p.record.c_str());
    return 1;
  }

  // The supervisor runs in the background; this process returns once
  // pppd runs (or could not be started).
  int ready = -1, told = -1;
  if (fwtool::detach(&ready, &told) == fwtool::Side::kCaller) {
    // The supervisor holds the record through its own descriptor; one that
    // failed has removed the record and the files.
    ::close(record);
    if (told == 1) return 0;
    std::fprintf(stderr, "%s: pppd could not be started (%s)\n", kTool,
                 p.pppd.c_str());
    return 1;
  }
  // A group of its own, which a stop that has to kill the supervisor kills.
  ::setpgid(0, 0);
  const sigset_t signals = supervisor_signals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &signals, &previous);
  if (!fwtool::record_write(record, static_cast<long>(::getpid()))) {
    fwtool::service_ready(ready, 0);
    remove_link_files(p);
    fwtool::record_release(record, p.record.c_str());
    ::_exit(1);
  }
  const int result = supervise(p, ready, previous);
  remove_link_files(p);
  fwtool::record_release(record, p.record.c_str());
  if (result == kNotStarted) fwtool::service_ready(ready, 0);
  ::_exit(result);
}

// Asks the service holding the record at path to stop, and waits for it;
// kills it (with its process group when `group`) when it has not ended
// within `seconds`. True when it ran.
bool end_service(const char *path, const char *name, unsigned seconds,
                 bool group) {
  long pid = 0;
  if (!fwtool::record_holder(path, &pid)) return false;
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  if (fwtool::record_wait_free(path, seconds)) {
    syslog(LOG_USER | LOG_INFO, "%s (pid %ld) stopped", name, pid);
    return true;
  }
  // Still held: the same process, for the lock is its.
  syslog(LOG_USER | LOG_INFO, "%s (pid %ld) did not stop in %u s: killed",
         name, pid, seconds);
  ::kill(group ? -static_cast<pid_t>(pid) : static_cast<pid_t>(pid),
         SIGKILL);
  fwtool::record_wait_free(path, 1);
  ::unlink(path);
  return true;
}

int stop(const char *root) {
  const LinkPaths p(root);
  if (!p.ok()) {
    std::fprintf(stderr, "%s: LIB3G_ROOT is too long\n", kTool);
    return fwtool::kExitUsage;
  }
  // The supervisor gives pppd kLinkStopSeconds; a little more for it.
  end_service(p.record.c_str(), "the link", kLinkStopSeconds + 2, true);
  end_service(p.monitor.c_str(), "the status monitor", kMonitorStopSeconds,
              false);
  // Left only by a supervisor that was killed itself.
  remove_link_files(p);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    usage(stdout);
    return 0;
  }
  if (argc != 2 ||
      (std::strcmp(argv[1], "start") != 0 && std::strcmp(argv[1], "stop") != 0)) {
    usage(stderr);
    return fwtool::kExitUsage;
  }
  const char *root = fwtool::take_root(kTool);
  if (root == nullptr) return fwtool::kExitUsage;
  ::umask(077);
  openlog(kTool, LOG_PID, LOG_USER);
  const int result =
      std::strcmp(argv[1], "start") == 0 ? start(root) : stop(root);
  closelog();
  return result;
}
