// Small text files under the root, read and written with plain system calls
// and stack buffers: stdio would allocate a FILE and its buffer on the heap
// for every status file the library touches.
#ifndef LIB3G_CORE_TEXTFILE_H
#define LIB3G_CORE_TEXTFILE_H

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace lib3g {

// A fixed path under the root, opened for reading: a regular file with no
// other name only, never through a link (O_NOFOLLOW) and never waiting in
// open() (a FIFO, a device or a hard link planted at the path is refused).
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

// Reads the decimal int at the start of a small state file under the root,
// as "%d" does (blanks before it are read over). False when the file cannot
// be opened; `value` keeps what it held when the file starts with no
// number.
[[nodiscard]] bool read_int_file(const char *path, int &value);

// Replaces a fixed path under the root with a file holding content, mode
// 0644. The file is written whole under a new private name
// in the same directory (see replace_file) and renamed into place, so a
// link planted at the path is replaced, never followed, and a reader sees
// the old content or the new. False when it could not be written whole;
// the path then keeps what it held.
bool write_text_file(const char *path, std::string_view content);

// As write_text_file, with the content given in pieces written one after
// the other, so that a long text need not be put together on the stack.
bool write_text_file(const char *path,
                     std::initializer_list<std::string_view> pieces);

// The same for a path already under the root.
bool replace_file(const char *rooted_path,
                  std::initializer_list<std::string_view> pieces);

// Runs a fixed shell command whose output the firmware keeps in a file
// ("ls -al /var/dev/modem | ... > /var/config/modem"): the redirection goes
// into a directory of this process's own (mode 0700, an unpredictable name
// beside the file), and the file is then renamed into place. The shell's
// redirection would follow a link planted at the path. Gives the shell's
// status, or -1 when the command could not be run this way (the path then
// keeps what it held).
int run_into_file(const char *command, const char *path);

}  // namespace lib3g

#endif  // LIB3G_CORE_TEXTFILE_H
