// What the firmware programs share beyond fw_files.h: bounded paths below
// the root, the record files that say which process runs a service, and
// detaching a service into the background (get_3g_status, 3g-action and
// send_ATcmd). Header-only, no heap, no C++ runtime.
#ifndef LIB3G_TOOLS_FIRMWARE_FW_TOOL_H
#define LIB3G_TOOLS_FIRMWARE_FW_TOOL_H

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fw_files.h"
#include "lib_3g_tooling.h"

namespace fw {

// The services' records (see record_take): the status monitor's, and the
// data link's (3g-action's supervisor beside pppd).
inline constexpr const char *kMonitorRecord = "/var/run/get_3g_status.pid";
// The data port's guard. The status monitor holds its flock for each
// query it sends to "/dev/modem" (the SIM's state and tries), and looks
// whether the link's record is held only once it has the guard; 3g-action
// start, once it holds the link's record, waits until the guard is free.
// So a dial never begins while a query of the monitor is still on the
// port: the two would read each other's replies, and the query's end
// restores the port's settings under chat. The file stays, empty.
inline constexpr const char *kDataPortGuard = "/var/run/3g_dataport.lock";
inline constexpr const char *kLinkRecord = "/var/run/3g-action.pid";

// A fixed router path under the root ("/var/run/x.pid" -> ROOT/var/run/...).
// ok() is false when it does not fit; such a path is never used.
class Path {
 public:
  Path(const char *root, const char *path) {
    ok_ = rooted(root, path, text_);
    if (!ok_) text_[0] = '\0';
  }
  bool ok() const { return ok_; }
  const char *c_str() const { return text_; }

 private:
  char text_[kPathSize];
  bool ok_ = false;
};

// Whether a router path names something that exists (links followed: a
// link to a device that went away does not).
inline bool present(const char *root, const char *path) {
  const Path p(root, path);
  struct stat st;
  return p.ok() && ::stat(p.c_str(), &st) == 0;
}

// Reads the first decimal number of a small file; 0 when there is none.
inline long read_number(int fd) {
  char text[32] = {};
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return 0;
  return std::strtol(text, nullptr, 10);
}

// ---- A service's record file: "PID\n", flocked while the service runs ----
//
// The flock is the truth: the kernel drops it the moment its holder ends,
// however it ends, so a record left by a killed service reads as free and
// a process ID the system has since given to another program never counts.

// Opens a record: never through a link, never waiting in open() (a FIFO
// planted there), a regular file only. -1 otherwise (errno ENOENT when
// there is nothing at path).
inline int record_open(const char *path, int flags) {
  const int fd = ::open(path, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// A record file this process may write into: a regular file of its own
// with no other name (a hard link planted at the path would make the
// record's write truncate its target).
inline bool record_is_own(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
         st.st_uid == ::geteuid();
}

// Opens the record at path for record_take: the one there when it is this
// process's own kind of record, else a new one made with O_EXCL; whatever
// else was planted at the path (a link, a FIFO, a hard link, an empty
// directory) is removed first. -1 with errno.
inline int record_open_own(const char *path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                  0644);
      if (fd < 0 && errno == EEXIST) continue;
      return fd;
    }
    if (fd >= 0 && record_is_own(fd)) return fd;
    if (fd >= 0) ::close(fd);
    if (::unlink(path) != 0 && ::rmdir(path) != 0 && errno != ENOENT) return -1;
  }
  errno = EEXIST;
  return -1;
}

// Takes the record for this process: the descriptor (kept open, and locked,
// for the service's life), or -1 with errno; EWOULDBLOCK when another holds
// it, its process ID then in *holder.
inline int record_take(const char *path, long *holder) {
  *holder = 0;
  // A remover may unlink the file between our open and our flock: then the
  // lock is on a file nobody else sees. Take it again, a bounded few times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = record_open_own(path);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      *holder = read_number(fd);
      ::close(fd);
      errno = error;
      return -1;
    }
    struct stat by_fd, by_name;
    if (::fstat(fd, &by_fd) == 0 && ::stat(path, &by_name) == 0 &&
        by_fd.st_ino == by_name.st_ino && by_fd.st_dev == by_name.st_dev)
      return fd;
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// Writes the process ID into a record taken with record_take.
inline bool record_write(int fd, long pid) {
  char text[24];
  const int n = std::snprintf(text, sizeof text, "%ld\n", pid);
  return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text, n, 0) == n;
}

// Ends the service's hold: the file goes first, then the lock with it.
inline void record_release(int fd, const char *path) {
  ::unlink(path);
  ::close(fd);
}

// Whether the record at path is held by a running service; its process ID
// in *pid. A record nobody holds is left by a service that was killed: it
// is removed.
inline bool record_holder(const char *path, long *pid) {
  *pid = 0;
  const int fd = record_open(path, O_RDONLY);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::unlink(path);
    ::close(fd);
    return false;
  }
  *pid = read_number(fd);
  ::close(fd);
  return *pid > 0;
}

// Text into a caller's buffer: always terminated, never past its end; once
// a piece does not fit the text is spoilt (ok() false) and stays so.
class Writer {
 public:
  Writer(char *out, size_t capacity) : out_(out), capacity_(capacity) {
    if (capacity_ > 0) out_[0] = '\0';
    ok_ = capacity_ > 0;
  }
  Writer &add(const char *text) { return add(text, std::strlen(text)); }
  Writer &add(const char *text, size_t n) {
    if (!ok_ || n >= capacity_ - used_) {
      ok_ = false;
      return *this;
    }
    std::memcpy(out_ + used_, text, n);
    used_ += n;
    out_[used_] = '\0';
    return *this;
  }
  Writer &add(char c) { return add(&c, 1); }
  bool ok() const { return ok_; }
  // The length written; 0 when the text did not fit.
  size_t length() const { return ok_ ? used_ : 0; }

 private:
  char *out_;
  size_t capacity_;
  size_t used_ = 0;
  bool ok_ = false;
};

namespace detail {
inline void on_alarm(int) {}
}  // namespace detail

// Waits until nobody holds the record at path, at most `seconds`: true
// when it is free (or gone). The wait is a blocking flock that an alarm
// ends, so nothing polls.
inline bool record_wait_free(const char *path, unsigned seconds) {
  const int fd = record_open(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT || errno == EINVAL;
  struct sigaction sa, old;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = detail::on_alarm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: the alarm ends the flock
  sigaction(SIGALRM, &sa, &old);
  const unsigned before = ::alarm(seconds);
  const bool taken = ::flock(fd, LOCK_EX) == 0;
  ::alarm(0);
  sigaction(SIGALRM, &old, nullptr);
  if (before != 0) ::alarm(before);
  if (taken) ::flock(fd, LOCK_UN);
  ::close(fd);
  return taken;
}

// Takes the data port's guard at path if nobody holds it: the descriptor
// that holds it (close it to give the guard back), or -1.
inline int guard_try_take(const char *path) {
  const int fd = record_open_own(path);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether a running service holds the record at path (the record is left
// as it is).
inline bool record_is_held(const char *path) {
  const int fd = record_open(path, O_RDONLY);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// Pauses for ms milliseconds (a bounded wait of a stopping tool).
inline void pause_ms(long ms) {
  timespec t{ms / 1000, (ms % 1000) * 1000000L};
  while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

// Puts standard input, output and error on /dev/null (a detached tool).
inline void stdio_to_null() {
  const int fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  ::dup2(fd, STDIN_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  ::dup2(fd, STDERR_FILENO);
  if (fd > STDERR_FILENO) ::close(fd);
}

// ---- A service that runs in the background ----

enum class Side { kService, kCaller };

// Detaches: forks twice, so that the service runs in a session of its own
// (not a child of the caller, which the init process reaps), its standard
// streams on /dev/null. In the service it returns kService, *ready the
// descriptor to tell the caller through (service_ready). In the caller it
// returns kCaller once the service has told, *told the byte it sent, or -1
// when it ended (or could not be made) without telling.
inline Side detach(int *ready, int *told) {
  *told = -1;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return Side::kCaller;
  const pid_t first = ::fork();
  if (first < 0) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return Side::kCaller;
  }
  if (first > 0) {
    ::close(pipe_fds[1]);
    while (::waitpid(first, nullptr, 0) < 0 && errno == EINTR) {
    }
    unsigned char byte = 0;
    ssize_t n;
    while ((n = ::read(pipe_fds[0], &byte, 1)) < 0 && errno == EINTR) {
    }
    ::close(pipe_fds[0]);
    if (n == 1) *told = byte;
    return Side::kCaller;
  }
  ::close(pipe_fds[0]);
  ::setsid();
  const pid_t second = ::fork();
  if (second != 0) ::_exit(second < 0 ? 1 : 0);
  if (::chdir("/") != 0) {
  }
  stdio_to_null();
  *ready = pipe_fds[1];
  return Side::kService;
}

// Tells the caller of detach that the service runs (1) or failed (0).
inline void service_ready(int ready, unsigned char byte) {
  (void)!::write(ready, &byte, 1);
  ::close(ready);
}

}  // namespace fw

#endif  // LIB3G_TOOLS_FIRMWARE_FW_TOOL_H
