// The lock file that shares "/dev/modem2" (and "/dev/ttyIPWp8") between
// firmware processes.
#ifndef LIB3G_CORE_LOCK_H
#define LIB3G_CORE_LOCK_H

namespace lib3g {

inline constexpr const char *kLockFile = "/tmp/atcmd_lock";

// Tries the lock up to `tries` times, sleeping one second after each failed
// try. True when this call now holds it.
bool take_lock(int tries);

// After the tries ran out: removes the lock when nobody can be holding it
// any more (see lock.cpp), and leaves a live owner's lock alone.
void give_up_lock();

// Releases a lock that take_lock took; leaves it when it has meanwhile
// passed to another owner.
void release_lock();

}  // namespace lib3g

#endif  // LIB3G_CORE_LOCK_H
