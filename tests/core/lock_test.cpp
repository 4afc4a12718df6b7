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
    EXPECT_EQ(read_file("/tmp/atcmd_lock"), std::to_string(getpid()) + "\n");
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
        GiveUpCase{"owner died holding it", Owner::kDead, false, true},
        GiveUpCase{"live owner", Owner::kLive, false, false},
        GiveUpCase{"live owner, but far too old", Owner::kLive, true, true}),
    l3gtest::CaseName());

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

}  // namespace
