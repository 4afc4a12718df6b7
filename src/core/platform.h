// The library's one seam to the system it runs on: the file-system root,
// the shell, sleeping and waiting, syslog and the AT exchange. Production
// binds the real system; tests install fakes with ScopedPlatform and get the
// defaults back when it goes out of scope.
#ifndef LIB3G_CORE_PLATFORM_H
#define LIB3G_CORE_PLATFORM_H

#include <cstdarg>

namespace lib3g {

struct Platform {
  // Prefix for every fixed path under /dev, /proc, /tmp and /var ("" for the
  // real root). Never null. A value that fails root_is_valid makes every
  // fixed path and command unusable.
  const char *(*root)();
  // Runs a complete, fixed command line through the system shell and returns
  // what system() returns.
  int (*shell)(const char *command);
  void (*sleep_seconds)(unsigned seconds);
  void (*sleep_microseconds)(unsigned microseconds);
  // One syslog line, formatted as vsyslog formats it: the text of a long
  // AT reply is formatted straight from the reply, not copied first onto
  // the caller's stack.
  void (*log)(int priority, const char *format, va_list args);
  // One AT exchange, with send_AT_command's contract; the port is the
  // unprefixed path a caller names ("/dev/modem2").
  int (*at)(const char *port, const char *command, char *reply,
            int wait_seconds, int wait_microseconds);
  // One exchange that may carry a message body, with send_AT_command_msg's
  // contract (the SMS tool's).
  int (*at_msg)(const char *port, const char *command, char *reply,
                int wait_seconds, int wait_microseconds, const char *message);
  // Waits until fd is readable or the time is up, as a pause of at most
  // that long: 1 readable (or a signal came), 0 the time ran out, -1 the
  // wait failed. The shared-port lock's waiters wait this way.
  int (*wait_readable)(int fd, unsigned microseconds);
  // The system's monotonic clock in microseconds, the same in every
  // process: the lock's waiters order their arrivals by it.
  long long (*monotonic_us)();
};

// The production bindings.
const Platform &system_platform();
// The bindings in force.
const Platform &platform();
// Installs p (nullptr: the production bindings). For tests.
void set_platform(const Platform *p);

class ScopedPlatform {
 public:
  explicit ScopedPlatform(const Platform *p) { set_platform(p); }
  ~ScopedPlatform() { set_platform(nullptr); }
  ScopedPlatform(const ScopedPlatform &) = delete;
  ScopedPlatform &operator=(const ScopedPlatform &) = delete;
};

// Convenience wrappers over platform().
inline const char *root() { return platform().root(); }
inline void sleep_s(unsigned s) { platform().sleep_seconds(s); }
inline void sleep_us(unsigned us) { platform().sleep_microseconds(us); }
inline int wait_readable(int fd, unsigned us) {
  return platform().wait_readable(fd, us);
}
inline long long monotonic_us() { return platform().monotonic_us(); }
inline int at(const char *port, const char *command, char *reply, int s,
              int us) {
  return platform().at(port, command, reply, s, us);
}

// Hands a line to platform().log, to be formatted there.
void log_line(int priority, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Validates a LIB3G_ROOT value: only letters, digits, '.', '_', '-' and '/',
// and short enough for the library's path buffers. Paths and commands under
// a root that fails it are refused.
bool root_is_valid(const char *value);

}  // namespace lib3g

#endif  // LIB3G_CORE_PLATFORM_H
