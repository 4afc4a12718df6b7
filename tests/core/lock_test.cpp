// The shared-port lock: who may remove "/tmp/atcmd_lock" when.
#include "core/lock.h"

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <string>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"

namespace {

class LockTest : public l3gtest::LibTest {
 protected:
  void lock_held_by(long pid) {
    write_file("/tmp/atcmd_lock", pid ? std::to_string(pid) + "\n" : "");
  }
  bool locked() const { return exists("/tmp/atcmd_lock"); }
};

// The record this process writes while it holds the lock's flock.
std::string own_record() { return std::to_string(getpid()) + " flock\n"; }

long dead_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

TEST_F(LockTest, TakenLockNamesItsOwnerAndIsReleased) {
  {
    const lib3g::SharedPortLock lock = lib3g::take_lock(1);
    EXPECT_TRUE(lock);
    EXPECT_EQ(read_file("/tmp/atcmd_lock"), own_record());
    EXPECT_EQ(atcmd_lock(), 1);
  }
  EXPECT_FALSE(locked());
  EXPECT_FALSE(exists("/tmp/atcmd_lock." + std::to_string(getpid())));
}

enum class Owner { kNone, kDead, kLive };

struct GiveUpCase {
  const char *name;
  Owner owner;  // kNone: the empty file other firmware programs create
  bool old;     // older than any exchange holds the lock
  bool removed;
};

void PrintTo(const GiveUpCase &c, std::ostream *os) { *os << c.name; }

class GiveUpTest : public LockTest,
                   public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GiveUpTest, GivingUpRemovesOnlyALockNobodyHolds) {
  const GiveUpCase &c = GetParam();
  lock_held_by(c.owner == Owner::kNone   ? 0
               : c.owner == Owner::kDead ? dead_pid()
                                         : getpid());
  if (c.old) {
    const utimbuf long_ago{time(nullptr) - 600, time(nullptr) - 600};
    ASSERT_EQ(utime(rooted("/tmp/atcmd_lock").c_str(), &long_ago), 0);
  }
  EXPECT_FALSE(lib3g::take_lock(5));
  lib3g::give_up_lock();
  EXPECT_EQ(locked(), !c.removed);
}

INSTANTIATE_TEST_SUITE_P(
    Locks, GiveUpTest,
    ::testing::Values(
        GiveUpCase{"empty lock file", Owner::kNone, false, true},
        GiveUpCase{"live owner", Owner::kLive, false, false},
        GiveUpCase{"live owner, but far too old", Owner::kLive, true, true}),
    l3gtest::CaseName());

// After the last try the owner of a flock record may have ended in the
// pause: its lock goes under its flock, never moved aside; a live owner's
// stays.
TEST_F(LockTest, GivingUpRemovesAFlockRecordOnlyWhenItsFlockIsFree) {
  write_file("/tmp/atcmd_lock", std::to_string(getppid()) + " flock\n");
  lib3g::give_up_lock();
  EXPECT_FALSE(locked());
  EXPECT_FALSE(exists("/tmp/atcmd_lock." + std::to_string(getpid()) +
                      ".stale"));
  const lib3g::SharedPortLock held = lib3g::take_lock(1);
  ASSERT_TRUE(held);
  lib3g::give_up_lock();
  EXPECT_TRUE(locked());
  EXPECT_EQ(read_file("/tmp/atcmd_lock"), own_record());
}

TEST_F(LockTest, ReleaseLeavesALockThatPassedToAnotherOwner) {
  lib3g::SharedPortLock lock = lib3g::take_lock(1);
  ASSERT_TRUE(lock);
  // Another program broke the lock meanwhile and a live process took it.
  lock_held_by(getppid());
  lock.release();
  EXPECT_TRUE(locked());
}

TEST_F(LockTest, FiveTriesOneSecondApart) {
  lock_held_by(getpid());
  EXPECT_FALSE(lib3g::take_lock(5));
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>(5, 1000000));
}

struct TakeOverCase {
  const char *name;
  std::string record;  // "@dead" stands for a process that has ended
};

void PrintTo(const TakeOverCase &c, std::ostream *os) { *os << c.name; }

class TakeOverTest : public LockTest,
                     public ::testing::WithParamInterface<TakeOverCase> {};

// A holder killed while it held the lock costs the next caller nothing:
// the lock is taken over on the first try, without a pause.
TEST_P(TakeOverTest, LockOfAGoneOwnerIsTakenOverAtOnce) {
  std::string record = GetParam().record;
  const size_t dead = record.find("@dead");
  if (dead != std::string::npos)
    record.replace(dead, 5, std::to_string(dead_pid()));
  write_file("/tmp/atcmd_lock", record);
  {
    const lib3g::SharedPortLock lock = lib3g::take_lock(5);
    EXPECT_TRUE(lock);
    EXPECT_TRUE(fakes_->sleeps_us.empty());
    EXPECT_EQ(read_file("/tmp/atcmd_lock"), own_record());
  }
  EXPECT_FALSE(locked());
  EXPECT_FALSE(exists("/tmp/atcmd_lock." + std::to_string(getpid()) +
                      ".stale"));
}

INSTANTIATE_TEST_SUITE_P(
    Locks, TakeOverTest,
    ::testing::Values(
        TakeOverCase{"owner died holding it", "@dead flock\n"},
        TakeOverCase{"record of an older library, owner died", "@dead\n"},
        // The ID now belongs to a live process (this test's parent), but
        // nobody holds the flock: the owner that wrote the record is gone.
        TakeOverCase{"owner ID given to a new process",
                     std::to_string(getppid()) + " flock\n"}),
    l3gtest::CaseName());

TEST_F(LockTest, LiveOwnerHoldingTheLockIsWaitedFor) {
  const lib3g::SharedPortLock held = lib3g::take_lock(1);
  ASSERT_TRUE(held);
  EXPECT_FALSE(lib3g::take_lock(2));
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>(2, 1000000));
  EXPECT_TRUE(locked());
}

// The lock a caller of atcmd_lock holds past the call keeps the older
// record: nothing stays open for it.
TEST_F(LockTest, AtcmdLockWritesTheProcessRecord) {
  EXPECT_EQ(atcmd_lock(), 0);
  EXPECT_EQ(read_file("/tmp/atcmd_lock"), std::to_string(getpid()) + "\n");
  EXPECT_FALSE(lib3g::take_lock(1));
  EXPECT_EQ(atcmd_unlock(), 0);
}

}  // namespace
