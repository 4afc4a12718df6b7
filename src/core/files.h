// Fixed paths and fixed shell commands, placed under the file-system root of
// the platform seam. With no root set, the paths and commands are exactly
// the router's own texts.
#ifndef LIB3G_CORE_FILES_H
#define LIB3G_CORE_FILES_H

#include <cstddef>
#include <cstdio>
#include <string_view>

namespace lib3g {

// The longest path the library builds: the longest root the library takes
// and the longest of its fixed paths.
inline constexpr size_t kMaxPath = 256;

// root() + path, bounded. ok() is false when the result did not fit or the
// root is refused; such a path is never opened.
class RootedPath {
 public:
  explicit RootedPath(const char *path);
  bool ok() const { return ok_; }
  const char *c_str() const { return ok_ ? buffer_ : ""; }

 private:
  char buffer_[kMaxPath];
  bool ok_;
};

// A name beside rooted_path that no other process can predict:
// "DIR/.NAME." and twelve random hex digits, for a private file that is
// created with O_EXCL and renamed over the path. False when it does not fit
// in out[capacity].
bool private_name(const char *rooted_path, char *out, size_t capacity);

// fopen of a fixed path under the root (with "e": close-on-exec). nullptr
// when it cannot be opened.
std::FILE *open_file(const char *path, const char *mode);
// Whether a fixed path under the root is a regular file with no other name
// (lstat: a link, a hard link, a FIFO or a directory planted there is
// none).
bool regular_file_exists(const char *path);
// Removes a fixed path under the root; 0 on success, -1 otherwise. An unlink
// never follows a link: a link planted at the path goes, not its target.
int remove_file(const char *path);

// Places the root in front of every absolute path under /dev, /proc, /tmp
// and /var in a fixed command line. Returns false when the result would not
// fit in out[capacity].
bool root_command(std::string_view command, char *out, size_t capacity);

// Runs one of the library's fixed command lines through the shell of the
// platform seam, with its paths under the root. Returns the shell's status,
// or -1 when the command could not be built.
int run_command(const char *command);

}  // namespace lib3g

#endif  // LIB3G_CORE_FILES_H
