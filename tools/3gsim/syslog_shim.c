/* Preloaded (LD_PRELOAD) into the programs 3gsim runs: their syslog lines
 * go to the sandbox's /dev/log, "$LIB3G_ROOT/dev/log", where 3gsim reads
 * them into the transcript, and not to the host's log, which a sandbox has
 * none of. A datagram per line, "<PRIORITY>IDENT[PID]: MESSAGE", as syslog()
 * sends it; nothing listening loses the line, as syslog() does.
 *
 * It takes from the C library only what glibc and musl both have, and no
 * sanitizer, so that it loads into the build's programs, the sanitizer
 * builds' and the musl client alike. */
#define _GNU_SOURCE
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#define SHIM_EXPORT __attribute__((visibility("default")))

static char log_ident[64];
static int log_option;
static int log_mask = 0xff;

SHIM_EXPORT void openlog(const char *ident, int option, int facility) {
  (void)facility;
  log_option = option;
  log_ident[0] = '\0';
  if (ident) snprintf(log_ident, sizeof log_ident, "%s", ident);
}

SHIM_EXPORT void closelog(void) { log_ident[0] = '\0'; }

SHIM_EXPORT int setlogmask(int mask) {
  const int old = log_mask;
  if (mask != 0) log_mask = mask;
  return old;
}

SHIM_EXPORT void vsyslog(int priority, const char *format, va_list args) {
  const int saved = errno; /* for %m, and the caller's errno kept */
  if (!(log_mask & LOG_MASK(LOG_PRI(priority)))) return;
  const char *ident = log_ident[0] ? log_ident : program_invocation_short_name;
  char line[1024];
  int head = snprintf(line, sizeof line, "<%d>%s[%d]: ", priority,
                      ident ? ident : "?", (int)getpid());
  if (head < 0 || (size_t)head >= sizeof line) head = 0;
  errno = saved;
  vsnprintf(line + head, sizeof line - (size_t)head, format, args);
  const size_t size = strlen(line);
  if (log_option & LOG_PERROR) {
    /* As the C library writes it: "NAME: MESSAGE", or "NAME[PID]: MESSAGE"
     * with LOG_PID. */
    char shown[sizeof line + 96];
    int n;
    if (log_option & LOG_PID)
      n = snprintf(shown, sizeof shown, "%s[%d]: %s", ident ? ident : "?",
                   (int)getpid(), line + head);
    else
      n = snprintf(shown, sizeof shown, "%s: %s", ident ? ident : "?",
                   line + head);
    if (n > 0) {
      size_t shown_size =
          (size_t)n < sizeof shown ? (size_t)n : sizeof shown - 1;
      if (shown_size == 0 || shown[shown_size - 1] != '\n') {
        if (shown_size == sizeof shown - 1) shown_size--;
        shown[shown_size++] = '\n';
      }
      const ssize_t w = write(2, shown, shown_size);
      (void)w;
    }
  }
  const char *root = getenv("LIB3G_ROOT");
  struct sockaddr_un to;
  memset(&to, 0, sizeof to);
  to.sun_family = AF_UNIX;
  if (root && *root &&
      (size_t)snprintf(to.sun_path, sizeof to.sun_path, "%s/dev/log", root) <
          sizeof to.sun_path) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      sendto(fd, line, size, MSG_DONTWAIT | MSG_NOSIGNAL,
             (const struct sockaddr *)&to, sizeof to);
      close(fd);
    }
  }
  errno = saved;
}

SHIM_EXPORT void syslog(int priority, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsyslog(priority, format, args);
  va_end(args);
}

/* glibc's fortified forms, which programs built with _FORTIFY_SOURCE call. */
SHIM_EXPORT void __vsyslog_chk(int priority, int flag, const char *format,
                               va_list args) {
  (void)flag;
  vsyslog(priority, format, args);
}

SHIM_EXPORT void __syslog_chk(int priority, int flag, const char *format, ...) {
  (void)flag;
  va_list args;
  va_start(args, format);
  vsyslog(priority, format, args);
  va_end(args);
}
