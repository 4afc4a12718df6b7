// The lock file that shares "/dev/modem2" (and "/dev/ttyIPWp8") between
// firmware processes.
#ifndef LIB3G_CORE_LOCK_H
#define LIB3G_CORE_LOCK_H

#include <stdint.h>

namespace lib3g {

inline constexpr const char *kLockFile = "/tmp/atcmd_lock";
// The library's callers waiting for the lock, in the order they came (see
// lock.cpp). It exists only while someone waits.
inline constexpr const char *kQueueFile = "/tmp/atcmd_lock.queue";

// A waiter's slot in the queue, in the machine's own byte order: when it
// began to wait (CLOCK_MONOTONIC, microseconds) and who it is. The slot is
// the waiter's while it holds an OFD write lock on the slot's bytes;
// while it is in the queue it also holds a shared OFD lock on the byte
// after the last slot (kQueuePresenceByte).
struct QueueRecord {
  int64_t arrival_us;
  int32_t pid;
  uint32_t check;  // ties the two together (queue_record)
};
inline constexpr int kQueueSlots = 64;
inline constexpr long kQueuePresenceByte = kQueueSlots * sizeof(QueueRecord);
QueueRecord queue_record(int64_t arrival_us, int32_t pid);

// The shared-port lock while this process holds it. Taking it waits up to
// `tries` seconds, its turn among the other waiters, woken when the lock is
// freed and trying again at least once a second; when the time runs out it
// clears a lock that nobody can be holding any more (give_up_lock) and
// holds nothing. A held lock is released when the guard goes, on every
// path out of the exchange.
class [[nodiscard]] SharedPortLock {
 public:
  // Holds nothing: for the ports that are not shared.
  SharedPortLock() = default;
  SharedPortLock(SharedPortLock &&other)
      : held_(other.held_),
        fd_(other.fd_),
        pid_(other.pid_),
        took_over_(other.took_over_) {
    other.held_ = Held::kNothing;
    other.fd_ = -1;
  }
  SharedPortLock(const SharedPortLock &) = delete;
  SharedPortLock &operator=(const SharedPortLock &) = delete;
  SharedPortLock &operator=(SharedPortLock &&) = delete;
  ~SharedPortLock() { release(); }

  explicit operator bool() const { return held_ != Held::kNothing; }
  // Whether the lock was taken over from an owner that ended while it held
  // it: that owner's exchange may have been cut off with the modem still
  // answering it.
  bool took_over() const { return took_over_; }
  // Releases now; leaves the lock when it has meanwhile passed to another
  // owner.
  void release();

 private:
  friend SharedPortLock take_lock(int tries);
  enum class Held {
    kNothing,
    kPlainFile,  // the empty file other firmware programs create too
    kWithOwner,  // the file naming this process, locked (flock) through fd_
  };
  SharedPortLock(Held held, int fd, long pid, bool took_over)
      : held_(held), fd_(fd), pid_(pid), took_over_(took_over) {}
  Held held_ = Held::kNothing;
  int fd_ = -1;
  long pid_ = 0;  // the ID in this process's record
  bool took_over_ = false;
};

SharedPortLock take_lock(int tries);

// After the tries ran out: removes the lock when nobody can be holding it
// any more (see lock.cpp), and leaves a live owner's lock alone.
void give_up_lock();

}  // namespace lib3g

#endif  // LIB3G_CORE_LOCK_H
