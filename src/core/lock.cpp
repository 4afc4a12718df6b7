// "/tmp/atcmd_lock" exists while one process owns the shared ports. Other
// firmware programs create it empty; the library writes its process ID
// into it, created whole in one step (a hard link of a finished temporary
// file), so that a process that gives up waiting can tell a live owner
// from a lock left behind by a process that died holding it.
#include "core/lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/files.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

// No exchange holds the lock this long (the longest waits callers pass are
// a few seconds); an older lock is stale whoever wrote it, which also
// covers an owner ID that the system has since given to another process.
constexpr time_t kStaleLockSeconds = 60;

FixedString<16> own_id() {
  FixedString<16> id;
  id.writer().append_format("%ld\n", static_cast<long>(::getpid()));
  return id;
}

// The owner ID in a lock file: 0 when the file is empty or holds no ID,
// -1 when it cannot be read (no lock at all).
long owner_of(const char *path) {
  TextFile f(path);
  if (!f.ok()) return -1;
  char line[24] = {};
  if (!f.gets(line, sizeof line)) return 0;
  std::string_view text = view_of(line, sizeof line);
  int pid = 0;
  return scan_int(text, pid) && pid > 0 ? pid : 0;
}

long lock_owner() { return owner_of(kLockFile); }

bool is_old(const char *path) {
  RootedPath rooted(path);
  struct stat st;
  if (!rooted.ok() || ::lstat(rooted.c_str(), &st) != 0) return false;
  return ::time(nullptr) - st.st_mtime > kStaleLockSeconds;
}

bool process_alive(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// A lock nobody can be holding any more: empty (no owner record), its owner
// gone, or older than any exchange.
bool is_stale(const char *path, long owner) {
  return owner == 0 || !process_alive(owner) || is_old(path);
}

FixedString<sizeof "/tmp/atcmd_lock.4294967295.stale"> own_name(
    const char *suffix) {
  FixedString<sizeof "/tmp/atcmd_lock.4294967295.stale"> name;
  name.writer().append(kLockFile).append_format(
      ".%ld%s", static_cast<long>(::getpid()), suffix);
  return name;
}

// 0: taken, 1: held by another, -1: could not try this way.
int lock_with_owner() {
  const auto temp_name = own_name("");
  RootedPath temp(temp_name.c_str());
  RootedPath lock(kLockFile);
  if (!temp.ok() || !lock.ok()) return -1;
  const int fd = ::open(temp.c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                        0644);
  if (fd < 0) return -1;
  const FixedString<16> id = own_id();
  const std::string_view text = id.view();
  const bool written =
      ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  int result = -1;
  if (written) {
    if (::link(temp.c_str(), lock.c_str()) == 0) result = 0;
    else if (errno == EEXIST) result = 1;
  }
  ::unlink(temp.c_str());
  return result;
}

// Where a hard link cannot be made, the plain exclusive create. 0: taken,
// 1: held by another; any other failure lets the exchange go ahead
// without the lock.
int lock_plain_file() {
  RootedPath path(kLockFile);
  if (!path.ok()) return 0;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  return errno == EEXIST ? 1 : 0;
}

}  // namespace

SharedPortLock take_lock(int tries) {
  for (int i = 0; i < tries; ++i) {
    const int with_owner = lock_with_owner();
    if (with_owner == 0) return SharedPortLock(SharedPortLock::Held::kWithOwner);
    if (with_owner < 0 && lock_plain_file() == 0)
      return SharedPortLock(SharedPortLock::Held::kPlainFile);
    sleep_s(1);
  }
  give_up_lock();
  return SharedPortLock(SharedPortLock::Held::kNothing);
}

void give_up_lock() {
  const long owner = lock_owner();
  if (owner < 0 || !is_stale(kLockFile, owner)) return;
  // Take the stale lock out of the way under a name of this process's own
  // and judge what was taken: another process that gave up at the same
  // moment may already have removed it, and a new owner taken its place.
  const auto aside_name = own_name(".stale");
  RootedPath aside(aside_name.c_str());
  RootedPath lock(kLockFile);
  if (!aside.ok() || !lock.ok()) return;
  if (::rename(lock.c_str(), aside.c_str()) != 0) return;
  if (!is_stale(aside_name.c_str(), owner_of(aside_name.c_str())))
    ::link(aside.c_str(), lock.c_str());  // a live owner's: put it back
  ::unlink(aside.c_str());
}

void SharedPortLock::release() {
  const Held held = held_;
  held_ = Held::kNothing;
  if (held == Held::kNothing) return;
  if (held == Held::kWithOwner && lock_owner() != ::getpid()) return;
  atcmd_unlock();
}

}  // namespace lib3g

extern "C" {

int atcmd_lock(void) {
  const int with_owner = lib3g::lock_with_owner();
  if (with_owner >= 0) return with_owner;
  return lib3g::lock_plain_file();
}

int atcmd_unlock(void) { return lib3g::remove_file(lib3g::kLockFile); }

}  // extern "C"
