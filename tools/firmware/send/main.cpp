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

constexpr const char *kTool = "send_ATcmd";

// Exit status: as 3gctl's.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitSilent = 4;

// The longest command taken (its "\r" added).
constexpr size_t kMaxCommand = lib3g::tooling::kMaxAtCommand;
// The longest wait taken, in seconds.
constexpr long kMaxWaitSeconds = 60;

void usage(std::FILE *out) {
  std::fprintf(out,
               "Usage: send_ATcmd [-b] [-w SECONDS] PORT COMMAND\n"
               "Sends COMMAND (\"\\r\" added) to the modem port PORT (a "
               "path under /dev)\nthrough lib_3g's AT exchange and prints "
               "the reply.\n"
               "  -b          in the background: return at once; the reply "
               "goes to syslog\n"
               "  -w SECONDS  the longest silence awaited after each reply "
               "line\n"
               "              (default 1; 0.5 and the like taken; at most "
               "%ld)\n"
               "  --help      show this text\n"
               "Exit status: 0 a reply, 1 the exchange failed, 2 bad "
               "arguments, 4 no reply\n(with -b: 0 once the command is "
               "on its way). Paths are taken under\nLIB3G_ROOT when set.\n",
               kMaxWaitSeconds);
}

// "1", "0.5", "2.25": whole seconds and microseconds.
bool parse_wait(const char *text, int *seconds, int *micro) {
  char *end = nullptr;
  errno = 0;
  const double w = std::strtod(text, &end);
  if (errno != 0 || end == text || *end != '\0' || !(w >= 0) ||
      w > kMaxWaitSeconds)
    return false;
  *seconds = static_cast<int>(w);
  *micro = static_cast<int>((w - *seconds) * 1e6 + 0.5);
  if (*micro >= 1000000) {
    ++*seconds;
    *micro -= 1000000;
  }
  return true;
}

// A port is a device path: "/dev/" and a name, no "..".
bool port_is_valid(const char *port) {
  if (std::strncmp(port, "/dev/", 5) != 0 || port[5] == '\0') return false;
  if (std::strstr(port, "/..") != nullptr) return false;
  return std::strlen(port) < 64;
}

// The reply as one log line: line breaks as spaces, cut to the buffer.
void flatten(const char *reply, int n, char *out, size_t capacity) {
  fwtool::Writer w(out, capacity);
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

int exchange(const char *port, const char *command, int seconds, int micro,
             bool background) {
  static char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  const int n = send_AT_command(port, command, reply, seconds, micro);
  // The PIN of a PIN command never reaches the log.
  char shown[kMaxCommand + 8];
  lib3g::tooling::mask_pin(command, shown, sizeof shown);
  const size_t len = std::strlen(shown);
  if (len > 0 && shown[len - 1] == '\r') shown[len - 1] = '\0';
  if (n < 0) {
    syslog(LOG_USER | LOG_ERR, "%s %s: the exchange failed", port, shown);
    if (!background)
      std::fprintf(stderr, "%s: the exchange failed on %s\n", kTool, port);
    return kExitFailed;
  }
  if (n == 0) {
    syslog(LOG_USER | LOG_INFO, "%s %s: no reply", port, shown);
    if (!background) std::fprintf(stderr, "%s: no reply from %s\n", kTool, port);
    return kExitSilent;
  }
  if (background) {
    char line[256];
    flatten(reply, n, line, sizeof line);
    syslog(LOG_USER | LOG_INFO, "%s %s: %s", port, shown, line);
    return kExitOk;
  }
  std::fwrite(reply, 1, static_cast<size_t>(n), stdout);
  if (reply[n - 1] != '\n') std::fputc('\n', stdout);
  return kExitOk;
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
    if (count == 0 && std::strcmp(a, "-b") == 0) {
      background = true;
    } else if (count == 0 && std::strcmp(a, "-w") == 0 && i + 1 < argc) {
      if (!parse_wait(argv[++i], &seconds, &micro)) {
        std::fprintf(stderr, "%s: -w takes seconds from 0 to %ld\n", kTool,
                     kMaxWaitSeconds);
        return fwtool::kExitUsage;
      }
    } else if (count < 2) {
      positional[count++] = a;
    } else {
      usage(stderr);
      return fwtool::kExitUsage;
    }
  }
  if (count != 2) {
    usage(stderr);
    return fwtool::kExitUsage;
  }
  if (!port_is_valid(positional[0])) {
    std::fprintf(stderr, "%s: PORT is a device path such as /dev/modem2\n",
                 kTool);
    return fwtool::kExitUsage;
  }
  const size_t length = std::strlen(positional[1]);
  if (length == 0 || length > kMaxCommand) {
    std::fprintf(stderr, "%s: COMMAND takes 1 to %zu characters\n", kTool,
                 kMaxCommand);
    return fwtool::kExitUsage;
  }
  char command[kMaxCommand + 2];
  std::memcpy(command, positional[1], length + 1);
  if (command[length - 1] != '\r') {
    command[length] = '\r';
    command[length + 1] = '\0';
  }
  if (fwtool::take_root(kTool) == nullptr) return fwtool::kExitUsage;
  openlog(kTool, LOG_PID, LOG_USER);

  if (background) {
    // The caller goes on at once; the exchange runs in the background.
    std::fflush(nullptr);
    int ready = -1, told = -1;
    if (fwtool::detach(&ready, &told) == fwtool::Side::kCaller) {
      if (told == 1) return kExitOk;
      std::fprintf(stderr, "%s: cannot go to the background\n", kTool);
      return kExitFailed;
    }
    fwtool::service_ready(ready, 1);
  }
  const int result =
      exchange(positional[0], command, seconds, micro, background);
  closelog();
  if (background) ::_exit(result);
  return result;
}
