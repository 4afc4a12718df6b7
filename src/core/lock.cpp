// "/tmp/atcmd_lock" exists while one process owns the shared ports. Other
// firmware programs create it empty; the library writes an owner record
// into it, created whole in one step (a hard link of a finished temporary
// file): the owner's process ID and the moment that process started. A
// waiter can so tell a live owner from a lock left behind by a process that
// died holding it (killed in the middle of an exchange), and a process that
// the system has since given the dead owner's ID to does not pass for it.
// A lock whose owner is gone is taken over on the waiter's first try.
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

// The moment a process started, in clock ticks since boot (field 22 of
// "/proc/PID/stat"); 0 when there is no such process, or when it has ended
// and only waits for its parent to collect its exit status (a zombie: it
// holds nothing any more). Process identity is the running kernel's, so
// this is the real /proc, never one under the root.
unsigned long long start_time(long pid) {
  char path[40];
  BoundedWriter(path, sizeof path).append_format("/proc/%ld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char stat[512];
  const ssize_t n = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (n <= 0) return 0;
  // "1234 (name) S 1 ..." : the name may hold blanks and parentheses, so
  // the fields are counted from the last ')'.
  std::string_view text(stat, static_cast<size_t>(n));
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos) return 0;
  text.remove_prefix(close + 1);
  const std::string_view state = scan_word(text);  // field 3
  if (state == "Z" || state == "X" || state == "x") return 0;
  for (int field = 4; field < 22; ++field) scan_word(text);
  skip_space(text);
  unsigned long long ticks = 0;
  size_t digits = 0;
  while (digits < text.size() && is_digit(text[digits]) && digits < 20)
    ticks = ticks * 10 + static_cast<unsigned>(text[digits++] - '0');
  return digits > 0 ? ticks : 0;
}

// An owner record: "PID STARTED\n". A record of an older library holds the
// process ID alone.
struct Owner {
  long pid = 0;                    // 0: no record (the empty file); -1: no lock
  unsigned long long started = 0;  // 0: not recorded
};

FixedString<48> own_record() {
  FixedString<48> record;
  const long pid = static_cast<long>(::getpid());
  const unsigned long long started = start_time(pid);
  if (started != 0)
    record.writer().append_format("%ld %llu\n", pid, started);
  else
    record.writer().append_format("%ld\n", pid);
  return record;
}

Owner owner_of(const char *path) {
  Owner owner;
  TextFile f(path);
  if (!f.ok()) {
    owner.pid = -1;
    return owner;
  }
  char line[48] = {};
  if (!f.gets(line, sizeof line)) return owner;
  std::string_view text = view_of(line, sizeof line);
  int pid = 0;
  if (!scan_int(text, pid) || pid <= 0) return owner;
  owner.pid = pid;
  skip_space(text);
  size_t digits = 0;
  while (digits < text.size() && is_digit(text[digits]) && digits < 20)
    owner.started =
        owner.started * 10 + static_cast<unsigned>(text[digits++] - '0');
  return owner;
}

Owner lock_owner() { return owner_of(kLockFile); }

bool process_alive(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Whether the process a record names is still the one that wrote it.
bool owner_alive(const Owner &owner) {
  if (owner.started == 0) return process_alive(owner.pid);
  return start_time(owner.pid) == owner.started;
}

bool is_old(const char *path) {
  RootedPath rooted(path);
  struct stat st;
  if (!rooted.ok() || ::lstat(rooted.c_str(), &st) != 0) return false;
  return ::time(nullptr) - st.st_mtime > kStaleLockSeconds;
}

// A lock nobody can be holding any more: empty (no owner record), its owner
// gone, or older than any exchange.
bool is_stale(const char *path, const Owner &owner) {
  return owner.pid == 0 || !owner_alive(owner) || is_old(path);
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
  const FixedString<48> record = own_record();
  const std::string_view text = record.view();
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

// Takes the lock out of the way under a name of this process's own and
// judges what was taken with `gone`: another process that judged it at the
// same moment may already have removed it, and a new owner taken its
// place. A lock that is not gone after all is put back. True when this
// process removed a lock.
template <class Gone>
bool remove_lock_if(Gone gone) {
  const auto aside_name = own_name(".stale");
  RootedPath aside(aside_name.c_str());
  RootedPath lock(kLockFile);
  if (!aside.ok() || !lock.ok()) return false;
  if (::rename(lock.c_str(), aside.c_str()) != 0) return false;
  const bool removed = gone(aside_name.c_str(), owner_of(aside_name.c_str()));
  if (!removed) ::link(aside.c_str(), lock.c_str());  // a live owner's
  ::unlink(aside.c_str());
  return removed;
}

// After the tries: a lock nobody can be holding any more goes.
void remove_stale_lock() {
  remove_lock_if([](const char *path, const Owner &owner) {
    return is_stale(path, owner);
  });
}

// On any try: a lock whose recorded owner is gone goes.
bool clear_dead_lock() {
  return remove_lock_if([](const char *, const Owner &owner) {
    return owner.pid > 0 && !owner_alive(owner);
  });
}

}  // namespace

SharedPortLock take_lock(int tries) {
  for (int i = 0; i < tries; ++i) {
    int with_owner = lock_with_owner();
    // Held by a record whose owner is gone: clear it and try again at once,
    // so that a holder that died costs the next caller nothing.
    bool took_over = false;
    if (with_owner == 1) {
      const Owner owner = lock_owner();
      if (owner.pid > 0 && !owner_alive(owner) && clear_dead_lock()) {
        with_owner = lock_with_owner();
        took_over = with_owner == 0;
      }
    }
    if (with_owner == 0)
      return SharedPortLock(SharedPortLock::Held::kWithOwner, took_over);
    if (with_owner < 0 && lock_plain_file() == 0)
      return SharedPortLock(SharedPortLock::Held::kPlainFile);
    sleep_s(1);
  }
  give_up_lock();
  return SharedPortLock(SharedPortLock::Held::kNothing);
}

void give_up_lock() {
  const Owner owner = lock_owner();
  if (owner.pid < 0 || !is_stale(kLockFile, owner)) return;
  remove_stale_lock();
}

void SharedPortLock::release() {
  const Held held = held_;
  held_ = Held::kNothing;
  if (held == Held::kNothing) return;
  if (held == Held::kWithOwner && lock_owner().pid != ::getpid()) return;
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
