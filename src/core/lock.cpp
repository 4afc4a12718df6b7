// "/tmp/atcmd_lock" exists while one process owns the shared ports. Other
// firmware programs create it empty. The library creates it whole in one
// step (a hard link of a finished temporary file) with an owner record,
// "PID flock", and holds an flock on it for as long as it owns it. The
// kernel drops that flock the moment the owner ends, however it ends, so a
// waiter that can take the flock knows the owner is gone, whatever process
// the system has since given its ID to: it takes the lock over at once, on
// its first try, and only one waiter can. atcmd_lock, which returns with
// the lock held and keeps nothing open, writes the older record, "PID",
// judged by whether that process still runs.
//
// "/tmp" is open to every process of the router. The lock's temporary and
// aside names are unpredictable and made with O_EXCL, never opened through
// a link; every open of the lock is O_NOFOLLOW | O_NONBLOCK and takes a
// regular file only, so a FIFO or device planted at the path never blocks
// an open. Anything at the path that is not a regular file (a FIFO, a
// link, live or dangling, a directory, a device) is no lock: it is moved
// aside at once and removed. A record whose owner holds its flock is that
// owner's for as long as it holds it, however long its exchange takes.
#include "core/lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "core/files.h"
#include "core/platform.h"
#include "core/text.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

// A lock without a flock record (the empty file of other firmware
// programs, atcmd_lock's "PID") this old is stale: no exchange takes this
// long, and it covers an owner ID that the system has since given to
// another process. A flock record never goes stale by age: its flock tells
// whether its owner still runs.
constexpr time_t kStaleLockSeconds = 60;

constexpr std::string_view kFlockMark = "flock";

struct Owner {
  long pid = 0;       // 0: no record (the empty file); -1: no lock at all
  bool flock = false; // the owner holds the file's flock while it owns it
};

// "4711 flock\n" or "4711\n".
Owner parse_record(std::string_view text) {
  Owner owner;
  int pid = 0;
  if (!scan_int(text, pid) || pid <= 0) return owner;
  owner.pid = pid;
  skip_space(text);
  owner.flock = starts_with(text, kFlockMark);
  return owner;
}

// Opens a lock file: never through a link, never waiting (a FIFO would
// block a plain open until a writer came), a regular file only. -1
// otherwise.
int open_regular(const char *rooted, int flags) {
  const int fd =
      ::open(rooted, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The record of the lock file at a rooted path; pid -1 when there is no
// regular file there.
Owner owner_at(const char *rooted) {
  Owner owner;
  owner.pid = -1;
  const int fd = open_regular(rooted, O_RDONLY);
  if (fd < 0) return owner;
  char line[48] = {};
  const ssize_t n = ::pread(fd, line, sizeof line - 1, 0);
  ::close(fd);
  if (n <= 0) return Owner{};
  std::string_view text(line, static_cast<size_t>(n));
  const size_t end = text.find('\n');
  return parse_record(end == std::string_view::npos ? text
                                                    : text.substr(0, end));
}

Owner lock_owner() {
  RootedPath lock(kLockFile);
  if (!lock.ok()) {
    Owner none;
    none.pid = -1;
    return none;
  }
  return owner_at(lock.c_str());
}

FixedString<48> own_record(bool flock) {
  FixedString<48> record;
  record.writer().append_format("%ld%s\n", static_cast<long>(::getpid()),
                                flock ? " flock" : "");
  return record;
}

// Whether a process runs: it exists and has not ended (a zombie only waits
// for its parent to collect its exit status and holds nothing). Process
// identity is the running kernel's, so this is the real /proc, never one
// under the root.
bool process_alive(long pid) {
  if (pid == static_cast<long>(::getpid())) return true;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  char path[40];
  BoundedWriter(path, sizeof path).append_format("/proc/%ld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // no /proc: the signal test stands
  char stat[256];
  const ssize_t n = ::read(fd, stat, sizeof stat - 1);
  ::close(fd);
  if (n <= 0) return true;
  // "1234 (name) Z ..." : the name may hold blanks and parentheses.
  std::string_view text(stat, static_cast<size_t>(n));
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos) return true;
  text.remove_prefix(close + 1);
  const std::string_view state = scan_word(text);
  return state != "Z" && state != "X" && state != "x";
}

// Whether the flock of the file open as fd is free: then nobody owns it.
bool flock_free(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return true;
  }
  return false;
}

// Whether the owner a record names has ended: for a flock record, whether
// the file's flock is free; for an older record, whether the process runs.
// Whether nobody holds the flock of the lock file at a rooted path.
bool nobody_holds(const char *rooted) {
  const int fd = open_regular(rooted, O_RDONLY);
  if (fd < 0) return false;
  const bool gone = flock_free(fd);
  ::close(fd);
  return gone;
}

bool owner_gone(const char *rooted, const Owner &owner) {
  return owner.flock ? nobody_holds(rooted) : !process_alive(owner.pid);
}

bool is_old(const char *rooted) {
  struct stat st;
  if (::lstat(rooted, &st) != 0) return false;
  return ::time(nullptr) - st.st_mtime > kStaleLockSeconds;
}

// A lock nobody can be holding any more: empty (no owner record), its owner
// gone, or, without a flock record, older than any exchange. A file read
// as empty while another process holds its flock is an owner's record
// being rewritten (a takeover truncates it and writes its own): it is that
// owner's, not an empty lock.
bool is_stale(const char *rooted, const Owner &owner) {
  if (owner.pid < 0) return false;
  if (owner.pid == 0) return nobody_holds(rooted);
  return owner_gone(rooted, owner) || (!owner.flock && is_old(rooted));
}

// A name for the lock's temporary or aside file that no other process can
// predict, rooted: "/tmp/.atcmd_lock." and twelve random hex digits.
struct PrivateName {
  bool make() {
    RootedPath lock(kLockFile);
    return lock.ok() && private_name(lock.c_str(), path, sizeof path);
  }
  char path[kMaxPath];
};

// Tries a few fresh names when one is taken (planted beforehand).
constexpr int kNameTries = 4;

bool write_all(int fd, std::string_view text) {
  return ::pwrite(fd, text.data(), text.size(), 0) ==
         static_cast<ssize_t>(text.size());
}

// Creates the record's file under a private name, in *temp. -1 when none
// could be made.
int create_record_file(PrivateName &temp) {
  for (int i = 0; i < kNameTries; ++i) {
    if (!temp.make()) return -1;
    const int fd =
        ::open(temp.path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
               0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Creates the lock with this process's record. With `hold`, the file is
// locked (flock) before it becomes the lock and stays open in *fd.
// 0: taken, 1: held by another, -1: could not try this way.
int lock_with_owner(bool hold, int *fd_out) {
  PrivateName temp_name;
  RootedPath lock(kLockFile);
  if (!lock.ok()) return -1;
  const int fd = create_record_file(temp_name);
  if (fd < 0) return -1;
  const char *temp = temp_name.path;
  // Where the file system takes no flock, the older record.
  const bool locked = hold && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const FixedString<48> record = own_record(locked);
  int result = -1;
  if (write_all(fd, record.view())) {
    if (::link(temp, lock.c_str()) == 0) result = 0;
    else if (errno == EEXIST) result = 1;
  }
  ::unlink(temp);
  if (result == 0 && locked) {
    *fd_out = fd;
  } else {
    ::close(fd);
  }
  return result;
}

// Takes over a flock record whose owner has ended: the flock of the lock
// file is taken, and the file is made this process's own. Only one waiter
// can hold the flock, so only one takes the lock over.
bool take_over(int *fd_out) {
  RootedPath lock(kLockFile);
  if (!lock.ok()) return false;
  const int fd = open_regular(lock.c_str(), O_RDWR);
  if (fd < 0) return false;
  struct stat held, now;
  const bool ours = ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                    ::fstat(fd, &held) == 0 &&
                    ::lstat(lock.c_str(), &now) == 0 &&
                    held.st_dev == now.st_dev && held.st_ino == now.st_ino;
  // The file still is the lock (not one its owner released meanwhile), and
  // its record is still a flock record, which only an owner holding the
  // flock could have rewritten.
  char line[48] = {};
  const ssize_t n = ours ? ::pread(fd, line, sizeof line - 1, 0) : -1;
  const Owner owner =
      n > 0 ? parse_record(std::string_view(line, static_cast<size_t>(n)))
            : Owner{};
  if (!ours || !owner.flock || ::ftruncate(fd, 0) != 0 ||
      !write_all(fd, own_record(true).view())) {
    ::close(fd);
    return false;
  }
  *fd_out = fd;
  return true;
}

// Where a hard link cannot be made, the plain exclusive create. 0: taken,
// 1: held by another; any other failure lets the exchange go ahead
// without the lock.
int lock_plain_file() {
  RootedPath path(kLockFile);
  if (!path.ok()) return 0;
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        0644);
  if (fd >= 0) {
    ::close(fd);
    return 0;
  }
  return errno == EEXIST ? 1 : 0;
}

// A directory entry as the kernel's getdents64 lays it out.
struct DirEntry {
  uint64_t ino;
  int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

// Bounds on clearing a directory planted at the lock's path: the listings
// of its entries, and how deep its subdirectories are emptied.
constexpr int kClearListings = 8;
constexpr int kClearDepth = 2;

// Empties the directory open as dir_fd, never following a link: it is made
// this process's own and private first (mode 0700), so that its former
// owner can add nothing more; a subdirectory is emptied in turn, kClearDepth
// levels at most.
void empty_directory(int dir_fd, int depth) {
  (void)::fchown(dir_fd, ::geteuid(), ::getegid());
  (void)::fchmod(dir_fd, 0700);
  alignas(8) char buffer[512];
  for (int listing = 0; listing < kClearListings; ++listing) {
    ::lseek(dir_fd, 0, SEEK_SET);
    const long got = ::syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
    if (got <= 0) return;
    for (long at = 0; at < got;) {
      const DirEntry *e = reinterpret_cast<const DirEntry *>(buffer + at);
      if (e->reclen == 0) return;
      at += e->reclen;
      if (e->name[0] == '.' &&
          (e->name[1] == '\0' || (e->name[1] == '.' && e->name[2] == '\0')))
        continue;
      if (::unlinkat(dir_fd, e->name, 0) == 0 || depth + 1 >= kClearDepth)
        continue;
      const int sub = ::openat(dir_fd, e->name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      empty_directory(sub, depth + 1);
      ::close(sub);
      ::unlinkat(dir_fd, e->name, AT_REMOVEDIR);
    }
  }
}

// Removes what was moved aside under a private name: a file, a link, a
// FIFO or a device is unlinked (never followed); a directory is emptied and
// removed.
void remove_aside(const char *rooted) {
  if (::unlink(rooted) == 0 || errno == ENOENT) return;
  const int fd =
      ::open(rooted, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  empty_directory(fd, 0);
  ::close(fd);
  ::rmdir(rooted);
}

// Takes the lock out of the way under a name of this process's own and
// judges what was taken with `gone`: another process that judged it at the
// same moment may already have removed it, and a new owner taken its
// place. A lock that is not gone after all is put back. True when this
// process removed a lock.
bool remove_lock_if(bool (*gone)(const char *aside, const Owner &owner)) {
  PrivateName aside;
  RootedPath lock(kLockFile);
  if (!aside.make() || !lock.ok()) return false;
  if (::rename(lock.c_str(), aside.path) != 0) return false;
  const bool removed = gone(aside.path, owner_at(aside.path));
  if (!removed) ::link(aside.path, lock.c_str());  // a live owner's
  remove_aside(aside.path);
  return removed;
}

// Anything but a regular file at the lock's path is no lock: moved aside
// at once and removed. A regular file found aside after all (a lock that
// an owner created just after the look) is put back. True when something
// was cleared.
bool clear_irregular_lock() {
  RootedPath lock(kLockFile);
  struct stat st;
  if (!lock.ok() || ::lstat(lock.c_str(), &st) != 0 || S_ISREG(st.st_mode))
    return false;
  return remove_lock_if([](const char *aside, const Owner &) {
    struct stat now;
    return ::lstat(aside, &now) != 0 || !S_ISREG(now.st_mode);
  });
}

// On any try: an older record whose process has ended goes.
bool clear_dead_lock() {
  return remove_lock_if([](const char *, const Owner &owner) {
    return owner.pid > 0 && !owner.flock && !process_alive(owner.pid);
  });
}

// Removes the lock this process holds (through fd, its flock, or -1 where
// the file system took none), only while it is still this process's: the
// same file, naming this process. The flock goes with the descriptor,
// after the removal.
void remove_held(int fd) {
  RootedPath lock(kLockFile);
  struct stat mine, now;
  const bool same_file = fd < 0 || (::fstat(fd, &mine) == 0 && lock.ok() &&
                                    ::lstat(lock.c_str(), &now) == 0 &&
                                    mine.st_dev == now.st_dev &&
                                    mine.st_ino == now.st_ino);
  if (same_file && lock_owner().pid == ::getpid()) atcmd_unlock();
  if (fd >= 0) ::close(fd);
}

}  // namespace

SharedPortLock take_lock(int tries) {
  for (int i = 0; i < tries; ++i) {
    int fd = -1;
    int with_owner = lock_with_owner(true, &fd);
    bool took_over = false;
    // Something planted at the path that is no lock goes at once.
    if (with_owner == 1 && clear_irregular_lock())
      with_owner = lock_with_owner(true, &fd);
    // Held by a record whose owner has ended: take it over at once, so
    // that a holder that died costs the next caller nothing.
    if (with_owner == 1) {
      const Owner owner = lock_owner();
      if (owner.pid > 0 && owner.flock && take_over(&fd)) {
        with_owner = 0;
        took_over = true;
      } else if (owner.pid > 0 && !owner.flock &&
                 !process_alive(owner.pid) && clear_dead_lock()) {
        with_owner = lock_with_owner(true, &fd);
        took_over = with_owner == 0;
      }
    }
    if (with_owner == 0)
      return SharedPortLock(SharedPortLock::Held::kWithOwner, fd, took_over);
    if (with_owner < 0 && lock_plain_file() == 0)
      return SharedPortLock(SharedPortLock::Held::kPlainFile, -1, false);
    sleep_s(1);
  }
  give_up_lock();
  return SharedPortLock();
}

void give_up_lock() {
  if (clear_irregular_lock()) return;
  const Owner owner = lock_owner();
  if (owner.pid < 0) return;
  // A flock record of an owner that has ended goes under its flock, as a
  // takeover would: the lock is never out of its place while another
  // process may be creating its own. An owner that still holds the flock
  // keeps its lock, however long it has held it.
  if (owner.flock) {
    int fd = -1;
    if (take_over(&fd)) remove_held(fd);
    return;
  }
  RootedPath lock(kLockFile);
  if (!lock.ok() || !is_stale(lock.c_str(), owner)) return;
  remove_lock_if([](const char *aside_path, const Owner &aside) {
    return is_stale(aside_path, aside);
  });
}

void SharedPortLock::release() {
  const Held held = held_;
  const int fd = fd_;
  held_ = Held::kNothing;
  fd_ = -1;
  if (held == Held::kNothing) return;
  if (held == Held::kPlainFile) {
    atcmd_unlock();
    return;
  }
  remove_held(fd);
}

}  // namespace lib3g

extern "C" {

int atcmd_lock(void) {
  // The caller holds the lock past this call, with nothing kept open for
  // it: the older record, judged by whether the caller still runs.
  int with_owner = lib3g::lock_with_owner(false, nullptr);
  if (with_owner == 1 && lib3g::clear_irregular_lock())
    with_owner = lib3g::lock_with_owner(false, nullptr);
  if (with_owner >= 0) return with_owner;
  return lib3g::lock_plain_file();
}

int atcmd_unlock(void) { return lib3g::remove_file(lib3g::kLockFile); }

}  // extern "C"
