// 3gctl at PORT COMMAND [--wait SECONDS] [--baud RATE]: one AT exchange.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

// One constant serves both the usage errors in at_verb and the verb's table entry, so the two
// cannot drift apart.
constexpr const char kUsageText[] =
    "at PORT COMMAND [--wait SECONDS] [--baud RATE]";

// Splits a decimal number of seconds into whole seconds and microseconds: "2.5" gives 2 and
// 500000. On false neither output has been touched, so the caller's defaults still stand.
bool parse_wait(const char *text, int &seconds, int &micro) {
  char *end = nullptr;
  const double w = std::strtod(text, &end);
  // strtod also accepts "nan" and "inf". Writing the test as !(w >= 0) rejects a NaN, which w < 0
  // would let through, and the upper bound rejects infinity.
  if (end == text || *end != '\0' || !(w >= 0) || w > 3600) return false;
  seconds = static_cast<int>(w);
  micro = static_cast<int>((w - seconds) * 1e6 + 0.5);
  // Rounding can reach a full second: 0.9999999 gives 1000000 microseconds, which is carried to 1
  // s and 0 so that micro stays below a million.
  if (micro >= 1000000) {
    ++seconds;
    micro -= 1000000;
  }
  return true;
}

// Pairs the rate as typed with the termios constant for it, because a speed_t code need not equal
// the rate's number.
struct Baud {
  unsigned rate;
  speed_t speed;
};

// The error text for --baud in at_verb repeats this list, so a rate added here has to be added
// there too.
constexpr Baud kBauds[] = {
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

// The whole text must be a decimal number found in kBauds; anything else gives null. The result
// points into that constant table, so it stays valid and is not to be freed.
const Baud *parse_baud(const char *text) {
  char *end = nullptr;
  const unsigned long rate = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0') return nullptr;
  for (const Baud &b : kBauds)
    if (b.rate == rate) return &b;
  return nullptr;
}

// An exchange at one line speed, for --baud: the library's serial mode
// (raw 8N1, hardware flow control, read a line at a time), one write, the
// reply until a whole wait passes in silence; the port's settings are put
// back. The shared ports are taken under the lock file as the library takes
// them. Returns the reply's length, or -1 with errno set (EBUSY: the lock
// stayed held by another program).
int exchange_at_speed(const char *port, const char *command, char *reply,
                      size_t capacity, speed_t speed, int seconds, int micro) {
  const bool shared = tooling::is_shared_port(port);
  if (shared) {
    constexpr int kLockTries = 5;
    int tries = 0;
    while (atcmd_lock() != 0) {
      // The fifth failed try returns at once, without another sleep. The port has not been opened
      // and the lock is not held at that point, so there is nothing to undo.
      if (++tries == kLockTries) {
        errno = EBUSY;
        return -1;
      }
      sleep(1);
    }
  }
  const Text<512> path = rooted(port);
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
  // becoming this process's controlling terminal.
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  termios saved;
  if (fd < 0 || tcgetattr(fd, &saved) != 0) {
    // The cause is copied before the cleanup, since close and atcmd_unlock may change errno. A
    // port that opens but has no terminal settings to read is reported as ENOTTY.
    const int error = fd < 0 ? errno : ENOTTY;
    if (fd >= 0) close(fd);
    if (shared) atcmd_unlock();
    errno = error;
    return -1;
  }
  const termios mode = tooling::exchange_mode(speed);
  // Input that arrived before the command is dropped, so that an old report is not read as part of
  // this reply.
  tcflush(fd, TCIFLUSH);
  tcsetattr(fd, TCSANOW, &mode);
  int count = 0;
  const size_t length = std::strlen(command);
  // A partial write counts as a failure: the command has to go out whole in one write.
  if (write(fd, command, length) == static_cast<ssize_t>(length)) {
    // 1 s and 500000 microseconds make 1500 ms; parts below a millisecond are dropped.
    // parse_wait's limit of 3600 s gives at most 3600000 ms, which fits an int.
    const int wait_ms = seconds * 1000 + micro / 1000;
    pollfd p{fd, POLLIN, 0};
    // The wait starts afresh after each read, so it bounds the silence and not the length of the
    // whole exchange. One byte of the buffer is always left unused.
    while (static_cast<size_t>(count) + 1 < capacity &&
           poll(&p, 1, wait_ms) > 0) {
      const ssize_t r = read(fd, reply + count, capacity - 1 - count);
      // End of input or a read error ends the reply but keeps what has already come.
      if (r <= 0) break;
      count += static_cast<int>(r);
    }
  } else {
    count = -1;
  }
  // The undo runs in reverse order: the settings go back while the port is still open, and the
  // lock is released last, so the next holder finds the port as it was. errno is carried across
  // these calls for the caller.
  const int error = errno;
  tcsetattr(fd, TCSANOW, &saved);
  close(fd);
  if (shared) atcmd_unlock();
  errno = error;
  return count;
}

// Why the library's exchange failed: the port, its device, or the store.
int explain_failure(const char *port) {
  // The failed call tells only that it failed, so the causes are probed again in order, each test
  // relying on the one before it having passed. The closing message is for what remains.
  const Text<512> path = rooted(port);
  const char *root = std::getenv("LIB3G_ROOT");
  Text<600> where;
  // The path really used is shown only when LIB3G_ROOT is set and not empty.
  if (root != nullptr && root[0] != '\0')
    where.add(" (").add(path.view()).add(")");
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT) {
      std::fprintf(stderr,
                   "3gctl at: %s%s does not exist; is the modem plugged in? "
                   "Its ports are links such as /dev/modem and /dev/modem2, "
                   "or devices such as /dev/ttyUSB0 (see 3gctl link)\n",
                   port, where.c_str());
      return kFailed;
    }
    std::fprintf(stderr, "3gctl at: cannot reach %s%s: %s\n", port,
                 where.c_str(), std::strerror(error));
    return kFailed;
  }
  // stat follows links, so a link such as /dev/modem is judged by the device it points to.
  if (!S_ISCHR(st.st_mode)) {
    std::fprintf(stderr,
                 "3gctl at: %s%s is not a terminal device: no modem answers "
                 "there\n",
                 port, where.c_str());
    return kFailed;
  }
  // Opened only to learn the error, and closed again without sending anything.
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    std::fprintf(stderr, "3gctl at: cannot open %s%s: %s%s\n", port,
                 where.c_str(), std::strerror(error),
                 error == EACCES ? " (run as root, or join the port's group)"
                                 : "");
    return kFailed;
  }
  close(fd);
  Store store;
  if (!store.ok()) return store_unavailable("at");
  std::fprintf(stderr,
               "3gctl at: the exchange failed on %s%s: the port opened but "
               "the command could not be written\n",
               port, where.c_str());
  return kFailed;
}

// Whether the shared port's lock file (under the root) was made before
// `start` and is still there: its owner held it through the whole call,
// which then waited its tries and sent nothing. A lock another program
// took after the call's own exchange is newer.
bool lock_held_since(const timespec &start) {
  const Text<512> path = rooted("/tmp/atcmd_lock");
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  // Seconds decide first and nanoseconds only break a tie; a file stamped at exactly the start
  // does not count as older. With a start of 101.2 s, stamps of 100.7 and 101.1 are older and
  // 101.3 is not.
  return st.st_ctim.tv_sec < start.tv_sec ||
         (st.st_ctim.tv_sec == start.tv_sec &&
          st.st_ctim.tv_nsec < start.tv_nsec);
}

int report_busy(const char *port) {
  std::fprintf(stderr,
               "3gctl at: %s is busy: another program held /tmp/atcmd_lock "
               "for 5 s; try again\n",
               port);
  return kFailed;
}

// The command as shown in messages, without its "\r".
std::string_view shown_command(const char *command) {
  return without_line_end(command);
}

int at_verb(Args args, const Options &options) {
  const char *positional[2] = {nullptr, nullptr};
  int found = 0;
  int seconds = 1, micro = 0;
  const Baud *baud = nullptr;
  for (int i = 0; i < args.count; ++i) {
    if (std::strcmp(args[i], "--wait") == 0) {
      // The value is checked to exist before it is read, then skipped by the extra step of i. A
      // repeated option overrides the earlier one.
      if (i + 1 >= args.count || !parse_wait(args[i + 1], seconds, micro))
        return bad_argument("at", "--wait takes seconds (0 to 3600)");
      ++i;
      continue;
    }
    if (std::strcmp(args[i], "--baud") == 0) {
      baud = i + 1 < args.count ? parse_baud(args[i + 1]) : nullptr;
      if (baud == nullptr)
        return bad_argument("at",
                            "--baud takes a line speed: 9600, 19200, 38400, "
                            "57600, 115200, 230400, 460800 or 921600");
      ++i;
      continue;
    }
    // Options may stand before, between or after the two positional arguments; a third positional
    // is a usage error.
    if (found == 2) return usage(kUsageText);
    positional[found++] = args[i];
  }
  if (found != 2) return usage(kUsageText);
  const char *port = positional[0];
  // The port as send_ATcmd takes it: a router path under /dev.
  if (!tooling::is_device_port(port))
    return bad_argument("at",
                        "PORT '%s' is not a device path: give one under /dev, "
                        "such as /dev/modem2 or /dev/ttyUSB2",
                        port);
  const size_t length = std::strlen(positional[1]);
  // The limit does not count a closing "\r" that the user typed: with a limit of 512, 513
  // characters pass only if the last is "\r".
  if (length == 0 || length > tooling::kMaxAtCommand + 1 ||
      (length == tooling::kMaxAtCommand + 1 &&
       positional[1][length - 1] != '\r'))
    return bad_argument("at",
                        "COMMAND takes 1 to %zu characters (it is sent whole, "
                        "in one write); this one has %zu",
                        tooling::kMaxAtCommand, length);
  Text<tooling::kMaxAtCommand + 2> command;
  command.add(positional[1]);
  // Added only when absent, so a "\r" given on the command line is not doubled.
  if (command.empty() || command.view().back() != '\r') command.add("\r");

  // send_AT_command is given no capacity, so the buffer's size has to come from the library's own
  // constant.
  static char reply[LIB3G_REPLY_SIZE];
  // A lock file stamped before this was there before the call.
  timespec start{};
  // The real-time clock is needed because lock_held_since compares this with a file's timestamp,
  // which a monotonic clock could not match.
  clock_gettime(CLOCK_REALTIME, &start);
  const int n =
      baud == nullptr
          ? send_AT_command(port, command.c_str(), reply, seconds, micro)
          : exchange_at_speed(port, command.c_str(), reply, sizeof reply,
                              baud->speed, seconds, micro);
  // errno is consulted only for the --baud path, where exchange_at_speed sets EBUSY for a lock
  // that stayed held.
  if (n < 0 && baud != nullptr && errno == EBUSY) return report_busy(port);
  if (n < 0) return explain_failure(port);
  // The exchange returns 0 also when the shared port's lock stayed held by
  // another program for its 5 tries: nothing was sent. A lock file older
  // than the call says so.
  if (n == 0 && baud == nullptr && tooling::is_shared_port(port) &&
      lock_held_since(start))
    return report_busy(port);
  const std::string_view text(reply, static_cast<size_t>(n));
  static tooling::AtReply parsed;
  parsed = tooling::split_at_reply(text);
  // The JSON report is written for silence and for refusals as well; the messages on standard
  // error and the exit status below follow in either format.
  if (options.json) {
    Report report(options);
    report.text("port", port);
    report.text("command", shown_command(command.c_str()));
    if (baud != nullptr) report.number("baud", baud->rate);
    report.texts("lines", parsed.lines, parsed.count);
    if (parsed.final_code.empty())
      report.missing("result");
    else
      report.text("result", parsed.final_code);
    report.texts("after", parsed.after, parsed.after_count);
    // The order matters: an empty reply has no final code either, so silence is tested first.
    report.text("outcome", n == 0                      ? "no answer"
                           : parsed.error              ? "error"
                           : parsed.final_code.empty() ? "no final result code"
                                                       : "answered");
  } else if (n > 0) {
    tooling::print_at_reply(figures(), text);
  }
  if (n == 0) {
    Text<160> speeds;
    if (baud != nullptr)
      speeds.add_format("at %u baud", baud->rate);
    else
      speeds.add("at the modem's speed and again at 115200 baud");
    std::fprintf(stderr,
                 "3gctl at: no answer from %s within %g s of silence, %s;"
                 " try a longer --wait, another --baud, or another port\n",
                 port, seconds + micro / 1e6, speeds.c_str());
    return kSilent;
  }
  // The code and the command are printed with explicit lengths, since a string_view need not end
  // in a null byte.
  if (parsed.error) {
    const std::string_view code = parsed.final_code;
    const std::string_view shown = shown_command(command.c_str());
    std::fprintf(stderr, "3gctl at: the modem answered %.*s to %.*s\n",
                 static_cast<int>(code.size()), code.data(),
                 static_cast<int>(shown.size()), shown.data());
    return kRefused;
  }
  // Text that came without a final result code also ends here as a success.
  return kOk;
}

}  // namespace

// The help text restates values set in the code, such as the default wait, the command limit and
// the exit statuses, so a change to one of them has to be made here too.
const Verb kAtVerb = {
    "at",
    kUsageText,
    "send one AT command and print the reply",
    "Sends COMMAND (\"\\r\" added) to PORT, a router port such as /dev/modem2\n"
    "or /dev/ttyUSB2, through the library's exchange, and prints the reply's\n"
    "lines as the modem sent them (without CRs and blank lines). --wait is the "
    "silence in seconds that ends the\n"
    "reply (default 1). The library tries the modem family's line speed\n"
    "(57600 baud for most), then 115200 when nothing came; --baud RATE sends\n"
    "once at that speed instead (the shared ports /dev/modem2 and\n"
    "/dev/ttyIPWp8 are taken under /tmp/atcmd_lock as the library takes\n"
    "them). With --json: port, command, baud, lines (the reply's lines before\n"
    "its final result code, blank lines dropped), result (\"OK\", \"ERROR\",\n"
    "\"+CME ERROR: 10\", ...; null when none came), after (the unsolicited\n"
    "reports that came after it, such as \"^BOOT:...\") and outcome.\n"
    "\n"
    "Exit status: 0 the modem answered (OK, or text without a final result\n"
    "code); 1 the exchange failed (no such port, not a terminal, no access,\n"
    "the lock stayed held; the message says which); 2 bad arguments (also a\n"
    "PORT that is not a path under /dev, or a COMMAND longer than 512\n"
    "characters); 3 the\n"
    "modem answered ERROR, +CME ERROR, +CMS ERROR or COMMAND NOT SUPPORT;\n"
    "4 no answer; 5 the store could not be opened.",
    at_verb,
    nullptr};

}  // namespace ctl
