// The SMS tool's call, send_AT_command_msg, through the seam's message
// exchange and the real transport down to the port. The port is a
// pseudo-terminal, so that opening it, its settings and their restore are
// the kernel's; what the library reads from it and writes to it goes to a
// modem emulated in this process (the link wraps read, write, ppoll and
// tcflush), which answers every command at once from the input and lets
// every wait pass at once: no thread, no real time, the same run for the
// same input.
//
// Input: a shape byte (port, whether there is a message, a lock file left
// by another firmware program, a stale line waiting on the port), a waits
// byte, a byte naming the port write that fails (0: none), then the
// command, the message and the modem's replies as fields, NUL between
// them, one reply per command the modem hears (a line ending in "\r", or a
// message ending in Ctrl-Z); silence after the last.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "lib_3g.h"
#include "pty.h"

using l3gfuzz::breach;
using l3gfuzz::Fields;
using l3gfuzz::Guarded;

extern "C" {
ssize_t __real_read(int fd, void *buf, size_t size);
ssize_t __real_write(int fd, const void *buf, size_t size);
int __real_ppoll(struct pollfd *fds, nfds_t n, const struct timespec *timeout,
                 const sigset_t *mask);
int __real_tcflush(int fd, int queue);
}

namespace {

// The modem behind the port: its side of one call.
struct Modem {
  int slave = -1;    // the harness's own hold on the pty
  dev_t device = 0;  // the pty's device number
  std::string path;  // "/dev/pts/N", where the router's ports link
  Fields *replies = nullptr;
  std::string pending;              // the command being heard
  std::string queue;                // bytes waiting on the port for the library
  std::vector<std::string> writes;  // every write the library made, whole
  int write_count = 0;
  int fail_write = 0;  // the port write (from 1) that fails; 0: none
  int polls = 0;
};

Modem g_modem;

bool is_port(int fd) {
  if (g_modem.slave < 0 || fd < 0) return false;
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) &&
         st.st_rdev == g_modem.device;
}

// A line ready to read: the port is read in canonical mode, so a partial
// line (the modem's "> " prompt) waits until its newline comes.
size_t ready_line() {
  const size_t nl = g_modem.queue.find('\n');
  return nl == std::string::npos ? 0 : nl + 1;
}

void hear(const char *data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c == '\0') continue;
    g_modem.pending += c;
    if (c != '\r' && c != '\x1a') continue;
    g_modem.pending.clear();
    if (g_modem.replies != nullptr)
      g_modem.queue += l3gfuzz::cut_pin(g_modem.replies->next());
  }
}

}  // namespace

extern "C" {

ssize_t __wrap_read(int fd, void *buf, size_t size) {
  if (!is_port(fd)) return __real_read(fd, buf, size);
  const size_t line = ready_line();
  if (line == 0) {
    errno = EAGAIN;
    return -1;
  }
  const size_t n = line < size ? line : size;
  std::memcpy(buf, g_modem.queue.data(), n);
  g_modem.queue.erase(0, n);
  return static_cast<ssize_t>(n);
}

ssize_t __wrap_write(int fd, const void *buf, size_t size) {
  if (!is_port(fd)) return __real_write(fd, buf, size);
  if (++g_modem.write_count == g_modem.fail_write) {
    errno = EIO;
    return -1;
  }
  g_modem.writes.emplace_back(static_cast<const char *>(buf), size);
  hear(static_cast<const char *>(buf), size);
  return static_cast<ssize_t>(size);
}

int __wrap_ppoll(struct pollfd *fds, nfds_t n, const struct timespec *timeout,
                 const sigset_t *mask) {
  if (n != 1 || !is_port(fds[0].fd)) return __real_ppoll(fds, n, timeout, mask);
  if (++g_modem.polls > 100000) breach("more than 100000 waits in one call");
  if (timeout == nullptr) breach("a wait on the port without an end");
  fds[0].revents = ready_line() > 0 ? (fds[0].events & POLLIN) : 0;
  return fds[0].revents != 0 ? 1 : 0;
}

int __wrap_tcflush(int fd, int queue) {
  if (is_port(fd) && (queue == TCIFLUSH || queue == TCIOFLUSH))
    g_modem.queue.clear();
  return __real_tcflush(fd, queue);
}

}  // extern "C"

namespace {

// The ports the SMS tool is given; the last is not there.
constexpr const char *kPorts[] = {"/dev/modem2", "/dev/modem", "/dev/ttyUSB0",
                                  "/dev/ttyIPWp8", "/dev/ttyUSB9"};
constexpr int kPortCount = sizeof kPorts / sizeof kPorts[0];

bool open_pty() {
  sim3g::PtyPair pty;
  std::string error;
  if (!sim3g::open_pty_pair(pty, error)) return false;
  g_modem.path = pty.slave_path;
  g_modem.slave = pty.slave;
  struct stat st;
  if (fstat(g_modem.slave, &st) != 0) return false;
  g_modem.device = st.st_rdev;
  // The master stays open (and unread) for the life of the process.
  return true;
}

// The lowest free descriptor: a descriptor left open by the call shows
// as a higher one afterwards.
int lowest_free_fd() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  return fd;
}

bool same_settings(const termios &a, const termios &b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b) &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What reached the port: the command, then message-and-Ctrl-Z pairs, at
// most three; a failed write leaves its piece out.
void check_written(const std::string &command, const std::string &body,
                   int fail_write) {
  static const std::string kCtrlZ("\x1a\0", 2);
  std::vector<std::string> expected;
  const std::vector<std::string> &seen = g_modem.writes;
  for (int i = 1; i <= g_modem.write_count; ++i) {
    const std::string &piece =
        i == 1 ? command : ((i % 2) == 0 ? body : kCtrlZ);
    if (i != fail_write) expected.push_back(piece);
  }
  if (seen != expected) breach("the port got other bytes than the call's");
  if (g_modem.write_count > 7) breach("more than three message bodies sent");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (!open_pty()) breach("no pseudo-terminal");
  // The transport traces every chunk of a message's reply on stdout.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    ::close(null);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Fields fields(data, size);
  l3gfuzz::Sandbox &box = l3gfuzz::sandbox();
  l3gtest::Fakes &fakes = box.reset();
  const uint8_t shape = fields.byte();
  const uint8_t waits = fields.byte();
  const uint8_t fail_write = fields.byte();
  const char *port = kPorts[(shape & 7) % kPortCount];
  const bool no_message = (shape & 8) != 0;
  const bool lock_left = (shape & 16) != 0;
  const bool stale_line = (shape & 32) != 0;
  const std::string command = fields.next();
  const std::string message = l3gfuzz::cut_pin(fields.next());
  if (lock_left) box.write_file("/tmp/atcmd_lock", "");
  box.lay_out();
  for (int i = 0; i + 1 < kPortCount; ++i)
    if (symlink(g_modem.path.c_str(), (box.root() + kPorts[i]).c_str()) != 0)
      breach("cannot link a port");

  g_modem.replies = &fields;
  g_modem.pending.clear();
  g_modem.queue.clear();
  g_modem.writes.clear();
  g_modem.write_count = 0;
  g_modem.fail_write = fail_write % 8;
  g_modem.polls = 0;
  if (stale_line) g_modem.queue = fields.next() + "\r\n";

  termios before;
  if (tcgetattr(g_modem.slave, &before) != 0) breach("pty lost");
  const int free_fd = lowest_free_fd();
  Guarded reply(LIB3G_REPLY_SIZE);
  const char *body = no_message ? nullptr : message.c_str();
  const int result = send_AT_command_msg(port, command.c_str(), reply.data(),
                                         waits & 3, (waits >> 2) * 5000, body);
  g_modem.replies = nullptr;

  reply.check("send_AT_command_msg");
  if (result < -1 || result > LIB3G_REPLY_SIZE - 1)
    breach("send_AT_command_msg returned " + std::to_string(result));
  for (int i = result > 0 ? result : 0; i < LIB3G_REPLY_SIZE; ++i)
    if (reply.data()[i] != '\0')
      breach("reply bytes beyond the count returned");
  termios after;
  if (tcgetattr(g_modem.slave, &after) != 0 || !same_settings(before, after))
    breach("port settings not restored");
  if (lowest_free_fd() != free_fd) breach("descriptor left open");
  if (!lock_left && access((box.root() + "/tmp/atcmd_lock").c_str(), F_OK) == 0)
    breach("lock file left behind");
  check_written(command, body != nullptr ? message : std::string(),
                g_modem.fail_write);
  if (fakes.sleeps_us.size() > 16) breach("more sleeps than tries and pauses");
  box.check();
  return 0;
}
