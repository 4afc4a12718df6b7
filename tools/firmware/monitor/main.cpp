// get_3g_status: the router's 3G status monitor. The connection open runs
// it as "get_3g_status -d" once the modem is handed over; it keeps the
// signal, operator, registration and SIM keys of the store fresh.
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fw_tool.h"
#include "lib_3g.h"
#include "status_monitor.h"
#include "varstore.h"

namespace {

constexpr const char *kTool = "get_3g_status";
// One monitor per router: its record, flocked while it runs.
constexpr const char *kRecord = fw::kMonitorRecord;

void usage(std::FILE *out) {
  std::fprintf(out,
               "Usage: get_3g_status [-d] [-i SECONDS] [--once]\n"
               "       get_3g_status --help | --version\n"
               "Keeps the 3G modem's status in the configuration store:\n"
               "signal strength, operator and service type, registration\n"
               "and SIM state, refreshed every SECONDS (default %u, %u to "
               "%u).\n"
               "  -d          detach and run in the background\n"
               "  -i SECONDS  time between two refreshes\n"
               "  --once      refresh once and exit (1: no modem)\n"
               "  --help      show this text\n"
               "  --version   show the version\n"
               "Exit status: 0 stopped (-d: running), 1 not started "
               "(already running, no\nstore) or --once without a modem, "
               "2 bad arguments or an unusable LIB3G_ROOT.\n"
               "One monitor runs per router; SIGTERM stops it. Paths are "
               "taken under LIB3G_ROOT when set.\n",
               monitor::kDefaultInterval, monitor::kMinInterval,
               monitor::kMaxInterval);
}

// The stop request: the signal handler writes a byte into this pipe, so a
// wait in poll() ends at once, whenever the signal comes.
int g_stop_pipe[2] = {-1, -1};
// Tells a stop apart from other wake-ups. A handler may write this type safely, and volatile makes
// the hooks read it afresh each time.
volatile sig_atomic_t g_stop = 0;

// The flag is set before the byte is written, so a wait woken by the pipe already sees it. errno
// is saved because the handler may run between a failed call and the code that looks at its errno.
void on_stop(int) {
  g_stop = 1;
  const char byte = 1;
  const int saved = errno;
  (void)!::write(g_stop_pipe[1], &byte, 1);
  errno = saved;
}

bool install_stop() {
  // Non-blocking, so the handler's write cannot hang if signals have filled the pipe.
  // Close-on-exec keeps both ends out of any program run from here.
  if (::pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  // Slow calls such as a read are restarted after the signal instead of failing with EINTR. A poll
  // is not restarted, but the pipe ends that one anyway.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // A hang-up of the terminal the monitor was started from does not end it.
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, nullptr);
  return true;
}

struct Context {
  const char *root;
  // The data port's guard while this refresh holds it (-1: not held).
  int guard = -1;
};

void release_guard(Context *ctx) {
  if (ctx->guard >= 0) ::close(ctx->guard);
  ctx->guard = -1;
}

bool wait_hook(void *ctx, unsigned seconds) {
  // A refresh's queries on the data port are over: 3g-action start may
  // dial.
  release_guard(static_cast<Context *>(ctx));
  if (g_stop) return true;
  pollfd p{g_stop_pipe[0], POLLIN, 0};
  timespec timeout{static_cast<time_t>(seconds), 0};
  // Signals other than the stop may end the wait early; the next refresh
  // then only comes sooner, and the wait stays bounded.
  ::ppoll(&p, 1, &timeout, nullptr);
  return g_stop != 0;
}

bool stop_hook(void *) { return g_stop != 0; }

bool present_hook(void *ctx) {
  const char *root = static_cast<Context *>(ctx)->root;
  return fw::present(root, "/dev/modem2") || fw::present(root, "/dev/modem");
}

// 3g-action's record, held while its pppd runs. Looked at only with the
// data port's guard held, and the guard kept until the refresh ends, so
// that a start that comes meanwhile waits for the refresh's queries on the
// data port before it dials. A guard held by another counts as a link.
bool link_hook(void *context) {
  Context *ctx = static_cast<Context *>(context);
  const fw::Path record(ctx->root, fw::kLinkRecord);
  const fw::Path guard(ctx->root, fw::kDataPortGuard);
  if (!record.ok() || !guard.ok()) return false;
  if (ctx->guard < 0) ctx->guard = fw::guard_try_take(guard.c_str());
  if (ctx->guard < 0) return true;
  if (!fw::record_is_held(record.c_str())) return false;
  release_guard(ctx);
  return true;
}

// The line is passed as an argument and not as the format, so a percent sign in it is logged as it
// stands.
void log_hook(void *, int priority, const char *line) {
  syslog(priority, "%s", line);
}

// Accepts a whole decimal number within the limits. "30s" fails because end stops at the "s", an
// empty text because end does not move, and a number too large for long through errno. On failure
// out keeps its old value.
bool parse_interval(const char *text, unsigned *out) {
  char *end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  if (v < static_cast<long>(monitor::kMinInterval) ||
      v > static_cast<long>(monitor::kMaxInterval))
    return false;
  *out = static_cast<unsigned>(v);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  bool daemon = false;
  monitor::Options options;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      usage(stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(a, "--version") == 0) {
      lib3g::tooling::print_version(kTool);
      return 0;
    }
    if (std::strcmp(a, "-d") == 0) {
      daemon = true;
    } else if (std::strcmp(a, "--once") == 0) {
      options.refreshes = 1;
    } else if (std::strcmp(a, "-i") == 0) {
      if (i + 1 == argc || !parse_interval(argv[++i], &options.interval)) {
        lib3g::tooling::usage_fault(kTool,
                                    "-i takes whole seconds from %u to %u",
                                    monitor::kMinInterval,
                                    monitor::kMaxInterval);
        return fw::kExitUsage;
      }
    } else {
      lib3g::tooling::usage_fault(kTool,
                                  a[0] == '-' ? "unknown option '%s'"
                                              : "unknown argument '%s'",
                                  a);
      return fw::kExitUsage;
    }
  }
  if (daemon && options.refreshes != 0) {
    lib3g::tooling::usage_fault(kTool, "-d and --once do not go together");
    return fw::kExitUsage;
  }
  const char *root = fw::take_root(kTool);
  if (root == nullptr) return fw::kExitUsage;

  const fw::Path record_path(root, kRecord);
  long holder = 0;
  const int record = fw::record_take(record_path.c_str(), &holder);
  if (record < 0) {
    if (errno == EWOULDBLOCK) {
      std::fprintf(stderr, "%s: already running (pid %ld)\n", kTool, holder);
      return 1;
    }
    std::fprintf(stderr, "%s: cannot take %s: %s\n", kTool, record_path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (!install_stop()) {
    std::fprintf(stderr, "%s: %s\n", kTool, std::strerror(errno));
    fw::record_release(record, record_path.c_str());
    return 1;
  }
  if (daemon) {
    // The caller returns once the monitor runs and its record is written;
    // the monitor keeps the record's lock through its own descriptor.
    int ready = -1, told = -1;
    if (fw::detach(&ready, &told) == fw::Side::kCaller) {
      if (told != 1) {
        std::fprintf(stderr, "%s: the monitor did not start\n", kTool);
        fw::record_release(record, record_path.c_str());
        return 1;
      }
      ::close(record);
      return 0;
    }
    const bool written =
        fw::record_write(record, static_cast<long>(::getpid()));
    fw::service_ready(ready, written ? 1 : 0);
    if (!written) {
      fw::record_release(record, record_path.c_str());
      ::_exit(1);
    }
  } else if (!fw::record_write(record, static_cast<long>(::getpid()))) {
    std::fprintf(stderr, "%s: cannot write %s\n", kTool, record_path.c_str());
    fw::record_release(record, record_path.c_str());
    return 1;
  }

  openlog(kTool, LOG_PID, LOG_USER);
  int result = 0;
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    syslog(LOG_USER | LOG_ERR, "the configuration store cannot be opened");
    if (!daemon)
      std::fprintf(stderr, "%s: the configuration store cannot be opened\n",
                   kTool);
    result = 1;
  } else {
    syslog(LOG_USER | LOG_INFO, "started; refreshing every %u s",
           options.interval);
    Context ctx{root};
    const monitor::Hooks hooks{wait_hook, stop_hook, present_hook,
                               link_hook, log_hook,  &ctx};
    const unsigned done = monitor::run(handle, options, hooks);
    // The guard goes with its only user, unless a start is just waiting
    // on it (then it holds the file, and the next monitor takes it again).
    const fw::Path guard(root, fw::kDataPortGuard);
    if (guard.ok() && (ctx.guard >= 0 ||
                       (ctx.guard = fw::guard_try_take(guard.c_str())) >= 0))
      ::unlink(guard.c_str());
    release_guard(&ctx);
    if (options.refreshes != 0 && done == 0) result = 1;
    close_varstore(handle);
    syslog(LOG_USER | LOG_INFO, "stopped after %u refreshes", done);
  }
  fw::record_release(record, record_path.c_str());
  ::close(g_stop_pipe[0]);
  ::close(g_stop_pipe[1]);
  closelog();
  return result;
}
