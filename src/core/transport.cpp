#include "core/transport.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/exchange.h"
#include "core/files.h"
#include "core/lock.h"
#include "core/log_texts.h"
#include "core/platform.h"
#include "core/ports.h"
#include "core/store.h"
#include "core/text.h"
#include "core/usb_ids.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

struct SpeedRow {
  int vendor;
  int product;
  speed_t speed;
};

// First-pass line speed by USB ID; every other modem starts at 57600.
constexpr SpeedRow kSpeeds[] = {
    {modem::kSiliconLabsCp210x.vendor, modem::kSiliconLabsCp210x.product,
     B230400},
    {modem::kQuantaEa05.vendor, modem::kQuantaEa05.product, B115200},
    {modem::kDevice0bfb190d.vendor, modem::kDevice0bfb190d.product, B115200},
    {modem::kDevice0bfb1910.vendor, modem::kDevice0bfb1910.product, B115200},
};
constexpr speed_t kDefaultSpeed = B57600;
constexpr speed_t kSecondPassSpeed = B115200;

speed_t first_speed(int vendor, int product) {
  for (const SpeedRow &row : kSpeeds)
    if (row.vendor == vendor && row.product == product) return row.speed;
  return kDefaultSpeed;
}

// Ports shared between firmware processes, guarded by the lock file.
bool is_locked_port(std::string_view port) {
  return port == kSecondaryPort || port == kIpWirelessPort;
}
// The tools take the lock for the same ports when they drive one directly.
static_assert(tooling::is_shared_port(kSecondaryPort) &&
                  tooling::is_shared_port(kIpWirelessPort) &&
                  !tooling::is_shared_port(kPrimaryPort),
              "the shared ports of the tooling header");

constexpr long kNsPerSecond = 1000000000L;

timespec after(const timespec &start, const Wait &wait) {
  const int seconds = wait.seconds < 0 ? 0 : wait.seconds;
  const int microseconds = wait.microseconds < 0 ? 0 : wait.microseconds;
  timespec end = start;
  end.tv_sec += seconds + microseconds / 1000000;
  end.tv_nsec += static_cast<long>(microseconds % 1000000) * 1000L;
  if (end.tv_nsec >= kNsPerSecond) {
    end.tv_sec += 1;
    end.tv_nsec -= kNsPerSecond;
  }
  return end;
}

// Waits until fd is readable or `wait` passes without a byte. poll, not
// select: a firmware daemon may hold descriptors beyond FD_SETSIZE. The
// wait is polled in the stages of wait_stage, so that it ends when it is
// due and not a millisecond or five later. After a signal the wait goes on
// with the time that is left, so a storm of signals can neither end the
// wait early nor stretch it.
int wait_readable(int fd, const Wait &wait) {
  // Kept in timespec arithmetic: a 64-bit division would pull libgcc's
  // division helpers into the library on 32-bit MIPS and ARM.
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const timespec deadline = after(now, wait);
  timespec left = after(timespec{0, 0}, wait);
  // A wait takes three stages at most (100 s and more); a poll that ends
  // before its time (it never should) cannot make the stages a spin: after
  // this many, the rest is polled whole.
  constexpr int kMaxStages = 4;
  int stages = 0;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const timespec stage = stages < kMaxStages ? wait_stage(left) : left;
    const int r = ::ppoll(&p, 1, &stage, nullptr);
    if (r > 0) return r;
    if (r < 0 && errno != EINTR) return r;
    const bool last =
        stage.tv_sec == left.tv_sec && stage.tv_nsec == left.tv_nsec;
    if (r == 0 && last) return 0;
    if (r == 0) ++stages;
    clock_gettime(CLOCK_MONOTONIC, &now);
    left.tv_sec = deadline.tv_sec - now.tv_sec;
    left.tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += kNsPerSecond;
    }
    if (left.tv_sec < 0 || (left.tv_sec == 0 && left.tv_nsec == 0)) return 0;
  }
}

ssize_t read_retrying(int fd, char *buffer, size_t size) {
  for (;;) {
    const ssize_t r = ::read(fd, buffer, size);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

ssize_t write_retrying(int fd, const char *buffer, size_t size) {
  for (;;) {
    const ssize_t r = ::write(fd, buffer, size);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

// Collects reply lines after `count` bytes until a whole wait passes in
// silence, the port fails or the buffer holds kMaxReply bytes. With `echo`,
// the reply so far is printed after every chunk (the SMS tool's trace).
// The port is canonical: each read takes one line. After a line the next
// read comes at once, since a modem's reply usually arrives whole and its
// other lines are waiting already; only when none is (EAGAIN) does the
// silence wait start.
int collect(int fd, char *reply, int count, const Wait &wait, bool echo) {
  bool line_read = false;
  while (count < kMaxReply) {
    if (!line_read && wait_readable(fd, wait) <= 0) break;
    const ssize_t r = read_retrying(fd, reply + count,
                                    static_cast<size_t>(kMaxReply - count));
    if (r < 0 && errno == EAGAIN && line_read) {
      line_read = false;
      continue;
    }
    if (r <= 0) break;
    count += static_cast<int>(r);
    line_read = true;
    if (echo) std::printf("result[%.*s]\n", count, reply);
  }
  return count;
}

// Sets a port's mode at once (TCSANOW) with the one system call it takes.
// glibc's tcsetattr reads the mode back before and after setting it, to
// report a pty's ignored control flags nothing here looks at. Its record
// begins with the kernel's own (the flags, the line discipline, then the
// control characters the kernel knows, in its order), which is all the
// kernel reads; musl passes the same record to the same ioctl.
static_assert(offsetof(termios, c_line) == 4 * sizeof(tcflag_t) &&
                  offsetof(termios, c_cc) == offsetof(termios, c_line) + 1,
              "the C library's terminal record starts as the kernel's");
void set_mode(int fd, const termios &mode) { ::ioctl(fd, TCSETS, &mode); }

// Every pass discards pending input and applies the exchange mode at once.
void apply_mode(int fd, speed_t speed) {
  const termios mode = tooling::exchange_mode(speed);
  tcflush(fd, TCIFLUSH);
  set_mode(fd, mode);
}

// An open modem port with its settings saved; restores and closes on every
// path out. The port is opened non-blocking, as the exchange drives it:
// its status flags are this descriptor's own and need neither saving nor
// setting again.
class Port {
 public:
  explicit Port(const char *path) {
    RootedPath rooted(path);
    if (!rooted.ok()) return;
    fd_ = ::open(rooted.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    if (tcgetattr(fd_, &saved_) != 0) {
      // Not a terminal: nothing to drive a modem through.
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Port() {
    if (fd_ < 0) return;
    set_mode(fd_, saved_);
    ::close(fd_);
  }
  Port(const Port &) = delete;
  Port &operator=(const Port &) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Applies the serial mode for a pass.
  void configure(speed_t speed) { apply_mode(fd_, speed); }

 private:
  int fd_ = -1;
  termios saved_{};
};

constexpr int kWriteFailed = -1;

// One pass: mode, command, reply. Returns the byte count, or kWriteFailed.
int pass(Port &port, speed_t speed, std::string_view command, char *reply,
         const Wait &wait, bool echo) {
  port.configure(speed);
  const ssize_t w = write_retrying(port.fd(), command.data(), command.size());
  if (w < 0) return kWriteFailed;
  if (w == 0) return 0;
  return collect(port.fd(), reply, 0, wait, echo);
}

// Lets the port fall quiet: what arrives until a whole wait passes in
// silence is read and dropped, kMaxReply bytes at most. After a holder of
// the shared port died in the middle of its exchange, the modem may still
// be sending that exchange's reply; it must not become the next one's.
void settle(Port &port, speed_t speed, const Wait &wait) {
  // The dead holder's own wait is not known: a short wait of this caller
  // is stretched to what any modem takes to start an answer.
  constexpr long long kMinimumUs = 100000;
  const long long wait_us =
      static_cast<long long>(wait.seconds) * 1000000 + wait.microseconds;
  const Wait quiet = wait_us >= kMinimumUs ? wait : Wait{0, kMinimumUs};
  port.configure(speed);
  char scratch[256];
  int dropped = 0;
  while (dropped < kMaxReply && wait_readable(port.fd(), quiet) > 0) {
    const ssize_t r = read_retrying(port.fd(), scratch, sizeof scratch);
    if (r <= 0) break;
    dropped += static_cast<int>(r);
  }
}

void debug_line(std::string_view command, const char *reply) {
  // The command without its final "\r", cut to 99 characters.
  if (!command.empty()) command.remove_suffix(1);
  if (command.size() > 99) command = command.substr(0, 99);
  char shown[128];
  mask_pin(command, shown, sizeof shown);
  // The reply is formatted from the caller's buffer, in the pieces between
  // the secrets of the PIN commands in it (an echoed "AT+CPIN=..."), each
  // shown as "****": a copy of a whole reply would sit on the stack above
  // the caller's own reply buffer. A modem echoes one command; a reply
  // with more than kSecrets secrets is shown up to the one after them,
  // masked, and no further.
  constexpr int kSecrets = 4;
  constexpr size_t kNone = std::string_view::npos;
  std::string_view text = view_of(reply, kMaxReply);
  std::string_view piece[kSecrets + 1];
  const char *mark[kSecrets + 1] = {};
  for (int i = 0; i <= kSecrets; ++i) {
    const tooling::PinSecret secret = tooling::find_pin_secret(text);
    piece[i] = secret.begin == kNone ? text : text.substr(0, secret.begin);
    mark[i] = secret.begin == kNone ? "" : "****";
    text.remove_prefix(secret.begin == kNone ? text.size() : secret.end);
  }
  const auto n = [&piece](int i) { return static_cast<int>(piece[i].size()); };
  log_line(LOG_USER | LOG_INFO, "%s%s%s%.*s%s%.*s%s%.*s%s%.*s%s%.*s%s%s",
           log_text::kAtDebugCommand, shown, log_text::kAtDebugResult, n(0),
           piece[0].data(), mark[0], n(1), piece[1].data(), mark[1], n(2),
           piece[2].data(), mark[2], n(3), piece[3].data(), mark[3], n(4),
           piece[4].data(), mark[4], log_text::kAtDebugEnd);
}

bool is_cmgs_echo(const char *reply) {
  return strncasecmp(reply, "AT+CMGS=", 8) == 0;
}

// Bodies sent for one send_AT_command_msg call at most: a modem that kept
// echoing the send-message command must not keep the caller in a loop.
constexpr int kMaxBodies = 3;

// Tries of the shared-port lock, one second apart: an exchange gives up
// after five; a message, which the SMS tool sends once and does not repeat,
// waits ten.
constexpr int kLockTries = 5;
constexpr int kSmsLockTries = 10;
// The SMS tool's port: only "/dev/modem2" is shared for a message (the
// modem's command port; "/dev/ttyIPWp8" cards send no SMS).
constexpr std::string_view kSmsPort = kSecondaryPort;
// The pause before the body and before the Ctrl-Z that ends it.
constexpr unsigned kSmsPauseMicroseconds = 200000;

}  // namespace

timespec wait_stage(const timespec &left) {
  // Up to here the thread's floor of 50 us is the slack of a niced poll.
  constexpr long kWholeUs = 10000;
  // The kernel's bound on a poll's slack.
  constexpr long kMaxSlackUs = 100000;
  // Past this a niced poll's slack is kMaxSlackUs.
  constexpr time_t kCappedSeconds = 20;
  if (left.tv_sec < 0) return timespec{0, 0};
  long slack_us = kMaxSlackUs;
  if (left.tv_sec < kCappedSeconds) {
    const long left_us =
        static_cast<long>(left.tv_sec) * 1000000L + left.tv_nsec / 1000;
    if (left_us <= kWholeUs) return left;
    slack_us = left_us / 200;
  }
  timespec stage = left;
  stage.tv_nsec -= slack_us * 1000L;
  while (stage.tv_nsec < 0) {
    stage.tv_sec -= 1;
    stage.tv_nsec += kNsPerSecond;
  }
  return stage;
}

int transport_exchange(const char *port_path, const char *command, char *reply,
                       int wait_seconds, int wait_microseconds) {
  if (port_path == nullptr || command == nullptr || reply == nullptr) return -1;
  int debug = 0;
  speed_t speed = kDefaultSpeed;
  {
    OwnStore store;
    if (!store.ok()) return -1;
    debug = store_read_int(store.handle(), KEY_AT_DEBUG_LOG, 0);
    const int vendor = store_read_int(store.handle(), KEY_MODEM_VID, 0);
    const int product = store_read_int(store.handle(), KEY_MODEM_PID, 0);
    speed = first_speed(vendor, product);
  }
  const std::string_view cmd(command);
  const bool shared = is_locked_port(port_path);
  const SharedPortLock lock = shared ? take_lock(kLockTries) : SharedPortLock();
  if (shared && !lock) {
    if (debug == 1) debug_line(cmd, reply);
    return 0;
  }

  Port port(port_path);
  if (!port.ok()) return -1;
  const Wait wait{wait_seconds, wait_microseconds};
  if (lock.took_over()) settle(port, speed, wait);
  int result = pass(port, speed, cmd, reply, wait, false);
  if (result == 0)
    result = pass(port, kSecondPassSpeed, cmd, reply, wait, false);
  if (debug == 1) debug_line(cmd, reply);
  return result;
}

int transport_exchange_msg(const char *port_path, const char *command,
                           char *reply, int wait_seconds, int wait_microseconds,
                           const char *message) {
  if (port_path == nullptr || command == nullptr || reply == nullptr) return -1;
  const bool shared = std::string_view(port_path) == kSmsPort;
  const SharedPortLock lock =
      shared ? take_lock(kSmsLockTries) : SharedPortLock();
  if (shared && !lock) return 0;

  Port port(port_path);
  if (!port.ok()) return -1;
  Wait wait{wait_seconds, wait_microseconds};
  if (lock.took_over()) settle(port, kDefaultSpeed, wait);
  int result = pass(port, kDefaultSpeed, command, reply, wait, true);
  for (int bodies = 0; result >= 0 && bodies < kMaxBodies; ++bodies) {
    if (!is_cmgs_echo(reply)) break;
    // The modem echoed a send-message command and waits for the body.
    std::memset(reply, 0, kMaxReply);
    sleep_us(kSmsPauseMicroseconds);
    const std::string_view body = message ? message : "";
    if (write_retrying(port.fd(), body.data(), body.size()) <= 0)
      std::printf(" write sms error 1\n");
    sleep_us(kSmsPauseMicroseconds);
    // Ctrl-Z ends the message. It goes out as the SMS tool has always sent
    // it, a C string with its NUL terminator; the message ends at the
    // Ctrl-Z, so the NUL is never part of it.
    static constexpr char kCtrlZ[2] = {0x1a, 0x00};
    const ssize_t z = write_retrying(port.fd(), kCtrlZ, sizeof kCtrlZ);
    if (z <= 0) std::printf(" write sms error 2\n");
    result = 0;
    wait.seconds += 3;
    if (z < 0) {
      result = -1;
      break;
    }
    if (z > 0) result = collect(port.fd(), reply, 0, wait, true);
  }
  return result;
}

}  // namespace lib3g

using lib3g::kMaxReply;

extern "C" {

int send_AT_command(const char *port, const char *command, char *reply,
                    int wait_seconds, int wait_microseconds) {
  // Through the seam, so that library code calling the exported exchange
  // meets the same modem as code calling lib3g::at().
  return lib3g::at(port, command, reply, wait_seconds, wait_microseconds);
}

int send_AT_command_msg(const char *port, const char *command, char *reply,
                        int wait_seconds, int wait_microseconds,
                        const char *message) {
  return lib3g::platform().at_msg(port, command, reply, wait_seconds,
                                  wait_microseconds, message);
}

}  // extern "C"
