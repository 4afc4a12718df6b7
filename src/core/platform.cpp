#include "core/platform.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <syslog.h>
#include <unistd.h>

#include "core/transport.h"
#include "lib_3g_tooling.h"

namespace lib3g {
namespace {

const char *system_root() {
  const char *value = secure_getenv("LIB3G_ROOT");
  if (value == nullptr || value[0] == '\0') return "";
  // A root that cannot be used is handed on as it is: every path under it
  // is refused (see RootedPath), so nothing of the real system is touched.
  if (!root_is_valid(value))
    syslog(LOG_ERR,
           "lib_3g: LIB3G_ROOT refused: not a plain path of at most "
           "160 characters; no router path is used");
  return value;
}

// Runs a firmware command line through the shell, as system() would, but
// with the command's standard input, output and error on /dev/null: a
// library must not write on its caller's terminal or pipes, and a check
// such as "ls /var/dev/modem2" would print the link's name there. The line
// goes to the shell as an argument and is run by eval, so it is parsed
// exactly as "sh -c LINE" would parse it, and nothing is put together on
// the heap. Gives the wait status, or -1 when the shell could not start.
int system_shell(const char *command) {
  char sh[] = "sh";
  char dash_c[] = "-c";
  char quiet[] = "exec </dev/null >/dev/null 2>&1; eval \"$1\"";
  char *argv[] = {sh, dash_c, quiet, sh, const_cast<char *>(command), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) != 0)
    return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

void system_sleep_seconds(unsigned seconds) {
  // sleep() returns early on a signal; finish the pause the caller asked for.
  while (seconds > 0) seconds = ::sleep(seconds);
}

void system_sleep_microseconds(unsigned microseconds) {
  ::usleep(microseconds);
}

int system_wait_readable(int fd, unsigned microseconds) {
  pollfd watched{fd, POLLIN, 0};
  const timespec limit{static_cast<time_t>(microseconds / 1000000),
                       static_cast<long>(microseconds % 1000000) * 1000};
  const int n = ::ppoll(&watched, 1, &limit, nullptr);
  if (n < 0) return errno == EINTR ? 1 : -1;
  return n > 0 ? 1 : 0;
}

long long system_monotonic_us() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void system_log(int priority, const char *format, va_list args) {
  vsyslog(priority, format, args);
}

constexpr Platform kSystem = {system_root,
                              system_shell,
                              system_sleep_seconds,
                              system_sleep_microseconds,
                              system_log,
                              transport_exchange,
                              transport_exchange_msg,
                              system_wait_readable,
                              system_monotonic_us};

const Platform *g_current = &kSystem;

}  // namespace

const Platform &system_platform() { return kSystem; }
const Platform &platform() { return *g_current; }
void set_platform(const Platform *p) { g_current = p ? p : &kSystem; }

bool root_is_valid(const char *value) {
  return value != nullptr && tooling::root_is_valid(value);
}

void log_line(int priority, const char *format, ...) {
  va_list args;
  va_start(args, format);
  platform().log(priority, format, args);
  va_end(args);
}

}  // namespace lib3g

// The library is built without exceptions and loads without the C++
// runtime, but std::string_view reports a position past its end through
// this libstdc++ hook. Such a position is a programming error (parsers
// narrow their views within bounds); end as an uncaught exception would.
namespace std {
void __throw_out_of_range_fmt(const char *, ...) { std::abort(); }
}  // namespace std
