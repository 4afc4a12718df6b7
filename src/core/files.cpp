/*
 * Puts the root from the platform seam in front of paths before they reach the system. Single
 * paths go through RootedPath, and the file helpers stop when it is not ok. Shell lines are
 * rewritten by root_command, then run_command hands them to the platform's shell.
 */
#include "core/files.h"

#include <sys/stat.h>
#include <unistd.h>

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

std::FILE *open_file(const char *path, const char *mode) {
  RootedPath p(path);
  if (!p.ok()) return nullptr;
  char m[8] = {};
  BoundedWriter w(m, sizeof m);
  w.append(mode).append("e");
  if (w.truncated()) return nullptr;
  return std::fopen(p.c_str(), m);
}

bool file_exists(const char *path) {
  RootedPath p(path);
  struct stat st;
  return p.ok() && ::lstat(p.c_str(), &st) == 0;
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
