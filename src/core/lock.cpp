// "/tmp/atcmd_lock" exists while one process owns the shared ports. Other
// firmware programs create it empty. The library creates it whole in one
// step (a file made without a name, or under a private one, given the
// lock's name by a hard link once it holds its record) with an owner
// record, "PID flock", and holds an flock on it for as long as it owns it.
// The kernel drops that flock the moment the owner ends, however it ends,
// so a waiter that can take the flock knows the owner is gone, whatever
// process the system has since given its ID to: it takes the lock over at
// once, on its first try, and only one waiter can. atcmd_lock, which
// returns with the lock held and keeps nothing open, writes the older
// record, "PID", judged by whether that process still runs.
//
// A caller that finds the lock held waits at most its tries' seconds, but
// not for whole seconds between tries: it watches the lock file (inotify)
// and tries again the moment the file is unlinked, or closed by an owner
// that died holding it, and at least once a second for a lock that tells
// nothing when its owner ends (an older program's). The library's waiters
// take their turns in the order they came: each has a slot in
// "/tmp/atcmd_lock.queue" with the time it began to wait, and owns the
// slot through an OFD lock on its bytes, which the kernel drops when the
// waiter ends, so a dead waiter's place is free at once. Only the earliest
// live waiter tries the lock and watches it; the others watch the queue
// and move up when the one ahead leaves its slot, as it does when it has
// taken the lock. A caller that finds someone waiting queues behind them
// even when the lock is free for a moment, so the process that has just
// released the port (or one that polls it without a pause) gets it after
// those already waiting, never before. A waiter that leaves the free lock
// lying longer than a short grace (stopped, or far behind) is passed over.
// The queue only orders the library's callers: it exists while someone
// waits (the last to leave removes it), and where it cannot be made or
// read a caller waits as before; the lock file alone decides who owns the
// port.
//
// "/tmp" is open to every process of the router. The lock's temporary and
// aside names are unpredictable and made with O_EXCL, never opened through
// a link; every open of the lock is O_NOFOLLOW | O_NONBLOCK and takes a
// regular file only, so a FIFO or device planted at the path never blocks
// an open. Anything at the path that is not a regular file (a FIFO, a
// link, live or dangling, a directory, a device) is no lock: it is moved
// aside at once and removed. A record whose owner holds its flock is that
// owner's for as long as it holds it, however long its exchange takes. The
// queue is written only when it is a regular file of this user's with no
// other name, never through a link.
#include "core/lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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
  long pid = 0;        // 0: no record (the empty file); -1: no lock at all
  bool flock = false;  // the owner holds the file's flock while it owns it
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
  const int fd = ::open(rooted, flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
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

FixedString<48> own_record(long pid, bool flock) {
  FixedString<48> record;
  record.writer().append_format("%ld%s\n", pid, flock ? " flock" : "");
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

// Takes the file's flock (with `hold`) and writes this process's record
// into it, before it becomes the lock. Where the file system takes no
// flock, the older record.
bool write_own_record(int fd, bool hold, bool *locked, long *pid) {
  *locked = hold && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  *pid = static_cast<long>(::getpid());
  return write_all(fd, own_record(*pid, *locked).view());
}

// Gives the lock's name to a file made without one (O_TMPFILE) in the
// lock's directory, through its /proc/self/fd entry: 0 done, 1 the name is
// taken, -1 no name can be given this way (no /proc, or no such file).
int link_unnamed(int fd, const char *rooted_lock) {
  char self[40];
  BoundedWriter(self, sizeof self).append_format("/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, rooted_lock, AT_SYMLINK_FOLLOW) == 0)
    return 0;
  return errno == EEXIST ? 1 : -1;
}

// A file without a name in the lock's directory; -1 where the file system
// makes none.
int create_unnamed(const char *rooted_lock) {
  char dir[kMaxPath];
  const char *slash = std::strrchr(rooted_lock, '/');
  const size_t length =
      slash == nullptr ? 0 : static_cast<size_t>(slash - rooted_lock);
  if (length == 0 || length >= sizeof dir) return -1;
  std::memcpy(dir, rooted_lock, length);
  dir[length] = '\0';
  return ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
}

// Creates the lock with this process's record. With `hold`, the file is
// locked (flock) before it becomes the lock and stays open in *fd_out.
// 0: taken (the record's ID in *pid_out), 1: held by another, -1: could
// not try this way.
int lock_with_owner(bool hold, int *fd_out, long *pid_out) {
  RootedPath lock(kLockFile);
  if (!lock.ok()) return -1;
  bool locked = false;
  long pid = 0;
  int result = -1;
  int fd = create_unnamed(lock.c_str());
  if (fd >= 0) {
    result = write_own_record(fd, hold, &locked, &pid)
                 ? link_unnamed(fd, lock.c_str())
                 : -2;
    if (result == -1) {
      // No /proc to link through: under a private name instead.
      ::close(fd);
      fd = -1;
    }
  }
  if (fd < 0) {
    PrivateName temp;
    fd = create_record_file(temp);
    if (fd < 0) return -1;
    result = -1;
    if (write_own_record(fd, hold, &locked, &pid)) {
      if (::link(temp.path, lock.c_str()) == 0)
        result = 0;
      else if (errno == EEXIST)
        result = 1;
    }
    ::unlink(temp.path);
  }
  if (result == 0 && pid_out != nullptr) *pid_out = pid;
  if (result == 0 && locked) {
    *fd_out = fd;
  } else {
    ::close(fd);
  }
  return result < 0 ? -1 : result;
}

// Takes over a flock record whose owner has ended: the flock of the lock
// file is taken, and the file is made this process's own. Only one waiter
// can hold the flock, so only one takes the lock over.
bool take_over(int *fd_out, long *pid_out) {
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
  const long pid = static_cast<long>(::getpid());
  if (!ours || !owner.flock || ::ftruncate(fd, 0) != 0 ||
      !write_all(fd, own_record(pid, true).view())) {
    ::close(fd);
    return false;
  }
  *fd_out = fd;
  *pid_out = pid;
  return true;
}

// Takes over the lock when its flock is free. The flock is probed through
// a descriptor opened for reading first: a waiter that finds the owner
// alive closes nothing opened for writing, which would wake the waiter
// watching the lock for its owner's end.
bool take_over_if_free(int *fd_out, long *pid_out) {
  RootedPath lock(kLockFile);
  return lock.ok() && nobody_holds(lock.c_str()) && take_over(fd_out, pid_out);
}

// Where a hard link cannot be made, the plain exclusive create. 0: taken,
// 1: held by another; any other failure lets the exchange go ahead
// without the lock.
int lock_plain_file() {
  RootedPath path(kLockFile);
  if (!path.ok()) return 0;
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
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
// same file, still with the record this process wrote as `pid`. The flock
// goes with the descriptor, after the removal.
void remove_held(int fd, long pid) {
  RootedPath lock(kLockFile);
  if (!lock.ok()) {
    if (fd >= 0) ::close(fd);
    return;
  }
  bool mine = false;
  if (fd < 0) {
    mine = lock_owner().pid == pid;
  } else {
    struct stat held, now;
    char line[48] = {};
    mine = ::fstat(fd, &held) == 0 && ::lstat(lock.c_str(), &now) == 0 &&
           held.st_dev == now.st_dev && held.st_ino == now.st_ino &&
           ::pread(fd, line, sizeof line - 1, 0) > 0 &&
           parse_record(line).pid == pid;
  }
  if (mine) (void)remove_file(kLockFile);
  if (fd >= 0) ::close(fd);
}

// ---- The waiters' turn ----

// A try's second: the longest a waiter waits between two tries, for a lock
// whose owner's end gives no sign.
constexpr long long kTryUs = 1000000;
// How long the earliest waiter may leave a free lock lying before the next
// goes ahead of it. A waiter woken by the release takes the lock within a
// millisecond or two; one that takes longer is stopped or far behind.
constexpr long long kTurnGraceUs = 100000;
// A record older than the longest any caller waits (the SMS path's ten
// tries) is a stopped waiter's: it holds its slot but no longer its turn.
constexpr long long kRecordLifeUs = 12 * kTryUs;
// Bounds on one take: rounds of try-and-wait per try's second (a waiter is
// woken by every release and every change of the queue), tries again at
// once when the lock went between the try and the watch, attempts to join
// a queue that its last waiter is removing.
constexpr int kRoundsPerTry = 4096;
constexpr int kQuickRetries = 3;
constexpr long long kBusyPauseUs = 10000;
constexpr int kJoinAttempts = 8;

static_assert(sizeof(QueueRecord) == 16, "a slot is 16 bytes");
static_assert(kQueueSlots <= 64, "one bit per slot in a 64-bit set");
constexpr off_t kSlotSize = sizeof(QueueRecord);

// The check makes a slot written in part, or by something else, count as
// empty.
constexpr uint32_t record_check(int64_t arrival, int32_t pid) {
  const uint64_t a = static_cast<uint64_t>(arrival);
  return (static_cast<uint32_t>(a) ^ static_cast<uint32_t>(a >> 32) ^
          static_cast<uint32_t>(pid)) *
             2654435761u ^
         0x51554555u;
}

bool record_valid(const QueueRecord &r) {
  return r.pid > 0 && r.check == record_check(r.arrival_us, r.pid);
}

// Whether a waiter came before another: by arrival, then by slot.
bool earlier(const QueueRecord &a, int a_slot, const QueueRecord &b,
             int b_slot) {
  return a.arrival_us != b.arrival_us ? a.arrival_us < b.arrival_us
                                      : a_slot < b_slot;
}

// OFD locks belong to an open file, not to a process, and end with it.
struct flock byte_range(short type, off_t start, off_t length) {
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  return range;
}

// true: taken.
bool lock_range(int fd, short type, off_t start, off_t length) {
  struct flock range = byte_range(type, start, length);
  return ::fcntl(fd, F_OFD_SETLK, &range) == 0;
}

// 1: another open file holds a lock on the range, 0: nobody does, -1: no
// OFD locks here.
int range_held(int fd, off_t start, off_t length) {
  struct flock range = byte_range(F_WRLCK, start, length);
  if (::fcntl(fd, F_OFD_GETLK, &range) != 0) return -1;
  return range.l_type == F_UNLCK ? 0 : 1;
}

int read_queue(int fd, QueueRecord (&records)[kQueueSlots]) {
  const ssize_t n = ::pread(fd, records, sizeof records, 0);
  return n > 0 ? static_cast<int>(n / kSlotSize) : 0;
}

bool lock_is_free() {
  RootedPath lock(kLockFile);
  struct stat st;
  return lock.ok() && ::lstat(lock.c_str(), &st) != 0 && errno == ENOENT;
}

// What wakes the waiter whose turn it is: the lock unlinked (its link count
// changes), closed by an owner that ended holding it (it wrote the file),
// or moved away.
constexpr uint32_t kLockEvents =
    IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
// What wakes the others: a slot written (a waiter came or left), a
// waiter's end (it had the queue open for writing), the queue's removal.
constexpr uint32_t kQueueEvents =
    IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;

// One call's place among the waiters: its slot in the queue, the inotify
// descriptor it waits on, and what it has seen of the waiter ahead of it.
// Everything is given back when it goes, on every path out of take_lock.
class Waiter {
 public:
  Waiter() = default;
  Waiter(const Waiter &) = delete;
  Waiter &operator=(const Waiter &) = delete;
  ~Waiter() {
    leave();
    if (notify_ >= 0) ::close(notify_);
  }

  // Whether this caller may try the lock: no live waiter came before it
  // (before a caller not queued yet: none at all), or the one ahead let
  // the free lock lie past the grace.
  bool my_turn();
  // Takes a slot in the queue, stamped with the time of this call's first
  // wait; once per call. A caller that gets none waits without a place.
  void join();
  // Waits at most `left` microseconds, and at most a try's second: for the
  // lock to be freed when it is this caller's turn, otherwise for the
  // queue to change.
  void wait(bool turn, long long left);

 private:
  struct Ahead {
    int slot = -1;
    int64_t arrival_us = 0;
    int32_t pid = 0;
    bool exists() const { return slot >= 0; }
    bool is(const Ahead &other) const {
      return slot == other.slot && arrival_us == other.arrival_us &&
             pid == other.pid;
    }
  };
  bool earliest_ahead(Ahead *ahead) const;
  bool ready_to_wait();
  bool watch(const char *path, uint32_t events, int *watch_id);
  void unwatch(int *watch_id);
  void drain();
  void leave();

  int queue_ = -1;  // the queue, read-write, while this call has a slot
  int slot_ = -1;
  int64_t arrival_us_ = 0;
  dev_t queue_dev_ = 0;
  ino_t queue_ino_ = 0;
  bool joined_ = false;
  int notify_ = -1;
  bool notify_failed_ = false;
  int lock_watch_ = -1;
  int queue_watch_ = -1;
  int quick_retries_ = 0;
  // The waiter ahead while the lock was seen free, and since when.
  Ahead idle_;
  long long idle_since_ = -1;
  // Waiters that came up to then let the free lock lie past their grace.
  int64_t passed_until_us_ = INT64_MIN;
};

// The earliest live waiter that came before this one, if any. A slot's
// record counts only while its owner holds the slot's lock.
bool Waiter::earliest_ahead(Ahead *ahead) const {
  int fd = queue_;
  if (fd < 0) {
    RootedPath queue(kQueueFile);
    // No queue (the common case: nobody waits) is one failed open.
    fd = queue.ok() ? open_regular(queue.c_str(), O_RDONLY) : -1;
    if (fd < 0) return false;
  }
  QueueRecord records[kQueueSlots];
  const int count = read_queue(fd, records);
  const long long now = monotonic_us();
  QueueRecord mine = {};
  mine.arrival_us = arrival_us_;
  uint64_t dead = 0;  // one bit per slot
  bool found = false;
  for (int round = 0; round < count && !found; ++round) {
    int best = -1;
    for (int i = 0; i < count; ++i) {
      const QueueRecord &r = records[i];
      if (i == slot_ || (dead >> i & 1) != 0 || !record_valid(r) ||
          now - r.arrival_us > kRecordLifeUs)
        continue;
      if (slot_ >= 0 && !earlier(r, i, mine, slot_)) continue;
      if (r.arrival_us <= passed_until_us_) continue;
      if (best < 0 || earlier(r, i, records[best], best)) best = i;
    }
    if (best < 0) break;
    const int held = range_held(fd, best * kSlotSize, kSlotSize);
    if (held < 0) break;  // the queue cannot tell who lives
    if (held == 0) {
      dead |= uint64_t{1} << best;
      continue;
    }
    *ahead = Ahead{best, records[best].arrival_us, records[best].pid};
    found = true;
  }
  if (fd != queue_) ::close(fd);
  return found;
}

bool Waiter::my_turn() {
  Ahead ahead;
  if (!earliest_ahead(&ahead) || !lock_is_free()) {
    idle_since_ = -1;
    return !ahead.exists();
  }
  const long long now = monotonic_us();
  if (idle_since_ < 0 || !idle_.is(ahead)) {
    idle_ = ahead;
    idle_since_ = now;
    return false;
  }
  if (now - idle_since_ < kTurnGraceUs) return false;
  // Passed over for the rest of this call, with any that came before it
  // (none of them alive but stalled too); one behind it that stalls as
  // well gets its own grace.
  passed_until_us_ = ahead.arrival_us;
  idle_since_ = -1;
  return my_turn();
}

// Claims the first free slot: a live waiter's is locked, a left or dead
// one's is not. -1: the queue is full.
int claim_slot(int fd) {
  for (int i = 0; i < kQueueSlots; ++i) {
    if (lock_range(fd, F_WRLCK, i * kSlotSize, kSlotSize)) return i;
    if (errno != EAGAIN && errno != EACCES) return -1;
  }
  return -1;
}

void Waiter::join() {
  if (joined_) return;
  joined_ = true;
  RootedPath queue(kQueueFile);
  if (!queue.ok()) return;
  for (int attempt = 0; attempt < kJoinAttempts; ++attempt) {
    const int fd =
        ::open(queue.c_str(),
               O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) return;
    struct stat st, now;
    // Only this user's own file with no other name is ever written.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_uid != ::geteuid()) {
      ::close(fd);
      return;
    }
    if (!lock_range(fd, F_RDLCK, kQueuePresenceByte, 1)) {
      const int error = errno;
      // No OFD locks here: nobody can use a queue, and an empty one made
      // just now goes again.
      if (error != EAGAIN && error != EACCES && st.st_size == 0)
        ::unlink(queue.c_str());
      ::close(fd);
      if (error == EAGAIN || error == EACCES) continue;  // being removed
      return;
    }
    // Removed by its last waiter between the open and the lock: another.
    if (::lstat(queue.c_str(), &now) != 0 || now.st_dev != st.st_dev ||
        now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    const int slot = claim_slot(fd);
    const QueueRecord mine =
        queue_record(monotonic_us(), static_cast<int32_t>(::getpid()));
    if (slot < 0 ||
        ::pwrite(fd, &mine, sizeof mine, slot * kSlotSize) != sizeof mine) {
      ::close(fd);
      return;
    }
    queue_ = fd;
    slot_ = slot;
    arrival_us_ = mine.arrival_us;
    queue_dev_ = st.st_dev;
    queue_ino_ = st.st_ino;
    return;
  }
}

void Waiter::leave() {
  if (queue_ < 0) return;
  const QueueRecord none = {};
  (void)::pwrite(queue_, &none, sizeof none, slot_ * kSlotSize);
  // The last to leave removes the queue: nobody else holds its presence
  // byte, and nobody can take it while this waiter holds it exclusively.
  if (lock_range(queue_, F_WRLCK, kQueuePresenceByte, 1)) {
    RootedPath queue(kQueueFile);
    struct stat st;
    if (queue.ok() && ::lstat(queue.c_str(), &st) == 0 &&
        st.st_dev == queue_dev_ && st.st_ino == queue_ino_)
      ::unlink(queue.c_str());
  }
  ::close(queue_);
  queue_ = -1;
  slot_ = -1;
}

bool Waiter::ready_to_wait() {
  if (notify_ < 0 && !notify_failed_) {
    notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    notify_failed_ = notify_ < 0;
  }
  return notify_ >= 0;
}

// Watches the file at a path; false (errno ENOENT: there is none) when it
// cannot.
bool Waiter::watch(const char *path, uint32_t events, int *watch_id) {
  RootedPath rooted(path);
  if (!rooted.ok()) {
    errno = EINVAL;
    return false;
  }
  const int id = ::inotify_add_watch(notify_, rooted.c_str(), events);
  if (id < 0) return false;
  // A watch on a file that has since been replaced at the path goes.
  if (*watch_id >= 0 && *watch_id != id) ::inotify_rm_watch(notify_, *watch_id);
  *watch_id = id;
  return true;
}

void Waiter::unwatch(int *watch_id) {
  if (*watch_id < 0) return;
  ::inotify_rm_watch(notify_, *watch_id);
  *watch_id = -1;
}

// Reads the events that woke this waiter, so that the next wait waits for
// new ones. (A watch whose file is gone has ended by itself; removing it
// again does no harm.)
void Waiter::drain() {
  alignas(inotify_event) char events[256];
  (void)!::read(notify_, events, sizeof events);
}

void Waiter::wait(bool turn, long long left) {
  long long timeout = left < kTryUs ? left : kTryUs;
  if (!ready_to_wait()) {
    // No inotify (the user's instances are used up): a pause, as ever.
    sleep_us(static_cast<unsigned>(timeout));
    return;
  }
  if (turn) {
    unwatch(&queue_watch_);
    if (!watch(kLockFile, kLockEvents, &lock_watch_) && errno == ENOENT) {
      // The lock went between the try and the watch: try again at once, a
      // few times in a row at most.
      if (++quick_retries_ <= kQuickRetries) return;
      if (timeout > kBusyPauseUs) timeout = kBusyPauseUs;
    }
  } else {
    unwatch(&lock_watch_);
    (void)watch(kQueueFile, kQueueEvents, &queue_watch_);
    // The lock lies free: the waiter ahead has until its grace is up.
    if (idle_since_ >= 0) {
      const long long grace = kTurnGraceUs - (monotonic_us() - idle_since_);
      if (grace <= 0) return;
      if (grace < timeout) timeout = grace;
    }
  }
  quick_retries_ = 0;
  const int woken = wait_readable(notify_, static_cast<unsigned>(timeout));
  if (woken > 0) drain();
  if (woken < 0) sleep_us(static_cast<unsigned>(timeout));
}

// One try, as the lock stands now.
struct Try {
  enum Result { kHeld, kWithOwner, kPlainFile } result = kHeld;
  int fd = -1;
  long pid = 0;
  bool took_over = false;
};

Try try_once() {
  Try t;
  int with_owner = lock_with_owner(true, &t.fd, &t.pid);
  // Something planted at the path that is no lock goes at once.
  if (with_owner == 1 && clear_irregular_lock())
    with_owner = lock_with_owner(true, &t.fd, &t.pid);
  // Held by a record whose owner has ended: take it over at once, so that
  // a holder that died costs the next caller nothing.
  if (with_owner == 1) {
    const Owner owner = lock_owner();
    if (owner.pid > 0 && owner.flock && take_over_if_free(&t.fd, &t.pid)) {
      with_owner = 0;
      t.took_over = true;
    } else if (owner.pid > 0 && !owner.flock && !process_alive(owner.pid) &&
               clear_dead_lock()) {
      with_owner = lock_with_owner(true, &t.fd, &t.pid);
      t.took_over = with_owner == 0;
    }
  }
  if (with_owner == 0)
    t.result = Try::kWithOwner;
  else if (with_owner < 0 && lock_plain_file() == 0)
    t.result = Try::kPlainFile;
  return t;
}

}  // namespace

QueueRecord queue_record(int64_t arrival_us, int32_t pid) {
  return QueueRecord{arrival_us, pid, record_check(arrival_us, pid)};
}

SharedPortLock take_lock(int tries) {
  Waiter waiter;
  const long long deadline =
      monotonic_us() + static_cast<long long>(tries) * kTryUs;
  const int rounds = tries > 0 ? tries * kRoundsPerTry : 0;
  for (int round = 0; round < rounds; ++round) {
    const bool turn = waiter.my_turn();
    if (turn) {
      const Try t = try_once();
      switch (t.result) {
        case Try::kWithOwner:
          return SharedPortLock(SharedPortLock::Held::kWithOwner, t.fd, t.pid,
                                t.took_over);
        case Try::kPlainFile:
          return SharedPortLock(SharedPortLock::Held::kPlainFile, -1, 0, false);
        case Try::kHeld:
          break;
      }
    }
    const long long left = deadline - monotonic_us();
    if (left <= 0) break;
    waiter.join();
    waiter.wait(turn, left);
    if (monotonic_us() >= deadline) break;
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
    long pid = 0;
    if (take_over_if_free(&fd, &pid)) remove_held(fd, pid);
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
    (void)remove_file(kLockFile);
    return;
  }
  remove_held(fd, pid_);
}

}  // namespace lib3g

extern "C" {

int atcmd_lock(void) {
  // The caller holds the lock past this call, with nothing kept open for
  // it: the older record, judged by whether the caller still runs.
  int with_owner = lib3g::lock_with_owner(false, nullptr, nullptr);
  if (with_owner == 1 && lib3g::clear_irregular_lock())
    with_owner = lib3g::lock_with_owner(false, nullptr, nullptr);
  if (with_owner >= 0) return with_owner;
  return lib3g::lock_plain_file();
}

int atcmd_unlock(void) { return lib3g::remove_file(lib3g::kLockFile); }

}  // extern "C"
