// Small text files under the root, read and written with plain system calls
// and stack buffers: stdio would allocate a FILE and its buffer on the heap
// for every status file the library touches.
#ifndef LIB3G_CORE_TEXTFILE_H
#define LIB3G_CORE_TEXTFILE_H

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace lib3g {

// A fixed path under the root, opened for reading.
class TextFile {
 public:
  explicit TextFile(const char *path);
  ~TextFile();
  TextFile(const TextFile &) = delete;
  TextFile &operator=(const TextFile &) = delete;

  bool ok() const { return fd_ >= 0; }
  // As fgets: up to capacity - 1 bytes, through the first '\n' when it
  // comes sooner; always terminated. The rest of a longer line comes with
  // the next call. False at the end of the file with nothing read.
  bool gets(char *line, size_t capacity);
  // As fread: up to size bytes; the count read.
  size_t read(char *out, size_t size);

 private:
  bool fill();

  int fd_ = -1;
  char buffer_[256];
  size_t begin_ = 0;
  size_t end_ = 0;
};

// Replaces the content of a fixed path under the root (created with mode
// 0644 when missing). False when the file could not be written whole.
bool write_text_file(const char *path, std::string_view content);

// As write_text_file, with the content given in pieces written one after
// the other, so that a long text need not be put together on the stack.
bool write_text_file(const char *path,
                     std::initializer_list<std::string_view> pieces);

}  // namespace lib3g

#endif  // LIB3G_CORE_TEXTFILE_H
