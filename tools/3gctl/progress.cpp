#include "progress.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ctl {
namespace {

constexpr std::string_view kReady = "check_modem_info";

// The readiness check's stages by the number its log lines give them.
const char *stage_item(int stage) {
  switch (stage) {
    case 3:
      return "the modem's model name";
    case 2:
      return "a signal";
    case 1:
      return "the operator";
    default:
      return nullptr;
  }
}

bool is_number(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int number_of(std::string_view text) {
  char digits[16] = {};
  const size_t n =
      text.size() < sizeof digits - 1 ? text.size() : sizeof digits - 1;
  std::memcpy(digits, text.data(), n);
  return std::atoi(digits);
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::string_view(text.data(), prefix.size()) == prefix;
}

// "check_modem_info[2,5]" (a try: stage, tries left) and the answer lines
// after it: "check_modem_info[E1550]" (the model name), "[54]" (the
// signal), "[voda UK]2" (the operator and its service type).
bool readiness_meaning(std::string_view rest, LogContext &context,
                       Text<192> &out) {
  const size_t close = rest.rfind(']');
  if (rest.empty() || rest.front() != '[' || close == std::string_view::npos)
    return false;
  const std::string_view inner(rest.data() + 1, close - 1);
  const std::string_view tail(rest.data() + close + 1, rest.size() - close - 1);
  const size_t comma = inner.find(',');
  if (tail.empty() && comma != std::string_view::npos &&
      is_number(std::string_view(inner.data(), comma)) &&
      is_number(std::string_view(inner.data() + comma + 1,
                                 inner.size() - comma - 1))) {
    const int stage = number_of(inner);
    const char *item = stage_item(stage);
    if (item == nullptr) return false;
    context.stage = stage;
    const int left = number_of(
        std::string_view(inner.data() + comma + 1, inner.size() - comma - 1));
    out.add("asking for ")
        .add(item)
        .add_format(" (%d %s left)", left, left == 1 ? "try" : "tries");
    return true;
  }
  if (is_number(tail)) {
    if (inner.empty()) {
      out.add("no operator yet");
      return true;
    }
    const char *type =
        tooling::meaning_of(tooling::table_of(tooling::kServiceTypes),
                            number_of(tail));
    out.add("operator: ").add(inner);
    if (type != nullptr) out.add(" (").add(type).add(")");
    return true;
  }
  if (!tail.empty()) return false;
  if (context.stage == 2) {
    if (is_number(inner) && number_of(inner) <= 0)
      out.add("no signal yet");
    else
      out.add("signal: ").add(inner).add("%");
    return true;
  }
  if (context.stage == 3) {
    if (inner.empty())
      out.add("no model name yet");
    else
      out.add("model name: ").add(inner);
    return true;
  }
  return false;
}

// "can not get signal_strength and network_name!!": what did not come.
bool missing_items(std::string_view rest, Text<192> &out) {
  struct Word {
    std::string_view log;
    const char *shown;
  };
  constexpr Word kWords[] = {{"model_name", "the model name"},
                             {"signal_strength", "a signal"},
                             {"network_name", "the operator"}};
  out.add("the readiness check ended without ");
  bool first = true;
  for (const Word &w : kWords) {
    if (rest.find(w.log) == std::string_view::npos) continue;
    if (!first) out.add(" and ");
    out.add(w.shown);
    first = false;
  }
  return !first;
}

// Lines of the open that are the same text every time.
struct FixedLine {
  std::string_view text;
  bool prefix;  // the line starts with text (a figure or detail follows)
  const char *meaning;
};

constexpr FixedLine kFixedLines[] = {
    {"check_modem_info", false,
     "readiness check: waiting for the modem's model name, a signal and the "
     "operator"},
    {"RETRY get card info!!", false,
     "no model name yet: asking again in a second"},
    {"RETRY get signal_strength!!", false,
     "no signal yet: asking again in a second"},
    {"RETRY get network name!!", false,
     "no operator yet: asking again in a second"},
    {"get all modem info!!", false,
     "the modem is ready: its model name, a signal and the operator came"},
    {"init......end[0]", false, "the open is done: the modem is handed over"},
    {"init......end[-1]", false,
     "the open is done: it refused the modem (see result and outcome)"},
    {"wait for init........", false,
     "a slow starter: waiting for its first signal"},
    {"READY NOW!! signal=", true, "the first signal came"},
    {"vid=0x", true, "the modem's USB ID (vendor, product)"},
    {"THIS IS EVDO MODEM CARD!!", false,
     "the modem is not in packet data mode: it is sent its data mode command"},
    {"This device is locked", true, "the operator lock refused the SIM"},
    {"Try default PIN Code", false,
     "entering the market's default PIN (KEY_DEFAULT_PIN)"},
    {"Check PIN Success", false, "the SIM took the PIN"},
    {"Check PIN Failed", true,
     "the SIM refused the PIN: set the right KEY_PIN_CODE"},
    {"#2159", false,
     "unloading the USB serial drivers for the PIN entry over the diagnostic "
     "port"},
    {"Not any operator is connected", true,
     "no operator selected: the radio is switched off and on"},
    {"get_sim_status()", false, "asking the SIM's state"},
    {"Get COPS failed [", true, "no usable operator answer"},
};

}  // namespace

bool log_meaning(std::string_view line, LogContext &context, Text<192> &out) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  for (const FixedLine &f : kFixedLines) {
    if (f.prefix ? !starts_with(line, f.text) : line != f.text) continue;
    if (f.text == kReady) context.stage = 0;
    out.add(f.meaning);
    return true;
  }
  // "lib_3g.c: open_3g_connection() SIM not inserted!! Please check ..."
  if (line.find("SIM not inserted!!") != std::string_view::npos) {
    out.add("no SIM: the open goes on without one");
    return true;
  }
  // "lib_3g.c 6344 ---- Check PIN Failed,please input the right PIN code."
  if (line.find("---- Check PIN Failed") != std::string_view::npos) {
    out.add("the SIM refused the PIN: set the right KEY_PIN_CODE");
    return true;
  }
  if (starts_with(line, "can not get "))
    return missing_items(std::string_view(line.data() + 12, line.size() - 12),
                         out);
  if (starts_with(line, kReady))
    return readiness_meaning(std::string_view(line.data() + kReady.size(),
                                              line.size() - kReady.size()),
                             context, out);
  return false;
}

namespace {

// A line as the C library's LOG_PERROR writes it: "3gctl: MESSAGE" (musl
// and glibc alike put the program's name before it).
std::string_view message_of(std::string_view line) {
  constexpr std::string_view kName = "3gctl: ";
  if (starts_with(line, kName)) line.remove_prefix(kName.size());
  return line;
}

void write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Copies one line to the terminal, its meaning under it.
void show_line(int out, std::string_view line, LogContext &context) {
  write_all(out, line.data(), line.size());
  write_all(out, "\n", 1);
  Text<192> meaning;
  if (!log_meaning(message_of(line), context, meaning)) return;
  Text<200> shown;
  shown.add("       ").add(meaning.view()).add("\n");
  write_all(out, shown.c_str(), shown.view().size());
}

// The reader: lines from `from` to `out` until the stop pipe closes (then
// what is left is drained) or every writer is gone. A line longer than the
// buffer is shown in pieces.
[[noreturn]] void read_lines(int from, int stop, int out) {
  signal(SIGINT, SIG_IGN);
  signal(SIGQUIT, SIG_IGN);
  LogContext context;
  char buffer[1024];
  size_t used = 0;
  bool draining = false;
  for (;;) {
    if (!draining) {
      pollfd p[2] = {{from, POLLIN, 0}, {stop, POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if ((p[0].revents & (POLLIN | POLLHUP)) == 0) {
        // Only the stop: what the writers left in the pipe is read
        // without waiting.
        draining = true;
        fcntl(from, F_SETFL, fcntl(from, F_GETFL) | O_NONBLOCK);
      }
    }
    const ssize_t n = read(from, buffer + used, sizeof buffer - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && !draining) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
    size_t start = 0;
    for (size_t i = 0; i < used; ++i) {
      if (buffer[i] != '\n') continue;
      show_line(out, std::string_view(buffer + start, i - start), context);
      start = i + 1;
    }
    if (start == 0 && used == sizeof buffer) {
      write_all(out, buffer, used);
      used = 0;
      continue;
    }
    std::memmove(buffer, buffer + start, used - start);
    used -= start;
  }
  if (used > 0) show_line(out, std::string_view(buffer, used), context);
  _exit(0);
}

}  // namespace

void Progress::start() {
  int lines[2];
  int stop[2];
  if (pipe2(lines, O_CLOEXEC) != 0) return;
  if (pipe2(stop, O_CLOEXEC) != 0) {
    close(lines[0]);
    close(lines[1]);
    return;
  }
  std::fflush(stderr);
  saved_stderr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  reader_ = saved_stderr_ < 0 ? -1 : fork();
  if (reader_ == 0) {
    close(lines[1]);
    close(stop[1]);
    read_lines(lines[0], stop[0], saved_stderr_);
  }
  close(lines[0]);
  close(stop[0]);
  if (reader_ < 0) {
    close(lines[1]);
    close(stop[1]);
    if (saved_stderr_ >= 0) close(saved_stderr_);
    saved_stderr_ = -1;
    openlog(nullptr, LOG_PERROR, LOG_USER);
    return;
  }
  dup2(lines[1], STDERR_FILENO);
  close(lines[1]);
  stop_ = stop[1];
  // The library's log lines go to standard error as they go to the log.
  openlog(nullptr, LOG_PERROR, LOG_USER);
}

void Progress::finish() {
  if (reader_ <= 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  // Standard output became standard error for the verb's run (the
  // firmware's commands print there): both go back to the terminal.
  dup2(saved_stderr_, STDERR_FILENO);
  dup2(saved_stderr_, STDOUT_FILENO);
  close(saved_stderr_);
  close(stop_);
  while (waitpid(reader_, nullptr, 0) < 0 && errno == EINTR) {
  }
  reader_ = -1;
  saved_stderr_ = -1;
  stop_ = -1;
}

}  // namespace ctl
