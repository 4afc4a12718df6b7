#include "core/transport.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/stat.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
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


// Waits until fd is readable or `wait` passes without a byte. poll, not
// select: a firmware daemon may hold descriptors beyond FD_SETSIZE. After a
// signal the wait goes on with the time that is left, so a storm of signals
// can neither end the wait early nor stretch it.
int wait_readable(int fd, const Wait &wait) {
  // Kept in timespec arithmetic: a 64-bit division would pull libgcc's
  // division helpers into the library on 32-bit MIPS and ARM.
  constexpr long kNsPerSecond = 1000000000L;
  const int seconds = wait.seconds < 0 ? 0 : wait.seconds;
  const int microseconds = wait.microseconds < 0 ? 0 : wait.microseconds;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += seconds + microseconds / 1000000;
  deadline.tv_nsec += static_cast<long>(microseconds % 1000000) * 1000L;
  if (deadline.tv_nsec >= kNsPerSecond) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= kNsPerSecond;
  }
  timespec timeout{static_cast<time_t>(seconds + microseconds / 1000000),
                   static_cast<long>(microseconds % 1000000) * 1000L};
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::ppoll(&p, 1, &timeout, nullptr);
    if (r >= 0) return r;
    if (errno != EINTR) return r;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timeout.tv_sec = deadline.tv_sec - now.tv_sec;
    timeout.tv_nsec = deadline.tv_nsec - now.tv_nsec;
    if (timeout.tv_nsec < 0) {
      timeout.tv_sec -= 1;
      timeout.tv_nsec += kNsPerSecond;
    }
    if (timeout.tv_sec < 0) return 0;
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
int collect(int fd, char *reply, int count, const Wait &wait, bool echo) {
  while (count < kMaxReply) {
    if (wait_readable(fd, wait) <= 0) break;
    const ssize_t r = read_retrying(fd, reply + count,
                                    static_cast<size_t>(kMaxReply - count));
    if (r <= 0) break;
    count += static_cast<int>(r);
    if (echo) std::printf("result[%.*s]\n", count, reply);
  }
  return count;
}

// The serial mode of every pass: raw 8N1 with hardware flow control, read in
// canonical mode so that the port becomes readable a whole line at a time.
void apply_mode(int fd, speed_t speed) {
  termios mode;
  std::memset(&mode, 0, sizeof mode);
  mode.c_iflag = IGNPAR;
  mode.c_oflag = 0;
  mode.c_cflag = CS8 | CREAD | CLOCAL | CRTSCTS;
  mode.c_lflag = ICANON;
  cfsetispeed(&mode, speed);
  cfsetospeed(&mode, speed);
  tcflush(fd, TCIFLUSH);
  tcsetattr(fd, TCSANOW, &mode);
}

// An open modem port with its settings saved; restores and closes on every
// path out.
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
    if (flags_saved_) fcntl(fd_, F_SETFL, flags_);
    tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
  }
  Port(const Port &) = delete;
  Port &operator=(const Port &) = delete;

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // Applies the serial mode and makes the descriptor non-blocking, keeping
  // the status flags found for the restore.
  void configure(speed_t speed) {
    apply_mode(fd_, speed);
    const int flags = fcntl(fd_, F_GETFL);
    if (flags < 0) return;
    if (!flags_saved_) {
      flags_ = flags;
      flags_saved_ = true;
    }
    fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  }

 private:
  int fd_ = -1;
  termios saved_{};
  int flags_ = 0;
  bool flags_saved_ = false;
};

constexpr int kWriteFailed = -1;

// One pass: mode, command, reply. Returns the byte count, or kWriteFailed.
int pass(Port &port, speed_t speed, std::string_view command, char *reply,
         const Wait &wait, bool echo, ssize_t *written) {
  port.configure(speed);
  const ssize_t w = write_retrying(port.fd(), command.data(), command.size());
  if (written) *written = w;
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
  constexpr size_t kShownCommand = 128;
  char line[sizeof log_text::kAtDebugCommand + kShownCommand +
            sizeof log_text::kAtDebugResult + kMaxReply + 1 +
            sizeof log_text::kAtDebugEnd];
  size_t used = 0;
  // Each piece goes straight into the line: the masked texts are written
  // in place behind what is there.
  const auto append = [&line, &used](std::string_view text) {
    used += BoundedWriter::appending_to(line + used, sizeof line - used)
                .append(text)
                .view()
                .size();
  };
  const auto append_masked = [&line, &used](std::string_view text,
                                            size_t capacity) {
    mask_pin(text, line + used, capacity);
    used += view_of(line + used, capacity).size();
  };
  line[0] = '\0';
  append(log_text::kAtDebugCommand);
  append_masked(command, kShownCommand);
  append(log_text::kAtDebugResult);
  append_masked(view_of(reply, kMaxReply), kMaxReply + 1);
  append(log_text::kAtDebugEnd);
  platform().log(LOG_USER | LOG_INFO, line);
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

int transport_exchange(const char *port_path, const char *command,
                       char *reply, int wait_seconds, int wait_microseconds) {
  if (port_path == nullptr || command == nullptr || reply == nullptr)
    return -1;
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
  int result = pass(port, speed, cmd, reply, wait, false, nullptr);
  if (result == 0)
    result = pass(port, kSecondPassSpeed, cmd, reply, wait, false, nullptr);
  if (debug == 1) debug_line(cmd, reply);
  return result;
}

int transport_exchange_msg(const char *port_path, const char *command,
                           char *reply, int wait_seconds,
                           int wait_microseconds, const char *message) {
  if (port_path == nullptr || command == nullptr || reply == nullptr)
    return -1;
  const bool shared = std::string_view(port_path) == kSmsPort;
  const SharedPortLock lock =
      shared ? take_lock(kSmsLockTries) : SharedPortLock();
  if (shared && !lock) return 0;

  Port port(port_path);
  if (!port.ok()) return -1;
  Wait wait{wait_seconds, wait_microseconds};
  if (lock.took_over()) settle(port, kDefaultSpeed, wait);
  int result = pass(port, kDefaultSpeed, command, reply, wait, true, nullptr);
  for (int bodies = 0; result >= 0 && bodies < kMaxBodies; ++bodies) {
    if (!is_cmgs_echo(reply)) break;
    // The modem echoed a send-message command and waits for the body.
    std::memset(reply, 0, kMaxReply);
    sleep_us(kSmsPauseMicroseconds);
    const std::string_view body = message ? message : "";
    if (write_retrying(port.fd(), body.data(), body.size()) <= 0)
      std::printf(" write sms error 1\n");
    sleep_us(kSmsPauseMicroseconds);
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
