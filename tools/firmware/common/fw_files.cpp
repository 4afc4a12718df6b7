#include "fw_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib_3g_tooling.h"

namespace fw {
namespace {

// path + ".tmp" + twelve random hex digits: two tools that write the same
// file at once (udev runs the events of a stick's interfaces side by side)
// never share a temporary name, and no other process can plant a link or
// a file at it beforehand (the directories are open to every process).
bool temporary_name(const char *path, char (&out)[kPathSize]) {
  unsigned char r[6] = {};
  if (getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    // No entropy yet: the clock and the process. The temporary is made
    // with O_EXCL, so a guessed name only makes one try fail.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long mix =
        (static_cast<unsigned long long>(now.tv_nsec) ^
         static_cast<unsigned long long>(getpid()) << 32) *
        0x9e3779b97f4a7c15ull;
    std::memcpy(r, &mix, sizeof r);
  }
  const int n = std::snprintf(out, sizeof out, "%s.tmp%02x%02x%02x%02x%02x%02x",
                              path, r[0], r[1], r[2], r[3], r[4], r[5]);
  return n > 0 && static_cast<size_t>(n) < sizeof out;
}

// Tries a few fresh temporary names: one that is taken is never opened.
constexpr int kTemporaryTries = 4;

// write may take fewer bytes than asked, so the loop carries on from where it stopped. An
// interrupted call is retried; a return of zero counts as failure, which keeps the loop from
// spinning.
bool write_all(int fd, const char *data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

const char *take_root(const char *tool) {
  return lib3g::tooling::usable_root(tool);
}

bool rooted(const char *root, const char *path, char (&out)[kPathSize]) {
  const int n = std::snprintf(out, sizeof out, "%s%s", root, path);
  return n > 0 && static_cast<size_t>(n) < sizeof out;
}

bool write_atomic(const char *path, const char *data, size_t size,
                  unsigned mode) {
  char tmp[kPathSize];
  int fd = -1;
  for (int i = 0; i < kTemporaryTries && fd < 0; ++i) {
    if (!temporary_name(path, tmp)) return false;
    fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // The mode whatever the umask: 0600 for a file that holds a secret.
  const bool written =
      fchmod(fd, static_cast<mode_t>(mode)) == 0 && write_all(fd, data, size);
  const bool closed = close(fd) == 0;
  if (written && closed && rename(tmp, path) == 0) return true;
  unlink(tmp);
  return false;
}

bool symlink_atomic(const char *target, const char *path) {
  char tmp[kPathSize];
  bool made = false;
  for (int i = 0; i < kTemporaryTries && !made; ++i) {
    if (!temporary_name(path, tmp)) return false;
    made = symlink(target, tmp) == 0;
    if (!made && errno != EEXIST) return false;
  }
  if (!made) return false;
  if (rename(tmp, path) == 0) return true;
  unlink(tmp);
  return false;
}

bool read_link(const char *path, char *out, size_t capacity) {
  if (capacity == 0) return false;
  const ssize_t n = readlink(path, out, capacity);
  // readlink cuts a long target silently and adds no terminator, so a result that fills the buffer
  // is treated as too long.
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    out[0] = '\0';
    return false;
  }
  out[n] = '\0';
  return true;
}

bool make_dirs(const char *path) {
  char partial[kPathSize];
  const size_t length = std::strlen(path);
  if (length >= sizeof partial) return false;
  std::memcpy(partial, path, length + 1);
  // Starting at 1 skips the leading slash. For "/var/dev" the string is cut to "/var", then
  // reaches its end as "/var/dev", with one mkdir for each.
  for (size_t i = 1; i <= length; ++i) {
    if (partial[i] != '/' && partial[i] != '\0') continue;
    const char kept = partial[i];
    partial[i] = '\0';
    if (mkdir(partial, 0755) != 0 && errno != EEXIST) return false;
    partial[i] = kept;
  }
  // EEXIST is also what mkdir gives for a plain file, so the final path is checked to be a
  // directory.
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace fw
