#include "pty_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fakes.h"
#include "pty.h"

namespace l3gtest {
namespace {

bool speed_allowed(const std::vector<speed_t> &speeds, speed_t speed) {
  if (speeds.empty()) return true;
  for (speed_t s : speeds)
    if (s == speed) return true;
  return false;
}

// Longest the modem waits for the library to take in a reply before it
// hangs up anyway: a test that never reads must not hang.
constexpr int kHangUpPatienceMs = 3000;
// Time written bytes may take to reach the port's input queue.
constexpr int kArrivalMs = 30;

}  // namespace

long speed_value(speed_t speed) {
  struct Row {
    speed_t speed;
    long value;
  };
  static const Row kRows[] = {{B9600, 9600},     {B19200, 19200},
                              {B38400, 38400},   {B57600, 57600},
                              {B115200, 115200}, {B230400, 230400},
                              {B460800, 460800}};
  for (const Row &r : kRows)
    if (r.speed == speed) return r.value;
  return -static_cast<long>(speed);
}

PtyModem::PtyModem() {
  sim3g::PtyPair pty;
  std::string error;
  if (!sim3g::open_pty_pair(pty, error)) return;
  master_ = pty.master;
  slave_ = pty.slave;
  slave_path_ = pty.slave_path;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  if (pipe2(stop_, O_CLOEXEC) != 0) {
    ::close(slave_);
    slave_ = -1;
    return;
  }
  // The responder takes no signals: a test's timer signal must reach the
  // thread that runs the exchange.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  thread_ = std::thread([this] { run(); });
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

PtyModem::~PtyModem() {
  if (thread_.joinable()) {
    const char c = 's';
    (void)!::write(stop_[1], &c, 1);
    thread_.join();
  }
  for (int fd : stop_)
    if (fd >= 0) ::close(fd);
  if (!hung_up_ && master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

PtyModem &PtyModem::on(const std::string &command, const std::string &reply,
                       std::vector<speed_t> speeds) {
  PtyReply r;
  r.chunks = {reply};
  r.speeds = std::move(speeds);
  return on(command, r);
}

PtyModem &PtyModem::on(const std::string &command, const PtyReply &reply) {
  return on_fn(command, [reply](const PtyCommand &) { return reply; });
}

PtyModem &PtyModem::on_fn(const std::string &command, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.add(command, "", std::move(handler));
  return *this;
}

std::shared_ptr<ProfileModem> PtyModem::play(const std::string &profile_text) {
  std::shared_ptr<ProfileModem> modem = ProfileModem::parse(profile_text);
  if (!modem) return nullptr;
  on_fn("*", [modem](const PtyCommand &c) {
    const sim3g::Answer a =
        modem->answer("", c.text, static_cast<int>(speed_value(c.speed)));
    PtyReply r;
    if (a.silent) return r;
    r.chunks = {a.bytes};
    if (a.delay_ms > 0) {
      r.chunks.insert(r.chunks.begin(), "");
      r.gap_ms = a.delay_ms;
    }
    return r;
  });
  return modem;
}

std::vector<PtyCommand> PtyModem::commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

std::vector<std::string> PtyModem::command_texts() const {
  std::vector<std::string> out;
  for (const PtyCommand &c : commands()) out.push_back(c.text);
  return out;
}

std::vector<speed_t> PtyModem::speeds() const {
  std::vector<speed_t> out;
  for (const PtyCommand &c : commands()) out.push_back(c.speed);
  return out;
}

std::string PtyModem::written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

bool PtyModem::hung_up() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hung_up_;
}

void PtyModem::run() {
  for (;;) {
    pollfd p[2] = {{stop_[0], POLLIN, 0}, {master_, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[0].revents) return;
    if (!(p[1].revents & POLLIN)) continue;
    char buffer[512];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) continue;
    take(buffer, static_cast<size_t>(n));
    if (hung_up()) {
      // Unplugged: nothing more to hear; wait to be stopped.
      pollfd s{stop_[0], POLLIN, 0};
      while (::poll(&s, 1, -1) < 0 && errno == EINTR) {
      }
      return;
    }
  }
}

void PtyModem::take(const char *data, size_t size) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    written_.append(data, size);
  }
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c == '\0') continue;
    pending_ += c;
    if (c != '\r' && c != '\x1a') continue;
    // The library set the port up before it wrote, so the settings now are
    // those the command was sent with.
    termios t;
    speed_t speed = 0;
    if (tcgetattr(master_, &t) == 0) speed = cfgetospeed(&t);
    PtyCommand command{pending_, speed};
    pending_.clear();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.push_back(command);
    }
    answer(command);
    if (hung_up()) return;
  }
}

void PtyModem::answer(const PtyCommand &command) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const Handler *found = rules_.find("", command.text)) handler = *found;
  }
  if (!handler) return;
  const PtyReply reply = handler(command);
  if (!speed_allowed(reply.speeds, command.speed)) return;
  for (size_t i = 0; i < reply.chunks.size(); ++i) {
    if (i > 0 && !pause_ms(reply.gap_ms)) return;
    if (!write_all(reply.chunks[i])) return;
  }
  if (!reply.hang_up) return;
  bool whole_line = false;
  for (const std::string &chunk : reply.chunks)
    whole_line = whole_line || chunk.find('\n') != std::string::npos;
  hang_up_when_read(whole_line);
}

bool PtyModem::pause_ms(int ms) {
  pollfd s{stop_[0], POLLIN, 0};
  const int r = ::poll(&s, 1, ms);
  return r == 0 || (r < 0 && errno == EINTR);
}

bool PtyModem::write_all(const std::string &bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w =
        ::write(master_, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    // The port's input queue is full until the library reads.
    pollfd p[2] = {{stop_[0], POLLIN, 0}, {master_, POLLOUT, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return false;
    if (p[0].revents) return false;
  }
  return true;
}

void PtyModem::hang_up_when_read(bool whole_line) {
  // A hang-up throws away what the port still holds, so first let the
  // library take in every complete line. Written bytes reach the port's
  // queue a moment later: when a whole line was sent, give it time to show
  // up there (the library may also have read it already) before waiting
  // for the queue to empty.
  int settle_ms = whole_line ? kArrivalMs : 0;
  for (int waited = 0; waited < kHangUpPatienceMs; waited += 2) {
    int queued = 0;
    if (ioctl(slave_, TIOCINQ, &queued) != 0) break;
    if (queued > 0) settle_ms = 0;
    if (queued == 0 && waited >= settle_ms) break;
    if (!pause_ms(2)) break;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ::close(master_);
  hung_up_ = true;
}

std::unique_ptr<PtyModem> plug_pty_modem(
    Fakes &fakes, std::initializer_list<const char *> ports) {
  auto pty = std::make_unique<PtyModem>();
  if (!pty->ok()) return nullptr;
  fakes.real_transport = true;
  for (const char *port : ports) {
    const std::filesystem::path link = fakes.root() + port;
    std::error_code ec;
    std::filesystem::create_directories(link.parent_path(), ec);
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(pty->slave_path(), link, ec);
    if (ec) return nullptr;
  }
  return pty;
}

}  // namespace l3gtest
