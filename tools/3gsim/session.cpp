#include "session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "pty.h"

namespace sim3g {
namespace {

// Set in the handler and polled by run()'s loops; volatile makes each poll read it afresh.
volatile sig_atomic_t g_stop = 0;

void on_stop(int) { g_stop = 1; }

struct SpeedName {
  speed_t speed;
  int baud;
};

constexpr SpeedName kSpeeds[] = {
    {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
    {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
    {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

// Processes whose parent is this one: with 3gsim a child subreaper, the
// orphans of the command (a tool started with '&') end up here too.
std::vector<pid_t> own_children() {
  std::vector<pid_t> out;
  DIR *d = opendir("/proc");
  if (!d) return out;
  const pid_t self = getpid();
  while (dirent *e = readdir(d)) {
    char *end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text;
    std::getline(stat, text);
    // The program name in parentheses may itself hold spaces or ')', so the fields are read after
    // the last one: "12 (a) b) S 7" gives state S and parent 7.
    const size_t paren = text.rfind(')');
    // A process that ended since the directory was read leaves no text to parse.
    if (paren == std::string::npos) continue;
    std::istringstream rest(text.substr(paren + 1));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == self) out.push_back(static_cast<pid_t>(pid));
  }
  closedir(d);
  return out;
}

// What waits to go either way in a call: a full buffer stops the reading
// from the side that fills it, as a modem's flow control would.
constexpr size_t kCallBuffer = 65536;
// A control line longer than this is not a fault line.
constexpr size_t kLongestControlLine = 1024;

std::string upper(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Text from outside (the control FIFO, a program's log) shown on one
// transcript line.
std::string printable(const std::string &text, size_t most = 200) {
  std::string out;
  for (char c : text.substr(0, most)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  return out;
}

std::string how_ended(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "ended";
}

// The last lines (at most 4) a program wrote to its log after `from`,
// joined by " | ".
std::string last_log_lines(const std::string &path, long from) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  in.seekg(0, std::ios::end);
  const long size = static_cast<long>(in.tellg());
  if (size <= from) return "";
  const long start = std::max(from, size - 2048);
  in.seekg(start);
  std::string text(static_cast<size_t>(size - start), '\0');
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) {
    for (char &c : line)
      if (c == '\t' || c == '\r') c = ' ';
    line.erase(0, line.find_first_not_of(' '));
    if (!line.empty()) lines.push_back(line);
  }
  std::string out;
  for (size_t i = lines.size() > 4 ? lines.size() - 4 : 0; i < lines.size();
       ++i)
    out += (out.empty() ? "" : " | ") + lines[i];
  return printable(out, 400);
}

long file_size(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// "ttyUSB0" -> "ttyUSB3" for a shift of 3; a name without a number stays.
std::string shifted(const std::string &name, int by) {
  size_t digits = name.size();
  while (digits > 0 &&
         std::isdigit(static_cast<unsigned char>(name[digits - 1])))
    --digits;
  if (digits == name.size()) return name;
  return name.substr(0, digits) +
         std::to_string(std::atoi(name.c_str() + digits) + by);
}

// Waits for a child for at most `seconds`; ends it when it takes longer.
// Returns its status, or -1.
int wait_child(pid_t pid, int seconds) {
  int status = -1;
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p = {pidfd, POLLIN, 0};
    if (::poll(&p, 1, seconds * 1000) == 0) ::kill(pid, SIGKILL);
    ::close(pidfd);
  }
  if (waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// Takes the status of whichever child has ended, so run() calls it only once it has the command's
// own status. Children still running make waitpid() return 0, and none at all -1; both end the
// loop.
void reap_all() {
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

}  // namespace

bool stop_requested() { return g_stop != 0; }

void install_stop_handlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
  // With the signal ignored, a write to a pipe nobody reads fails with an error instead of ending
  // the process.
  signal(SIGPIPE, SIG_IGN);
}

Session::Session(const ModemProfile &modem_profile, Sandbox &sandbox)
    : modem_profile_(modem_profile), sandbox_(sandbox), modem_(modem_profile) {}

Session::~Session() {
  close_control();
  if (log_fd_ >= 0) ::close(log_fd_);
  for (auto &l : lines_) {
    if (l->network_fd >= 0) ::close(l->network_fd);
    if (l->network > 0) ::kill(-l->network, SIGKILL);
    if (l->master >= 0) ::close(l->master);
    if (l->slave >= 0) ::close(l->slave);
  }
}

// read_tools() subtracts start_ from the times in the tools' log, so this clock and theirs must
// count from the same epoch.
double Session::now() const {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

void Session::note(const std::string &where, char kind,
                   const std::string &text) {
  events_.push_back({now() - start_, where, kind, text});
}

// A pseudo-terminal for the line's port, set as a quiet raw line.
bool Session::open_line(Line &line, std::string &error) {
  PtyPair pty;
  if (!open_pty_pair(pty, error)) return false;
  line.master = pty.master;
  line.slave = pty.slave;
  // A quiet raw line until the library sets its own mode; the library
  // puts these settings back after every exchange.
  termios t;
  tcgetattr(line.slave, &t);
  t.c_cflag |= CLOCAL | CREAD;
  tcsetattr(line.slave, TCSANOW, &t);
  fcntl(line.master, F_SETFL, fcntl(line.master, F_GETFL) | O_NONBLOCK);
  pty_names_[line.port->name] = pty.slave_path;
  return true;
}

bool Session::open_ports(std::string &error) {
  for (const Port &port : modem_profile_.ports) {
    auto line = std::make_unique<Line>();
    line->port = &port;
    line->name = port.name;
    if (!open_line(*line, error)) return false;
    if (!port.replay.empty()) {
      line->replaying = true;
      line->script = port.script;
    }
    lines_.push_back(std::move(line));
  }
  return true;
}

void Session::inject(const std::string &port_name, const std::string &bytes) {
  for (auto &l : lines_)
    if (l->port->name == port_name && l->master >= 0) {
      // Queued like any reply, so the bytes cannot land inside one that is only partly written.
      l->output.push_back({now(), bytes});
      flush_output(*l);
    }
}

void Session::unplug() {
  for (auto &l : lines_) end_call(*l, "the stick is gone", false, false);
  unplug_armed_ = false;
  unplug_due_ = 0;
  unplugged_ = true;
  // The device nodes go first, so that a program woken by the hang-up
  // already finds them gone.
  for (auto &l : lines_) ::unlink(sandbox_.at(l->device()).c_str());
  for (auto &l : lines_) {
    if (l->master >= 0) ::close(l->master);
    if (l->slave >= 0) ::close(l->slave);
    l->master = l->slave = -1;
    l->input.clear();
    l->output.clear();
    l->hangup_due = 0;
    note(l->device(), '!', "unplugged");
  }
}

bool Session::replug(std::string &error) {
  if (!unplugged_) return true;
  for (auto &l : lines_) {
    if (!open_line(*l, error)) return false;
    const std::string node = sandbox_.at(l->device());
    ::unlink(node.c_str());
    if (::symlink(pty_names_[l->port->name].c_str(), node.c_str()) != 0) {
      error = "cannot link " + node + ": " + std::strerror(errno);
      return false;
    }
    note(l->device(), '!', "plugged back");
  }
  unplugged_ = false;
  return true;
}

// Both ends of a terminal share its settings, so the slave held here shows the speed the program
// has set through its own descriptor. An unplugged line, or a speed outside the table, gives 0.
int Session::baud(const Line &line) const {
  termios t;
  if (tcgetattr(line.slave, &t) != 0) return 0;
  const speed_t s = cfgetospeed(&t);
  for (const SpeedName &n : kSpeeds)
    if (n.speed == s) return n.baud;
  return 0;
}

void Session::answer(Line &line, const std::string &command) {
  const std::string dev = line.device();
  note(dev, '>', command);
  const size_t asked = events_.size() - 1;
  const std::string cmd = upper(command);
  if (cmd.rfind("AT+CREG=", 0) == 0 && cmd.size() == 9 &&
      std::isdigit(static_cast<unsigned char>(cmd[8])))
    creg_mode_ = cmd[8] - '0';
  if (fault_answer(line, cmd)) return;
  const Answer a = modem_.command(*line.port, command, baud(line));
  events_[asked].line = a.rule_line;
  events_[asked].by_default = a.by_default;
  if (!a.note.empty())
    note(dev, a.silent ? '!' : '~', a.silent ? a.note : "state " + a.note);
  if (a.silent) return;
  line.output.push_back(
      {now() + a.delay_ms / 1000.0, a.bytes, a.rule_line, a.by_default});
  if (a.connect && !modem_profile_.network.empty()) start_call(line);
}

void Session::feed(Line &line, const std::string &bytes) {
  for (char c : bytes) {
    if (c == '\0') continue;  // the NUL after an SMS's Ctrl-Z
    line.input += c;
  }
  // A program that never ends its command line gets no answer, and the
  // line does not grow without bound.
  constexpr size_t kLongestCommand = 65536;
  if (line.input.size() > kLongestCommand) {
    note(line.device(), '!', "a command line without an end: dropped");
    line.input.clear();
    return;
  }
  if (line.replaying) {
    replay_advance(line);
    return;
  }
  // Commands end in "\r"; an SMS body ends in Ctrl-Z.
  for (;;) {
    const size_t end = line.input.find_first_of("\r\x1a");
    if (end == std::string::npos) break;
    std::string command = line.input.substr(0, end);
    const bool body = line.input[end] == '\x1a';
    line.input.erase(0, end + 1);
    command.erase(0, command.find_first_not_of('\n'));
    if (command.empty() && !body) continue;
    answer(line, body ? command + "\x1a" : command);
    flush_output(line);
    if (line.call) {
      // What follows the dial is the call's first bytes.
      line.to_network += line.input;
      line.input.clear();
      break;
    }
  }
}

void Session::replay_advance(Line &line) {
  const std::string dev = line.device();
  while (!line.out_of_sync && line.next < line.script.size()) {
    const ScriptOp &op = line.script[line.next];
    if (op.op == 'f') {
      line.fuzz = op.value;
      ++line.next;
      continue;
    }
    if (op.op == 'r') {
      // The recorded pause since the operation before.
      line.last = std::max(line.last, now()) + op.value / 1000.0;
      line.output.push_back({line.last, op.data});
      ++line.next;
      continue;
    }
    if (line.input.size() < op.data.size()) {
      if (line.fuzz == 0 &&
          op.data.compare(0, line.input.size(), line.input) != 0)
        break;  // already off the recording
      return;
    }
    const std::string written = line.input.substr(0, op.data.size());
    if (!script_write_matches(op.data, written, line.fuzz)) break;
    std::string shown = written;
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n'))
      shown.pop_back();
    note(dev, '>', shown);
    line.input.erase(0, op.data.size());
    line.last = now();
    ++line.next;
  }
  if (line.input.empty()) return;
  if (line.next >= line.script.size()) {
    note(dev, '!', "after the end of the recording: " + line.input);
  } else if (!line.out_of_sync) {
    line.out_of_sync = true;
    note(dev, '!',
         "out of step with the recording: expected " +
             script_encode(line.script[line.next].data) + ", got " +
             script_encode(line.input));
  }
  line.input.clear();
}

void Session::flush_output(Line &line) {
  const double t = now();
  while (line.master >= 0 && !line.output.empty() &&
         line.output.front().due <= t) {
    Pending &p = line.output.front();
    // Pulled out in the middle of the reply: the first half reaches the
    // port, the rest never does.
    if (unplug_due_ > 0) return;
    const size_t size =
        unplug_armed_ ? (p.bytes.size() + 1) / 2 : p.bytes.size();
    const ssize_t w = ::write(line.master, p.bytes.data(), size);
    if (w < 0) {
      if (errno == EAGAIN || errno == EINTR) return;
      line.output.pop_front();
      continue;
    }
    note(line.device(), '<', p.bytes.substr(0, static_cast<size_t>(w)));
    events_.back().line = p.line;
    events_.back().by_default = p.by_default;
    p.bytes.erase(0, static_cast<size_t>(w));
    if (unplug_armed_) {
      // The hang-up throws away what the port has not read yet: the pull
      // comes a moment after the half reply, once the reader has it.
      unplug_due_ = now() + 0.05;
      return;
    }
    if (!p.bytes.empty()) return;
    line.output.pop_front();
  }
}

void Session::read_tools() {
  std::ifstream in(sandbox_.tools_log(), std::ios::binary);
  if (!in) return;
  in.seekg(tools_read_);
  std::string chunk((std::istreambuf_iterator<char>(in)),
                    std::istreambuf_iterator<char>());
  tools_read_ += static_cast<long>(chunk.size());
  tools_partial_ += chunk;
  for (;;) {
    const size_t end = tools_partial_.find('\n');
    if (end == std::string::npos) break;
    const std::string line = tools_partial_.substr(0, end);
    tools_partial_.erase(0, end + 1);
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    char *stop = nullptr;
    const double at = std::strtod(line.c_str(), &stop);
    std::string call = line.substr(space + 1);
    while (!call.empty() && call.back() == ' ') call.pop_back();
    events_.push_back({stop == line.c_str() ? now() - start_ : at - start_,
                       "tool", '$', call});
    const std::string changes = modem_.tool_ran(call);
    if (!changes.empty()) note("tool", '~', "state " + changes);
  }
}

std::vector<std::string> Session::tool_lines() const {
  std::vector<std::string> out;
  for (const Event &e : events_)
    if (e.kind == '$') out.push_back(e.text);
  return out;
}

void Session::pump() {
  // A fault due now is on before the next command is answered.
  play_faults();
  double wait = 0.05;
  const double t = now();
  for (auto &l : lines_) {
    if (!l->output.empty())
      wait = std::min(wait, std::max(0.0, l->output.front().due - t));
    if (l->hangup_due > 0)
      wait = std::min(wait, std::max(0.0, l->hangup_due - t));
  }
  // Each line's pseudo-terminal, then the network side of each call, then
  // the control FIFO.
  std::vector<pollfd> fds;
  for (auto &l : lines_) {
    short events = 0;
    if (!l->call || l->to_network.size() < kCallBuffer) events |= POLLIN;
    if (l->call && !l->to_router.empty() && l->output.empty())
      events |= POLLOUT;
    fds.push_back({l->master, events, 0});
  }
  for (auto &l : lines_) {
    short events = 0;
    if (l->to_router.size() < kCallBuffer) events |= POLLIN;
    if (!l->to_network.empty()) events |= POLLOUT;
    fds.push_back({l->call ? l->network_fd : -1, events, 0});
  }
  fds.push_back({log_fd_, POLLIN, 0});
  fds.push_back({control_fd_, POLLIN, 0});
  ::poll(fds.data(), fds.size(), static_cast<int>(wait * 1000) + 1);
  if (fds[fds.size() - 2].revents & POLLIN) read_log();
  const size_t n = lines_.size();
  for (size_t i = 0; i < n; ++i) {
    Line &l = *lines_[i];
    if (l.call) {
      relay(l, fds[i].revents, fds[n + i].revents);
      continue;
    }
    if (!(fds[i].revents & POLLIN) || l.master < 0) continue;
    char buffer[4096];
    const ssize_t r = ::read(l.master, buffer, sizeof buffer);
    if (r > 0) feed(l, std::string(buffer, static_cast<size_t>(r)));
  }
  if (fds.back().revents & POLLIN) read_control();
  for (auto &l : lines_) flush_output(*l);
  check_calls();
  watch_usb_driver();
  play_faults();
  reap_networks(false);
  read_tools();
  if (unplug_due_ > 0 && now() >= unplug_due_) unplug();
  if (tick_) tick_(now() - start_);
}

// ---- data mode ----

bool Session::in_call(const std::string &port_name) const {
  for (const auto &l : lines_)
    if (l->port->name == port_name) return l->call;
  return false;
}

std::string Session::device_of(const std::string &port_name) const {
  for (const auto &l : lines_)
    if (l->port->name == port_name) return l->device();
  return "";
}

// The call begins: the network side runs with the call's stream as its
// stdin and stdout, its stderr going to ROOT/3gsim/network.log.
void Session::start_call(Line &line) {
  const std::string dev = line.device();
  std::vector<std::string> command = modem_profile_.network;
  for (std::string &word : command)
    if (word.rfind("./", 0) == 0) word = modem_profile_.dir + word.substr(1);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    note(dev, '!',
         std::string("no call: cannot make its stream: ") +
             std::strerror(errno));
    line.output.push_back({now(), "\r\nNO CARRIER\r\n"});
    return;
  }
  const std::string log = sandbox_.root() + "/3gsim/network.log";
  line.network_log_from = file_size(log);
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGPIPE, SIG_DFL);
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    const int err =
        ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (err >= 0) dup2(err, 2);
    setenv("LIB3G_ROOT", sandbox_.root().c_str(), 1);
    setenv("SIM3G_PORT", dev.c_str(), 1);
    if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
    std::vector<char *> argv;
    for (const std::string &a : command)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "3gsim: cannot run the network side %s: %s\n", argv[0],
                 std::strerror(errno));
    _exit(127);
  }
  ::close(pair[1]);
  if (pid < 0) {
    ::close(pair[0]);
    note(dev, '!',
         std::string("no call: cannot start the network side: ") +
             std::strerror(errno));
    line.output.push_back({now(), "\r\nNO CARRIER\r\n"});
    return;
  }
  setpgid(pid, pid);
  fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
  line.call = true;
  line.network = pid;
  line.network_fd = pair[0];
  line.carried_up = line.carried_down = 0;
  std::string shown;
  for (const std::string &w : command) shown += (shown.empty() ? "" : " ") + w;
  note(dev, '~', "data mode: the call goes to " + shown);
}

void Session::end_call(Line &line, const std::string &why, bool no_carrier,
                       bool hang_up) {
  if (!line.call) return;
  line.call = false;
  ++calls_;
  if (line.network_fd >= 0) ::close(line.network_fd);
  line.network_fd = -1;
  std::string ended = why;
  if (line.network > 0) {
    int status = 0;
    if (waitpid(line.network, &status, WNOHANG) == line.network) {
      ended += " (network side: " + how_ended(status) + ")";
    } else {
      ::kill(-line.network, SIGTERM);
      if (ending_networks_.empty()) kill_networks_at_ = now() + 2;
      ending_networks_.push_back(line.network);
    }
  }
  line.network = -1;
  const std::string said =
      last_log_lines(sandbox_.root() + "/3gsim/network.log",
                     line.network_log_from);
  if (!said.empty()) ended += "; the network side's last words: " + said;
  note(line.device(), '~',
       "call ends: " + ended + "; " + std::to_string(line.carried_up) +
           " bytes from the router, " + std::to_string(line.carried_down) +
           " to it");
  line.to_network.clear();
  line.to_router.clear();
  line.input.clear();
  if (no_carrier && line.master >= 0)
    line.output.push_back({now(), "\r\nNO CARRIER\r\n"});
  if (hang_up && line.master >= 0) line.hangup_due = now() + 0.1;
}

void Session::end_calls(const std::string &why, bool no_carrier, bool hang_up) {
  for (auto &l : lines_) end_call(*l, why, no_carrier, hang_up);
}

// Moves the call's bytes: what the router wrote to the network side, what
// the network side wrote to the router once the modem's own answer is out.
void Session::relay(Line &line, short master_events, short network_events) {
  const bool dropped = fault_on(FaultKind::kLcpSilent);
  char buffer[4096];
  if ((master_events & POLLIN) && line.master >= 0) {
    const size_t room =
        std::min(sizeof buffer, kCallBuffer - line.to_network.size());
    const ssize_t r = ::read(line.master, buffer, room);
    if (r > 0 && !dropped)
      line.to_network.append(buffer, static_cast<size_t>(r));
  }
  if (network_events & (POLLIN | POLLHUP | POLLERR)) {
    const size_t room =
        std::min(sizeof buffer, kCallBuffer - line.to_router.size());
    const ssize_t r = ::read(line.network_fd, buffer, room);
    if (r == 0 || (r < 0 && errno != EAGAIN && errno != EINTR)) {
      pass_last_bytes(line);
      end_call(line, "the network side ended the call", true, true);
      return;
    }
    if (r > 0 && !dropped)
      line.to_router.append(buffer, static_cast<size_t>(r));
  }
  if (!line.to_network.empty()) {
    const ssize_t w = ::write(line.network_fd, line.to_network.data(),
                              line.to_network.size());
    if (w > 0) {
      line.to_network.erase(0, static_cast<size_t>(w));
      line.carried_up += w;
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
      end_call(line, "the network side stopped reading", true, true);
      return;
    }
  }
  if (!line.to_router.empty() && line.output.empty() && line.master >= 0) {
    const ssize_t w =
        ::write(line.master, line.to_router.data(), line.to_router.size());
    if (w > 0) {
      line.to_router.erase(0, static_cast<size_t>(w));
      line.carried_down += w;
    }
  }
}

// A network side that ends has said its last: what it wrote before it
// ended (still in the socket, or waiting behind the modem's own answer)
// reaches the router before the modem's "NO CARRIER", as on a real call.
void Session::pass_last_bytes(Line &line) {
  char buffer[4096];
  while (line.network_fd >= 0 && line.to_router.size() < kCallBuffer) {
    const size_t room =
        std::min(sizeof buffer, kCallBuffer - line.to_router.size());
    const ssize_t r = ::read(line.network_fd, buffer, room);
    if (r <= 0) break;
    if (!fault_on(FaultKind::kLcpSilent))
      line.to_router.append(buffer, static_cast<size_t>(r));
  }
  if (line.to_router.empty() || line.master < 0) return;
  line.carried_down += static_cast<long long>(line.to_router.size());
  line.output.push_back({now(), line.to_router});
  line.to_router.clear();
}

// The modem hangs up the line: the router's end sees the hang-up (a read
// gives EIO, as on a real serial port whose carrier drops), and a fresh
// pseudo-terminal stands behind the same device node.
void Session::hang_up_line(Line &line) {
  line.hangup_due = 0;
  // The fresh line stands behind the node before the old one goes, so
  // that a program that opens the port again at the hang-up finds it.
  const int old_master = line.master, old_slave = line.slave;
  line.input.clear();
  line.output.clear();
  std::string error;
  const std::string node = sandbox_.at(line.device());
  const bool fresh = open_line(line, error);
  if (fresh) {
    const std::string next = node + ".new";
    ::unlink(next.c_str());
    if (::symlink(pty_names_[line.port->name].c_str(), next.c_str()) != 0 ||
        ::rename(next.c_str(), node.c_str()) != 0)
      note(line.device(), '!',
           "cannot link " + node + ": " + std::strerror(errno));
  }
  if (old_master >= 0) ::close(old_master);
  if (old_slave >= 0) ::close(old_slave);
  if (!fresh) {
    for (int fd : {line.master, line.slave})
      if (fd >= 0 && fd != old_master && fd != old_slave) ::close(fd);
    line.master = line.slave = -1;
    note(line.device(), '!', "the line stays dead: " + error);
    return;
  }
  note(line.device(), '!',
       "line hung up; a fresh line behind " + line.device());
}

void Session::check_calls() {
  const double t = now();
  for (auto &l : lines_) {
    if (l->hangup_due > 0 && t >= l->hangup_due) hang_up_line(*l);
    if (!l->call) continue;
    // Linux keeps one termios for both ends of a pseudo-terminal: the
    // router's B0 (DTR dropped) reads here too.
    termios tio;
    if (l->slave >= 0 && tcgetattr(l->slave, &tio) == 0 &&
        cfgetospeed(&tio) == B0) {
      end_call(*l, "the router dropped DTR (line speed 0)", true, false);
      continue;
    }
    int status = 0;
    if (l->network > 0 && waitpid(l->network, &status, WNOHANG) == l->network) {
      l->network = -1;
      pass_last_bytes(*l);
      end_call(*l, "the network side ended (" + how_ended(status) + ")", true,
               true);
      continue;
    }
    if (fault_on(FaultKind::kHangup))
      end_call(*l, "the network hung up", true, true);
  }
}

// Network sides told to end are reaped; those that take more than 2 s are
// killed. `wait`: until all are gone.
void Session::reap_networks(bool wait) {
  for (int round = 0; !ending_networks_.empty(); ++round) {
    if (now() > kill_networks_at_ || round >= 40)
      for (pid_t p : ending_networks_) ::kill(-p, SIGKILL);
    auto gone = [](pid_t p) {
      const pid_t w = waitpid(p, nullptr, WNOHANG);
      return w == p || (w < 0 && errno == ECHILD);
    };
    ending_networks_.erase(std::remove_if(ending_networks_.begin(),
                                          ending_networks_.end(), gone),
                           ending_networks_.end());
    if (!wait || ending_networks_.empty() || round > 80) break;
    usleep(50000);
  }
}

// ---- faults ----

// The answer a fault gives in place of the profile's; false when the
// command is the profile's to answer.
bool Session::fault_answer(Line &line, const std::string &cmd) {
  const std::string dev = line.device();
  if (fault_on(FaultKind::kAtSilent)) {
    note(dev, '!', "no answer: the AT port is hung (fault at-silent)");
    return true;
  }
  const bool dial = cmd.rfind("ATD", 0) == 0;
  std::string reply;
  const char *by = "";
  if (fault_on(FaultKind::kSimPulled)) {
    by = "sim-pulled";
    if (dial) {
      reply = "NO CARRIER";
    } else if (cmd == "AT+CPIN?" || cmd.rfind("AT+CPIN=", 0) == 0 ||
               cmd.rfind("AT+CPINR", 0) == 0 || cmd == "AT^CPIN?" ||
               cmd == "AT+CIMI" || cmd == "AT+CCID" ||
               cmd.rfind("AT+CLCK", 0) == 0) {
      reply = "+CME ERROR: 10";
    }
  }
  if (reply.empty() && fault_on(FaultKind::kRegLost)) {
    by = "reg-lost";
    if (dial)
      reply = "NO CARRIER";
    else if (cmd == "AT+CREG?")
      reply = "+CREG: " + std::to_string(creg_mode_) + ",0\r\n\r\nOK";
    else if (cmd == "AT+CGREG?")
      reply = "+CGREG: 0,0\r\n\r\nOK";
    else if (cmd == "AT+COPS?")
      reply = "+COPS: 0\r\n\r\nOK";
  }
  if (reply.empty() && dial && fault_on(FaultKind::kDialRefused)) {
    by = "dial-refused";
    reply = faults_[FaultKind::kDialRefused].spec.reply;
  }
  if (reply.empty()) return false;
  const auto echo = modem_.state().find("echo");
  const bool echoes = echo != modem_.state().end() && echo->second == "1";
  note(dev, '~', std::string("answered by the fault ") + by);
  line.output.push_back(
      {now(), (echoes ? cmd + "\r" : "") + "\r\n" + reply + "\r\n"});
  return true;
}

void Session::start_fault(const FaultSpec &fault, const std::string &source) {
  const FaultKind kind = fault.kind;
  std::string text = std::string("fault ") + fault_name(kind);
  if (!fault.reply.empty()) text += " " + fault.reply;
  text += " starts";
  if (fault.lasts > 0) {
    char b[32];
    std::snprintf(b, sizeof b, " for %g s", fault.lasts);
    text += b;
  }
  if (!source.empty()) text += " (" + source + ")";
  note("3gsim", '!', text);
  ActiveFault active{fault, now(), fault.lasts > 0 ? now() + fault.lasts : 0};
  switch (kind) {
    case FaultKind::kHangup:
      end_calls("the network hung up", true, true);
      // Without a duration it hangs up the calls of the moment; with one,
      // also every call made while it lasts.
      if (fault.lasts > 0) faults_[kind] = active;
      return;
    case FaultKind::kRegLost:
      faults_[kind] = active;
      end_calls("registration lost", true, true);
      for (auto &l : lines_)
        if (!l->call && !l->replaying)
          inject(l->port->name, "\r\n+CREG: 2\r\n");
      creg_zero_due_ = now() + 1;
      return;
    case FaultKind::kSimPulled:
      faults_[kind] = active;
      end_calls("the SIM is gone", true, true);
      return;
    case FaultKind::kUnplug:
      faults_[kind] = active;
      // As the kernel does: the USB device leaves sysfs with its ttys,
      // before udev's remove events run.
      set_usb_device(false);
      pull_stick();
      return;
    case FaultKind::kLcpSilent:
    case FaultKind::kDialRefused:
    case FaultKind::kAtSilent:
      faults_[kind] = active;
      return;
  }
}

bool Session::clear_fault(FaultKind kind, const std::string &source) {
  auto it = faults_.find(kind);
  if (it == faults_.end()) return false;
  char b[64];
  std::snprintf(b, sizeof b, " clears after %.1f s", now() - it->second.since);
  note("3gsim", '!',
       std::string("fault ") + fault_name(kind) + b +
           (source.empty() ? "" : " (" + source + ")"));
  faults_.erase(it);
  if (kind == FaultKind::kRegLost) {
    creg_zero_due_ = 0;
    for (auto &l : lines_)
      if (!l->call && !l->replaying) inject(l->port->name, "\r\n+CREG: 1\r\n");
  }
  if (kind == FaultKind::kUnplug) {
    set_usb_device(true);
    // A stick pulled while its driver was unbound comes back bound.
    usb_unbound_ = false;
    plug_stick(true);
  }
  return true;
}

void Session::play_faults() {
  if (start_ == 0) return;
  const double t = now() - start_;
  while (planned_next_ < modem_profile_.faults.size() &&
         modem_profile_.faults[planned_next_].at <= t) {
    const PlannedFault &f = modem_profile_.faults[planned_next_++];
    start_fault(f.spec, "profile line " + std::to_string(f.line));
  }
  std::vector<FaultKind> over;
  for (const auto &[kind, f] : faults_)
    if (f.until > 0 && now() >= f.until) over.push_back(kind);
  for (FaultKind k : over) clear_fault(k, "its time is up");
  if (creg_zero_due_ > 0 && now() >= creg_zero_due_) {
    creg_zero_due_ = 0;
    for (auto &l : lines_)
      if (!l->call && !l->replaying) inject(l->port->name, "\r\n+CREG: 0\r\n");
  }
}

// The stick goes: its calls end, its ports vanish, and udev (when 3gsim
// plays it) runs lib3g-hotplug for each interface, the last one first.
void Session::pull_stick() {
  if (unplugged_) return;
  unplug();
  if (modem_profile_.udev)
    for (auto l = lines_.rbegin(); l != lines_.rend(); ++l)
      run_hotplug("remove", **l);
}

// The stick is back: fresh ports, after an unplug under other numbers (the
// kernel gives the next free ones while the old are still held open).
bool Session::plug_stick(bool renumber) {
  if (!unplugged_) return true;
  if (renumber) {
    ++generation_;
    const int by = generation_ % 2 ? static_cast<int>(lines_.size()) : 0;
    for (auto &l : lines_) {
      ::unlink(sandbox_.at("/var/dev/" + l->name).c_str());
      l->name = shifted(l->port->name, by);
      const std::string via = sandbox_.at("/var/dev/" + l->name);
      ::unlink(via.c_str());
      if (::symlink(("../../dev/" + l->name).c_str(), via.c_str()) != 0)
        note(l->device(), '!',
             "cannot link " + via + ": " + std::strerror(errno));
    }
  }
  std::string error;
  if (!replug(error)) {
    note("3gsim", '!', "the stick cannot come back: " + error);
    return false;
  }
  if (modem_profile_.udev)
    for (auto &l : lines_) run_hotplug("add", *l);
  return true;
}

// udev's run of lib3g-hotplug for one interface, with the variables its
// rule gives (ACTION, DEVNAME, ID_VENDOR_ID, ID_MODEL_ID,
// ID_USB_INTERFACE_NUM); the interfaces are the ports in profile order.
void Session::run_hotplug(const char *action, const Line &line) {
  const std::string program = sandbox_.bin_dir() + "/" + kHotplugProgram;
  if (::access(program.c_str(), X_OK) != 0) {
    note("udev", '!', "no " + std::string(kHotplugProgram) + " to run");
    return;
  }
  size_t interface = 0;
  while (interface < lines_.size() && lines_[interface].get() != &line)
    ++interface;
  char vendor[8], product[8], number[24];
  std::snprintf(vendor, sizeof vendor, "%04x",
                static_cast<unsigned>(modem_profile_.vendor));
  std::snprintf(product, sizeof product, "%04x",
                static_cast<unsigned>(modem_profile_.product));
  std::snprintf(number, sizeof number, "%02zu", interface);
  const std::string dev = line.device();
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setenv("LIB3G_ROOT", sandbox_.root().c_str(), 1);
    setenv("VARSTORE_DIR", sandbox_.store_dir().c_str(), 1);
    if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
    setenv("ACTION", action, 1);
    setenv("SUBSYSTEM", "tty", 1);
    setenv("DEVNAME", dev.c_str(), 1);
    setenv("ID_VENDOR_ID", vendor, 1);
    setenv("ID_MODEL_ID", product, 1);
    setenv("ID_USB_INTERFACE_NUM", number, 1);
    preload_shim();
    // What udev's runs say goes to a log, as udev keeps it from a terminal.
    const std::string log = sandbox_.root() + "/3gsim/udev.log";
    const int out =
        ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  if (pid < 0) {
    note("udev", '!',
         std::string("cannot run ") + kHotplugProgram + ": " +
             std::strerror(errno));
    return;
  }
  const int status = wait_child(pid, 10);
  if (status != 0)
    note("udev", '!',
         std::string(kHotplugProgram) + " " + action + " " + dev + ": " +
             (status < 0 ? std::string("did not end") : how_ended(status)));
}

void Session::set_usb_device(bool present) {
  if (!modem_profile_.has_usb) return;
  std::string error;
  if (!sandbox_.usb_device(modem_profile_, present, error))
    note("3gsim", '!', error);
}

// The stand-in of the kernel's USB driver files: the bus id ("1-1")
// written to unbind takes the stick away, to bind brings it back, as a
// USB reset does. A hung AT port is reset with it.
void Session::watch_usb_driver() {
  if (!modem_profile_.has_usb) return;
  for (const char *which : {"unbind", "bind"}) {
    const std::string path =
        sandbox_.at(std::string(kUsbDriverDir) + "/" + which);
    if (file_size(path) == 0) continue;
    std::string id;
    {
      std::ifstream in(path);
      std::getline(in, id);
    }
    ::truncate(path.c_str(), 0);
    while (!id.empty() && std::isspace(static_cast<unsigned char>(id.back())))
      id.pop_back();
    if (id != kUsbBusId) {
      note("usb", '!',
           std::string(which) + ": no device '" + printable(id) + "'");
      continue;
    }
    if (which[0] == 'u') {
      if (usb_unbound_ || unplugged_) continue;
      usb_unbound_ = true;
      note("usb", '!', std::string(kUsbBusId) + " unbound: the stick resets");
      pull_stick();
    } else if (usb_unbound_) {
      usb_unbound_ = false;
      note("usb", '!', std::string(kUsbBusId) + " bound: the stick is back");
      clear_fault(FaultKind::kAtSilent, "the stick's USB reset");
      if (!fault_on(FaultKind::kUnplug)) plug_stick(false);
    }
  }
}

// ---- the control FIFO ----

// ---- the sandbox's syslog ----

void Session::open_log() {
  if (syslog_shim_.empty()) return;
  if (::access(syslog_shim_.c_str(), R_OK) != 0) {
    note("syslog", '!', "programs' syslog not captured: no " + syslog_shim_);
    return;
  }
  const std::string path = sandbox_.root() + "/dev/log";
  sockaddr_un at{};
  at.sun_family = AF_UNIX;
  if (path.size() >= sizeof at.sun_path) {
    note("syslog", '!',
         "programs' syslog not captured: " + path +
             " is too long for a socket");
    return;
  }
  std::memcpy(at.sun_path, path.c_str(), path.size() + 1);
  log_fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (log_fd_ < 0 ||
      ::bind(log_fd_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
    note("syslog", '!',
         "programs' syslog not captured: " + path + ": " +
             std::strerror(errno));
    if (log_fd_ >= 0) ::close(log_fd_);
    log_fd_ = -1;
  }
}

// Each datagram "<PRIORITY>IDENT[PID]: MESSAGE" becomes a '%' event.
void Session::read_log() {
  static const char *const kLevels[] = {"emerg",   "alert",  "crit", "err",
                                        "warning", "notice", "info", "debug"};
  for (int i = 0; log_fd_ >= 0 && i < 256; ++i) {
    char buffer[2048];
    const ssize_t r = ::recv(log_fd_, buffer, sizeof buffer, 0);
    if (r <= 0) return;
    std::string line(buffer, static_cast<size_t>(r));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\0'))
      line.pop_back();
    int level = LOG_INFO;
    if (line.size() > 2 && line[0] == '<') {
      const size_t close = line.find('>');
      if (close != std::string::npos && close < 5) {
        level = std::atoi(line.c_str() + 1) & 7;
        line.erase(0, close + 1);
      }
    }
    // "IDENT[PID]: ..." shown as "IDENT: ...".
    const size_t bracket = line.find('[');
    const size_t colon = line.find("]: ");
    if (bracket != std::string::npos && colon != std::string::npos &&
        bracket < colon)
      line.erase(bracket, colon + 1 - bracket);
    note(std::string("syslog.") + kLevels[level], '%', line);
  }
}

void Session::close_log() {
  read_log();
  if (log_fd_ < 0) return;
  ::close(log_fd_);
  log_fd_ = -1;
  ::unlink((sandbox_.root() + "/dev/log").c_str());
}

// In a child about to exec a program of the run.
void Session::preload_shim() const {
  if (log_fd_ < 0) return;
  std::string preload = syslog_shim_;
  if (const char *was = std::getenv("LD_PRELOAD"); was && *was)
    preload += std::string(":") + was;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  // A sanitizer build's runtime would refuse a library loaded before it.
  std::string asan = "verify_asan_link_order=0";
  if (const char *was = std::getenv("ASAN_OPTIONS"); was && *was)
    asan = std::string(was) + ":" + asan;
  setenv("ASAN_OPTIONS", asan.c_str(), 1);
}

void Session::open_control() {
  const std::string path = control_path();
  ::unlink(path.c_str());
  if (::mkfifo(path.c_str(), 0600) != 0) {
    note("control", '!',
         "no control FIFO: " + std::string(std::strerror(errno)));
    return;
  }
  control_fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A writer of 3gsim's own, so that a writer closing is no end of file
  // that wakes the loop on every turn.
  control_keep_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

void Session::close_control() {
  if (control_fd_ >= 0) ::close(control_fd_);
  if (control_keep_ >= 0) ::close(control_keep_);
  if (control_fd_ >= 0) ::unlink(control_path().c_str());
  control_fd_ = control_keep_ = -1;
}

void Session::read_control() {
  char buffer[4096];
  const ssize_t r = ::read(control_fd_, buffer, sizeof buffer);
  if (r <= 0) return;
  control_partial_.append(buffer, static_cast<size_t>(r));
  for (;;) {
    const size_t end = control_partial_.find('\n');
    if (end == std::string::npos) break;
    const std::string line = control_partial_.substr(0, end);
    control_partial_.erase(0, end + 1);
    if (line.size() > kLongestControlLine) {
      note("control", '!',
           "a line of " + std::to_string(line.size()) + " bytes: not a fault");
      continue;
    }
    control_line(line);
  }
  if (control_partial_.size() > kLongestControlLine) {
    note("control", '!', "a line without an end: dropped");
    control_partial_.clear();
  }
}

void Session::control_line(const std::string &text) {
  std::vector<std::string> words = split_words(text);
  if (words.empty()) return;
  const std::string verb = words[0];
  words.erase(words.begin());
  std::string why;
  FaultSpec spec;
  FaultKind kind;
  if (verb == "fault" && parse_fault(words, spec, why)) {
    start_fault(spec, "control");
  } else if (verb == "clear" && words.size() == 1 &&
             fault_kind(words[0], kind)) {
    if (!clear_fault(kind, "control"))
      note("control", '!', "clear " + words[0] + ": the fault is not on");
  } else {
    if (why.empty())
      why =
          "expected fault KIND [REPLY] [for SECONDS] or clear KIND, KIND one "
          "of " +
          fault_names();
    note("control", '!', "'" + printable(text) + "': " + why);
  }
}

void Session::end_leftovers(pid_t group) {
  // Everything the command started is in its process group, and orphans
  // that left the group are children of this subreaper: ask them all to
  // end, then make them.
  // A process whose parent has just ended comes to this one, so the
  // signal goes out again on every round.
  for (int sig : {SIGTERM, SIGKILL}) {
    for (int i = 0; i < 40; ++i) {  // at most 2 s per signal
      ::kill(-group, sig);
      for (pid_t p : own_children()) ::kill(p, sig);
      usleep(i == 0 ? 0 : 50000);
      // Ended children stay listed in /proc until reaped, so this has to come before the check.
      reap_all();
      if (own_children().empty()) return;
    }
  }
  reap_all();
}

// A daemon the command detached ("get_3g_status -d") is orphaned to this
// subreaper; once it ends it is reaped at once, so that the command's
// "while kill -0 $pid" sees it gone instead of a zombie. The command itself
// and the network sides are left to their own waits.
void Session::reap_orphans(pid_t command) {
  for (int i = 0; i < 64;
       ++i) {  // a handful end at a time; the next pump takes the rest
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid == 0)
      return;
    const pid_t pid = info.si_pid;
    bool network = std::find(ending_networks_.begin(), ending_networks_.end(),
                             pid) != ending_networks_.end();
    for (auto &l : lines_) network = network || l->network == pid;
    if (pid == command || network) return;
    waitpid(pid, nullptr, WNOHANG);
  }
}

int Session::run(const std::vector<std::string> &command,
                 const std::string &path, int timeout_seconds,
                 std::string &error) {
  if (command.empty()) {
    error = "no command to run";
    return -1;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  start_ = now();
  path_ = path;
  open_log();
  open_control();
  // The stick is plugged as the router starts: udev's runs come first.
  if (modem_profile_.udev)
    for (auto &l : lines_) run_hotplug("add", *l);
  for (auto &l : lines_)
    if (l->replaying) {
      l->last = start_;
      replay_advance(*l);
    }
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start the command: ") + std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    setpgid(0, 0);
    // Should 3gsim itself be killed, the command does not outlive it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (auto &l : lines_) {
      ::close(l->master);
      ::close(l->slave);
    }
    ::close(control_fd_);
    ::close(control_keep_);
    setenv("LIB3G_ROOT", sandbox_.root().c_str(), 1);
    setenv("VARSTORE_DIR", sandbox_.store_dir().c_str(), 1);
    setenv("PATH", path.c_str(), 1);
    if (output_to_stderr_) dup2(2, 1);
    preload_shim();
    std::vector<char *> argv;
    for (const std::string &a : command)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "3gsim: cannot run %s: %s\n", argv[0],
                 std::strerror(errno));
    _exit(127);
  }
  setpgid(pid, pid);

  int status = 0;
  bool ended = false;
  bool terminated = false;
  double kill_at = 0;
  while (!ended) {
    pump();
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) ended = true;
    if (!ended) reap_orphans(pid);
    const bool too_long =
        timeout_seconds > 0 && now() - start_ > timeout_seconds;
    if (!ended && !terminated && (stop_requested() || too_long)) {
      note("3gsim", '!',
           too_long ? "the command ran too long: ended"
                    : "interrupted: the command is ended");
      ::kill(-pid, SIGTERM);
      terminated = true;
      timed_out_ = too_long && !stop_requested();
      kill_at = now() + 2;
    }
    if (!ended && terminated && now() > kill_at) ::kill(-pid, SIGKILL);
  }
  read_tools();
  // What the command left running in the background (the firmware starts
  // "hotplug unload &" and the like) gets a moment to end by itself, with
  // the modem still answering, before it is ended.
  constexpr double kLeftoverGraceSeconds = 1.0;
  const double grace_end = now() + kLeftoverGraceSeconds;
  while (!terminated && !stop_requested() && now() < grace_end &&
         !own_children().empty()) {
    pump();
    reap_all();
  }
  read_tools();
  end_calls("the run is over", false, false);
  reap_networks(true);
  end_leftovers(pid);
  close_control();
  close_log();
  std::stable_sort(events_.begin(), events_.end(),
                   [](const Event &a, const Event &b) { return a.at < b.at; });
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    signal_ = WTERMSIG(status);
    return 128 + signal_;
  }
  return -1;
}

}  // namespace sim3g
