/*
 * Plays the modem's ports on pseudo-terminals while a forked command talks to them. The ports are
 * opened first, then run() turns pump() round after round: bytes read from a master go to feed(),
 * which passes them to the modem model or to the port's recording. Both only queue replies with a
 * due time, and flush_output() writes them when that time comes. Exchanges, tool runs and faults
 * collect in one event list, which run() sorts by time before it returns.
 */
#include "session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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
  for (auto &l : lines_) {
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

void Session::note(const std::string &where, char kind, const std::string &text) {
  events_.push_back({now() - start_, where, kind, text});
}

// A pseudo-terminal for the line's port, set as a quiet raw line.
bool Session::open_line(Line &line, std::string &error) {
  line.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (line.master < 0 || grantpt(line.master) != 0 ||
      unlockpt(line.master) != 0 ||
      ptsname_r(line.master, name, sizeof name) != 0) {
    error = std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  line.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line.slave < 0) {
    error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    return false;
  }
  // A quiet raw line until the library sets its own mode; the library
  // puts these settings back after every exchange.
  termios t;
  tcgetattr(line.slave, &t);
  // Without raw mode the terminal would echo replies back to the master, where feed() would take
  // them for commands.
  cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(line.slave, TCSANOW, &t);
  // When the terminal's buffer is full, the write in flush_output() fails with EAGAIN instead of
  // stalling every port.
  fcntl(line.master, F_SETFL, fcntl(line.master, F_GETFL) | O_NONBLOCK);
  pty_names_[line.port->name] = name;
  return true;
}

bool Session::open_ports(std::string &error) {
  for (const Port &port : modem_profile_.ports) {
    auto line = std::make_unique<Line>();
    // Points into the profile's own list, so the profile must outlive the session and its ports
    // must not move.
    line->port = &port;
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
  unplug_armed_ = false;
  unplug_due_ = 0;
  unplugged_ = true;
  // The device nodes go first, so that a program woken by the hang-up
  // already finds them gone.
  for (auto &l : lines_) ::unlink(sandbox_.at(l->port->device()).c_str());
  for (auto &l : lines_) {
    if (l->master >= 0) ::close(l->master);
    if (l->slave >= 0) ::close(l->slave);
    // With -1 here poll() passes over the line, and inject() and flush_output() leave it alone
    // until replug() opens it again.
    l->master = l->slave = -1;
    l->input.clear();
    l->output.clear();
    note(l->port->device(), '!', "unplugged");
  }
}

bool Session::replug(std::string &error) {
  if (!unplugged_) return true;
  for (auto &l : lines_) {
    // This also puts the new terminal's name in pty_names_, which the link below needs.
    if (!open_line(*l, error)) return false;
    const std::string node = sandbox_.at(l->port->device());
    ::unlink(node.c_str());
    if (::symlink(pty_names_[l->port->name].c_str(), node.c_str()) != 0) {
      error = "cannot link " + node + ": " + std::strerror(errno);
      return false;
    }
    note(l->port->device(), '!', "plugged back");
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
  const std::string dev = line.port->device();
  note(dev, '>', command);
  // The command is noted before the modem is asked, so its event precedes any state change; the
  // rule that answered is filled in afterwards.
  const size_t asked = events_.size() - 1;
  const Answer a = modem_.command(*line.port, command, baud(line));
  events_[asked].line = a.rule_line;
  events_[asked].by_default = a.by_default;
  if (!a.note.empty()) note(dev, a.silent ? '!' : '~', a.silent ? a.note : "state " + a.note);
  if (a.silent) return;
  line.output.push_back({now() + a.delay_ms / 1000.0, a.bytes, a.rule_line, a.by_default});
}

// One read may bring part of a command or several at once. What follows the last terminator stays
// in the line's input for the next call.
void Session::feed(Line &line, const std::string &bytes) {
  for (char c : bytes) {
    if (c == '\0') continue;  // the NUL after an SMS's Ctrl-Z
    line.input += c;
  }
  // A program that never ends its command line gets no answer, and the
  // line does not grow without bound.
  constexpr size_t kLongestCommand = 65536;
  if (line.input.size() > kLongestCommand) {
    note(line.port->device(), '!', "a command line without an end: dropped");
    line.input.clear();
    return;
  }
  // A recorded write need not end where a command does, so a replay gets the bytes without
  // splitting them.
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
    // Drops the "\n" left by a program that ends its lines in "\r\n": "AT\r\nATI\r" gives "AT",
    // then "ATI".
    command.erase(0, command.find_first_not_of('\n'));
    // An empty SMS body still counts, since the Ctrl-Z itself needs an answer.
    if (command.empty() && !body) continue;
    answer(line, body ? command + "\x1a" : command);
    flush_output(line);
  }
}

// Goes as far through the recording as the input allows. Tolerances and replies are taken at once,
// while a write step waits for its bytes. Returning from the loop means more input is needed;
// leaving it by break or by its condition leads to the checks below.
void Session::replay_advance(Line &line) {
  const std::string dev = line.port->device();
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
      // With no tolerance, one wrong byte settles it early. Otherwise the whole write must arrive
      // before a percentage can be judged.
      if (line.fuzz == 0 && op.data.compare(0, line.input.size(), line.input) != 0)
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
  // Reaching the end of the recording with nothing left over is the normal finish.
  if (line.input.empty()) return;
  if (line.next >= line.script.size()) {
    note(dev, '!', "after the end of the recording: " + line.input);
  } else if (!line.out_of_sync) {
    // From here the loop above no longer runs, so later input is dropped without a further note.
    line.out_of_sync = true;
    note(dev, '!', "out of step with the recording: expected " +
                       script_encode(line.script[line.next].data) + ", got " +
                       script_encode(line.input));
  }
  line.input.clear();
}

// Sends strictly in queue order: a reply not yet due holds back those behind it, even if their own
// time has come.
void Session::flush_output(Line &line) {
  const double t = now();
  while (line.master >= 0 && !line.output.empty() && line.output.front().due <= t) {
    Pending &p = line.output.front();
    // Pulled out in the middle of the reply: the first half reaches the
    // port, the rest never does.
    if (unplug_due_ > 0) return;
    // Half is rounded up, so 5 bytes send 3 and a single byte still goes out.
    const size_t size = unplug_armed_ ? (p.bytes.size() + 1) / 2 : p.bytes.size();
    const ssize_t w = ::write(line.master, p.bytes.data(), size);
    if (w < 0) {
      // The reply stays at the front and is tried again next round; other errors drop it.
      if (errno == EAGAIN || errno == EINTR) return;
      line.output.pop_front();
      continue;
    }
    // Only what was really written is noted, so a reply sent in pieces shows as several events.
    note(line.port->device(), '<', p.bytes.substr(0, static_cast<size_t>(w)));
    events_.back().line = p.line;
    events_.back().by_default = p.by_default;
    p.bytes.erase(0, static_cast<size_t>(w));
    if (unplug_armed_) {
      // The hang-up throws away what the port has not read yet: the pull
      // comes a moment after the half reply, once the reader has it.
      unplug_due_ = now() + 0.05;
      // The armed flag stays set until unplug(); meanwhile the due time keeps all ports from
      // sending more.
      return;
    }
    if (!p.bytes.empty()) return;
    line.output.pop_front();
  }
}

void Session::read_tools() {
  std::ifstream in(sandbox_.tools_log(), std::ios::binary);
  // No log yet means there is nothing to read.
  if (!in) return;
  in.seekg(tools_read_);
  std::string chunk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tools_read_ += static_cast<long>(chunk.size());
  tools_partial_ += chunk;
  // The last line may be only half written, so it waits in tools_partial_ for its newline.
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
    // With start_ at 100, "102.5 x y" becomes the call "x y" at 2.5 s. A line without a leading
    // number gets the present time.
    events_.push_back({stop == line.c_str() ? now() - start_ : at - start_,
                       "tool", '$', call});
    // A tool run can change the modem's state, so the model hears of each one in log order.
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
  // The cap is needed because poll() cannot see the command end, the tools' log grow or a tick
  // fall due.
  double wait = 0.05;
  // The wait shrinks to the nearest reply. One due in 20.4 ms polls for 20 + 1 = 21 ms, so that
  // the round does not wake just short of it.
  for (auto &l : lines_)
    if (!l->output.empty()) wait = std::min(wait, std::max(0.0, l->output.front().due - now()));
  std::vector<pollfd> fds;
  // One entry for each line in the same order, so an index below serves both lists.
  for (auto &l : lines_) fds.push_back({l->master, POLLIN, 0});
  ::poll(fds.data(), fds.size(), static_cast<int>(wait * 1000) + 1);
  for (size_t i = 0; i < fds.size(); ++i) {
    if (!(fds[i].revents & POLLIN) || lines_[i]->master < 0) continue;
    char buffer[4096];
    const ssize_t r = ::read(lines_[i]->master, buffer, sizeof buffer);
    if (r > 0) feed(*lines_[i], std::string(buffer, static_cast<size_t>(r)));
  }
  for (auto &l : lines_) flush_output(*l);
  read_tools();
  // The pull waits until the loops over the lines are done, since it closes their descriptors.
  if (unplug_due_ > 0 && now() >= unplug_due_) unplug();
  // Comes last, so a callback that injects bytes or replugs the modem finds the round's work
  // finished.
  if (tick_) tick_(now() - start_);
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

int Session::run(const std::vector<std::string> &command, const std::string &path,
                 int timeout_seconds, std::string &error) {
  if (command.empty()) {
    error = "no command to run";
    return -1;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  start_ = now();
  // A recording may begin with replies or a tolerance, which must take effect before any input
  // arrives.
  for (auto &l : lines_)
    if (l->replaying) {
      l->last = start_;
      replay_advance(*l);
    }
  // Text still buffered here goes out ahead of what the command prints.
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
    // A line hangs up only when the last copy of its master is closed, so the command must not
    // keep one.
    for (auto &l : lines_) {
      ::close(l->master);
      ::close(l->slave);
    }
    setenv("LIB3G_ROOT", sandbox_.root().c_str(), 1);
    setenv("VARSTORE_DIR", sandbox_.store_dir().c_str(), 1);
    setenv("PATH", path.c_str(), 1);
    std::vector<char *> argv;
    for (const std::string &a : command) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // Searches the PATH set just above, not the one 3gsim was started with.
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "3gsim: cannot run %s: %s\n", argv[0], std::strerror(errno));
    // 127 is the shell's status for a command it cannot find. _exit() leaves out the exit handlers
    // copied from the parent.
    _exit(127);
  }
  // Done on both sides of the fork: whichever runs first, the group exists before a signal is sent
  // to it.
  setpgid(pid, pid);

  int status = 0;
  bool ended = false;
  bool terminated = false;
  double kill_at = 0;
  while (!ended) {
    pump();
    // Waits for this one process, so an orphan's status cannot be taken for the command's.
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) ended = true;
    // A timeout of 0 or less means no limit.
    const bool too_long = timeout_seconds > 0 && now() - start_ > timeout_seconds;
    if (!ended && !terminated && (stop_requested() || too_long)) {
      note("3gsim", '!', too_long ? "the command ran too long: ended"
                                  : "interrupted: the command is ended");
      ::kill(-pid, SIGTERM);
      terminated = true;
      timed_out_ = too_long && !stop_requested();
      // The loop keeps pumping in these two seconds, so the command can still talk to the modem
      // while it shuts down. With a 10 s limit, SIGKILL follows after about 12 s.
      kill_at = now() + 2;
    }
    if (!ended && terminated && now() > kill_at) ::kill(-pid, SIGKILL);
  }
  // Picks up calls logged between the last round and the command's end.
  read_tools();
  // What the command left running in the background (the firmware starts
  // "hotplug unload &" and the like) gets a moment to end by itself, with
  // the modem still answering, before it is ended.
  constexpr double kLeftoverGraceSeconds = 1.0;
  const double grace_end = now() + kLeftoverGraceSeconds;
  // A command that was timed out or interrupted gets no such grace.
  while (!terminated && !stop_requested() && now() < grace_end &&
         !own_children().empty()) {
    pump();
    reap_all();
  }
  read_tools();
  end_leftovers(pid);
  // Tool events carry the log's times and are added later than they happened, hence the sort.
  // Being stable, it keeps events with equal times in the order they were noted.
  std::stable_sort(events_.begin(), events_.end(),
                   [](const Event &a, const Event &b) { return a.at < b.at; });
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    signal_ = WTERMSIG(status);
    // Follows the shell: SIGKILL, signal 9, gives 137.
    return 128 + signal_;
  }
  return -1;
}

}  // namespace sim3g
