#include "core/files.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/platform.h"
#include "core/text.h"

namespace lib3g {
namespace {

// The closing slash keeps a longer name such as "/tmpfs" from matching.
constexpr std::string_view kRootedDirs[] = {"/dev/", "/proc/", "/tmp/",
                                            "/var/"};

// A path starts at the beginning of the command or after one of these.
bool path_may_start_after(char c) {
  return c == ' ' || c == '\t' || c == '>' || c == '<' || c == '\'' ||
         c == '"' || c == '=' || c == '(' || c == ';' || c == '|' || c == '&';
}

bool rooted_dir_at(std::string_view text) {
  for (std::string_view dir : kRootedDirs)
    if (starts_with(text, dir)) return true;
  return false;
}

}  // namespace

RootedPath::RootedPath(const char *path) {
  BoundedWriter w(buffer_, sizeof buffer_);
  const char *prefix = root();
  w.append(prefix).append(path ? path : "");
  // A null path was appended as "" above, so it has to be refused here, or the root itself would
  // pass as the path.
  ok_ = !w.truncated() && path != nullptr && root_is_valid(prefix);
}

bool private_name(const char *rooted_path, char *out, size_t capacity) {
  if (rooted_path == nullptr) return false;
  const char *slash = std::strrchr(rooted_path, '/');
  const int dir =
      slash == nullptr ? 0 : static_cast<int>(slash - rooted_path) + 1;
  unsigned char r[8] = {};
  if (getrandom(r, sizeof r, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof r)) {
    // No entropy yet (early boot): the clock and the process. The file is
    // made with O_EXCL, so a name guessed beforehand only makes that create
    // fail, and the caller tries another.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t mix = (static_cast<uint64_t>(now.tv_nsec) ^
                          static_cast<uint64_t>(now.tv_sec) << 30 ^
                          static_cast<uint64_t>(::getpid()) << 40) *
                         0x9e3779b97f4a7c15ull;
    std::memcpy(r, &mix, sizeof r);
  }
  const int n = std::snprintf(out, capacity, "%.*s.%s.%02x%02x%02x%02x%02x%02x",
                              dir, rooted_path, rooted_path + dir, r[0], r[1],
                              r[2], r[3], r[4], r[5]);
  return n > 0 && static_cast<size_t>(n) < capacity;
}

std::FILE *open_file(const char *path, const char *mode) {
  RootedPath p(path);
  if (!p.ok()) return nullptr;
  char m[8] = {};
  BoundedWriter w(m, sizeof m);
  w.append(mode).append("e");
  if (w.truncated()) return nullptr;
  return std::fopen(p.c_str(), m);
}

bool regular_file_exists(const char *path) {
  RootedPath p(path);
  struct stat st;
  return p.ok() && ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         st.st_nlink == 1;
}

int remove_file(const char *path) {
  RootedPath p(path);
  if (!p.ok()) return -1;
  return ::unlink(p.c_str()) == 0 ? 0 : -1;
}

bool root_command(std::string_view command, char *out, size_t capacity) {
  BoundedWriter w(out, capacity);
  if (!root_is_valid(root())) return false;
  const std::string_view prefix = root();
  // Only the input is scanned, so an inserted root is never prefixed again. With root "/r", "cat
  // /tmp/a>/dev/null" becomes "cat /r/tmp/a>/r/dev/null"; the "/tmp/" inside "/mnt/tmp/a" follows
  // a "t" and stays.
  for (size_t i = 0; i < command.size(); ++i) {
    const bool boundary = i == 0 || path_may_start_after(command[i - 1]);
    if (boundary && !prefix.empty() && rooted_dir_at(command.substr(i)))
      w.append(prefix);
    w.append(command.substr(i, 1));
  }
  return !w.truncated();
}

int run_command(const char *command) {
  char line[1536];
  if (command == nullptr || !root_command(command, line, sizeof line))
    return -1;
  return platform().shell(line);
}

}  // namespace lib3g
