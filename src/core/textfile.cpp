/*
 * Reads and writes small files through raw descriptors. gets and read drain one shared buffer, so
 * calls to them can be mixed without losing bytes, and fill overwrites it only once begin_ has
 * caught up with end_. Writing truncates the file first, then sends the pieces in order.
 */
#include "core/textfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files.h"

namespace lib3g {

TextFile::TextFile(const char *path) {
  RootedPath p(path);
  // On failure fd_ stays -1, which fill reports like an end of file.
  if (p.ok()) fd_ = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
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

}  // namespace

bool write_text_file(const char *path,
                     std::initializer_list<std::string_view> pieces) {
  RootedPath p(path);
  if (!p.ok()) return false;
  const int fd =
      ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool whole = true;
  // A failed piece skips the later ones but still reaches the close.
  for (std::string_view piece : pieces)
    if (whole) whole = write_whole(fd, piece);
  ::close(fd);
  return whole;
}

bool write_text_file(const char *path, std::string_view content) {
  return write_text_file(path, {content});
}

}  // namespace lib3g
