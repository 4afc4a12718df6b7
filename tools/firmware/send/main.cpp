// send_ATcmd: one AT command to a modem port through the library's
// exchange (send_AT_command: the shared port's lock, the modem's line
// speed, the debug log), as the firmware's scripts and the library's modem
// reset use it ("send_ATcmd /dev/modem2 'AT*E2RESET'").
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fw_tool.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"

namespace {

// Checks the whole command line before any port is opened, then makes one exchange and turns its
// outcome into the exit status. main gathers the options and the two positional arguments, ends
// the command with a carriage return and settles the root; exchange then sends it and reports on
// the standard streams, or in syslog when in the background. With -b the exchange runs in a
// detached process, so the caller's status says only that this process started, not how the
// exchange ended.
constexpr const char *kTool = "send_ATcmd";

// Exit status: as 3gctl at's.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitRefused = 3;
constexpr int kExitSilent = 4;

// The longest command taken (its "\r" added).
constexpr size_t kMaxCommand = lib3g::tooling::kMaxAtCommand;
// The longest wait taken, in seconds.
constexpr long kMaxWaitSeconds = 60;

void usage(std::FILE *out) {
  std::fprintf(out,
               "Usage: send_ATcmd [-b] [-w SECONDS] PORT COMMAND\n"
               "       send_ATcmd --help | --version\n"
               "Sends COMMAND (\"\\r\" added) to the modem port PORT (a "
               "path under /dev)\nthrough lib_3g's AT exchange and prints "
               "the reply's lines (without CRs\nand blank lines).\n"
               "  -b          in the background: return at once; the reply "
               "goes to syslog\n"
               "  -w SECONDS  the longest silence awaited after each reply "
               "line\n"
               "              (default 1; 0.5 and the like taken; at most "
               "%ld)\n"
               "  --help      show this text\n"
               "  --version   show the version\n"
               "Exit status, as 3gctl at's: 0 a reply, 1 the exchange failed "
               "(no such port,\nthe message says why), 2 bad arguments, 3 "
               "an ERROR, +CME ERROR, +CMS ERROR\nor COMMAND NOT SUPPORT "
               "reply, 4 no reply (with -b: 0 once the command is on\nits "
               "way). Paths are taken under LIB3G_ROOT when set.\n",
               kMaxWaitSeconds);
}

// "1", "0.5", "2.25": whole seconds and microseconds.
bool parse_wait(const char *text, int *seconds, int *micro) {
  char *end = nullptr;
  errno = 0;
  const double w = std::strtod(text, &end);
  // Written as !(w >= 0) so that NaN is refused too; w < 0 would let it through. The upper bound
  // also keeps the cast to int below in range.
  if (errno != 0 || end == text || *end != '\0' || !(w >= 0) ||
      w > kMaxWaitSeconds)
    return false;
  *seconds = static_cast<int>(w);
  *micro = static_cast<int>((w - *seconds) * 1e6 + 0.5);
  // Rounding can carry into a full second: 0.9999999 gives 0 seconds and 1000000 microseconds,
  // which becomes 1 and 0.
  if (*micro >= 1000000) {
    ++*seconds;
    *micro -= 1000000;
  }
  return true;
}

int bad_usage(const char *format, const char *detail = "")
    __attribute__((format(printf, 1, 0)));
int bad_usage(const char *format, const char *detail) {
  lib3g::tooling::usage_fault(kTool, format, detail);
  return fw::kExitUsage;
}

// Why the exchange failed: the port, or the device behind it.
int explain_failure(const char *root, const char *port) {
  const fw::Path path(root, port);
  struct stat st;
  if (path.ok() && ::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
    if (root[0] != '\0')
      std::fprintf(stderr,
                   "%s: %s (%s) does not exist; is the modem "
                   "plugged in?\n",
                   kTool, port, path.c_str());
    else
      std::fprintf(stderr,
                   "%s: %s does not exist; is the modem plugged "
                   "in?\n",
                   kTool, port);
    return kExitFailed;
  }
  std::fprintf(stderr, "%s: the exchange failed on %s: %s\n", kTool, port,
               errno != 0 ? std::strerror(errno)
                          : "the port could not be used");
  return kExitFailed;
}

// The reply as one log line: line breaks as spaces, cut to the buffer.
void flatten(const char *reply, int n, char *out, size_t capacity) {
  fw::Writer w(out, capacity);
  bool space = false;
  for (int i = 0; i < n && w.ok(); ++i) {
    const char c = reply[i];
    if (c == '\r' || c == '\n') {
      space = true;
      continue;
    }
    if (space && w.length() > 0) w.add(' ');
    space = false;
    w.add(c >= 0x20 && c < 0x7f ? c : '?');
  }
}

int exchange(const char *root, const char *port, const char *command,
             int seconds, int micro, bool background) {
  static char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  errno = 0;
  const int n = send_AT_command(port, command, reply, seconds, micro);
  // The PIN of a PIN command never reaches the log.
  char shown[kMaxCommand + 8];
  lib3g::tooling::mask_pin(command, shown, sizeof shown);
  const size_t len = std::strlen(shown);
  if (len > 0 && shown[len - 1] == '\r') shown[len - 1] = '\0';
  if (n < 0) {
    syslog(LOG_USER | LOG_ERR, "%s %s: the exchange failed", port, shown);
    return background ? kExitFailed : explain_failure(root, port);
  }
  if (n == 0) {
    syslog(LOG_USER | LOG_INFO, "%s %s: no reply", port, shown);
    if (!background)
      std::fprintf(stderr, "%s: no reply from %s\n", kTool, port);
    return kExitSilent;
  }
  if (background) {
    char line[256];
    flatten(reply, n, line, sizeof line);
    syslog(LOG_USER | LOG_INFO, "%s %s: %s", port, shown, line);
    return kExitOk;
  }
  const std::string_view text(reply, static_cast<size_t>(n));
  lib3g::tooling::print_at_reply(stdout, text);
  static lib3g::tooling::AtReply parsed;
  parsed = lib3g::tooling::split_at_reply(text);
  if (!parsed.error) return kExitOk;
  std::fflush(stdout);
  std::fprintf(stderr, "%s: the modem answered %.*s to %s\n", kTool,
               static_cast<int>(parsed.final_code.size()),
               parsed.final_code.data(), shown);
  return kExitRefused;
}

}  // namespace

int main(int argc, char **argv) {
  bool background = false;
  int seconds = 1, micro = 0;
  const char *positional[2] = {nullptr, nullptr};
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      usage(stdout);
      return kExitOk;
    }
    if (argc == 2 && std::strcmp(a, "--version") == 0) {
      lib3g::tooling::print_version(kTool);
      return kExitOk;
    }
    if (count == 0 && std::strcmp(a, "-b") == 0) {
      background = true;
    } else if (count == 0 && std::strcmp(a, "-w") == 0) {
      if (i + 1 == argc || !parse_wait(argv[++i], &seconds, &micro)) {
        char fault[64];
        std::snprintf(fault, sizeof fault, "-w takes seconds from 0 to %ld",
                      kMaxWaitSeconds);
        return bad_usage("%s", fault);
      }
    } else if (count == 0 && a[0] == '-' && a[1] != '\0') {
      return bad_usage("unknown option '%s'", a);
    } else if (count < 2) {
      positional[count++] = a;
    } else {
      return bad_usage(
          "one COMMAND only, got also '%s' (quote a command "
          "with blanks)",
          a);
    }
  }
  if (count == 0) return bad_usage("no PORT and COMMAND given");
  if (count == 1)
    return bad_usage("no COMMAND given after PORT %s", positional[0]);
  if (!lib3g::tooling::is_device_port(positional[0]))
    return bad_usage(
        "PORT '%s' is not a device path: give one under /dev, "
        "such as /dev/modem2 or /dev/ttyUSB2",
        positional[0]);
  const size_t length = std::strlen(positional[1]);
  if (length == 0 || length > kMaxCommand) {
    char fault[64];
    std::snprintf(fault, sizeof fault, "COMMAND takes 1 to %zu characters",
                  kMaxCommand);
    return bad_usage("%s", fault);
  }
  char command[kMaxCommand + 2];
  std::memcpy(command, positional[1], length + 1);
  if (command[length - 1] != '\r') {
    command[length] = '\r';
    command[length + 1] = '\0';
  }
  const char *root = fw::take_root(kTool);
  if (root == nullptr) return fw::kExitUsage;
  openlog(kTool, LOG_PID, LOG_USER);

  if (background) {
    // The caller goes on at once; the exchange runs in the background.
    std::fflush(nullptr);
    int ready = -1, told = -1;
    if (fw::detach(&ready, &told) == fw::Side::kCaller) {
      if (told == 1) return kExitOk;
      std::fprintf(stderr, "%s: cannot go to the background\n", kTool);
      return kExitFailed;
    }
    fw::service_ready(ready, 1);
  }
  const int result =
      exchange(root, positional[0], command, seconds, micro, background);
  closelog();
  if (background) ::_exit(result);
  return result;
}
