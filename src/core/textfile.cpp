#include "core/textfile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/platform.h"
#include "core/text.h"

namespace lib3g {

bool read_int_file(const char *path, int &value) {
  TextFile f(path);
  if (!f.ok()) return false;
  // A state file holds one short figure.
  char text[128];
  std::string_view view(text, f.read(text, sizeof text));
  (void)scan_int(view, value);
  return true;
}

TextFile::TextFile(const char *path) {
  RootedPath p(path);
  if (!p.ok()) return;
  // O_NONBLOCK: a FIFO planted at the path would block the open until a
  // writer came; only a regular file is read (it ignores the flag), and
  // only one with no other name: a hard link planted in a shared directory
  // would have root read (and publish) another file.
  fd_ = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd_ >= 0 &&
      (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
    ::close(fd_);
    fd_ = -1;
  }
}

TextFile::~TextFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool TextFile::fill() {
  if (fd_ < 0) return false;
  for (;;) {
    const ssize_t r = ::read(fd_, buffer_, sizeof buffer_);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    begin_ = 0;
    end_ = static_cast<size_t>(r);
    return true;
  }
}

bool TextFile::gets(char *line, size_t capacity) {
  if (line == nullptr || capacity == 0) return false;
  size_t n = 0;
  // Keeps one byte for the terminator: capacity 4 on "abcdef" yields "abc", then "def".
  while (n + 1 < capacity) {
    if (begin_ == end_ && !fill()) break;
    const char c = buffer_[begin_++];
    line[n++] = c;
    if (c == '\n') break;
  }
  line[n] = '\0';
  return n > 0;
}

size_t TextFile::read(char *out, size_t size) {
  size_t n = 0;
  while (n < size) {
    if (begin_ == end_ && !fill()) break;
    // With 256 bytes buffered and 300 wanted, this takes 256, then 44 after a refill.
    const size_t take = end_ - begin_ < size - n ? end_ - begin_ : size - n;
    std::memcpy(out + n, buffer_ + begin_, take);
    begin_ += take;
    n += take;
  }
  return n;
}

namespace {

bool write_whole(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t w = ::write(fd, content.data(), content.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    // A write may accept only part, so the loop sends the rest.
    content.remove_prefix(static_cast<size_t>(w));
  }
  return true;
}

// Tries a few fresh names: one that exists already (planted by another
// process, or left by a writer that died) is never opened.
constexpr int kPrivateNameTries = 4;

// Creates a file of this process's own beside rooted_path; its name in
// name[kMaxPath]. -1 when none could be made.
int create_private(const char *rooted_path, char (&name)[kMaxPath]) {
  for (int i = 0; i < kPrivateNameTries; ++i) {
    if (!private_name(rooted_path, name, sizeof name)) return -1;
    const int fd =
        ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
               0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool replace_file(const char *rooted_path,
                  std::initializer_list<std::string_view> pieces) {
  char temporary[kMaxPath];
  const int fd = create_private(rooted_path, temporary);
  if (fd < 0) return false;
  // 0644 whatever the caller's umask: the firmware's other programs, some
  // not root, read these files.
  bool whole = ::fchmod(fd, 0644) == 0;
  for (std::string_view piece : pieces)
    if (whole) whole = write_whole(fd, piece);
  whole = ::close(fd) == 0 && whole;
  // rename replaces whatever the name held (a file, a link, a FIFO) and
  // never writes through it; a directory there refuses it.
  if (whole && ::rename(temporary, rooted_path) == 0) return true;
  ::unlink(temporary);
  return false;
}

bool write_text_file(const char *path,
                     std::initializer_list<std::string_view> pieces) {
  RootedPath p(path);
  return p.ok() && replace_file(p.c_str(), pieces);
}

bool write_text_file(const char *path, std::string_view content) {
  return write_text_file(path, {content});
}

int run_into_file(const char *command, const char *path) {
  RootedPath target(path);
  const char *base = path == nullptr ? nullptr : std::strrchr(path, '/');
  if (command == nullptr || base == nullptr || !target.ok()) return -1;
  char dir[kMaxPath];
  bool made = false;
  for (int i = 0; i < kPrivateNameTries && !made; ++i) {
    if (!private_name(target.c_str(), dir, sizeof dir)) return -1;
    made = ::mkdir(dir, 0700) == 0;
    if (!made && errno != EEXIST) return -1;
  }
  if (!made) return -1;
  // The command line names the directory as the router sees it: the shell
  // runner places it under the root again.
  char line[768];
  char output[kMaxPath];
  const int n = std::snprintf(line, sizeof line, "%s > %s%s", command,
                              dir + std::strlen(root()), base);
  const int m = std::snprintf(output, sizeof output, "%s%s", dir, base);
  int status = -1;
  if (n > 0 && static_cast<size_t>(n) < sizeof line && m > 0 &&
      static_cast<size_t>(m) < sizeof output) {
    status = run_command(line);
    if (::rename(output, target.c_str()) != 0) status = -1;
    ::unlink(output);
  }
  ::rmdir(dir);
  return status;
}

}  // namespace lib3g
