// The shared-port lock: who may remove "/tmp/atcmd_lock" when.
#include "core/lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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
    ::testing::Values(GiveUpCase{"empty lock file", Owner::kNone, false, true},
                      GiveUpCase{"live owner", Owner::kLive, false, false},
                      GiveUpCase{"live owner, but far too old", Owner::kLive,
                                 true, true}),
    l3gtest::CaseName());

// After the last try the owner of a flock record may have ended in the
// pause: its lock goes under its flock, never moved aside; a live owner's
// stays.
TEST_F(LockTest, GivingUpRemovesAFlockRecordOnlyWhenItsFlockIsFree) {
  write_file("/tmp/atcmd_lock", std::to_string(getppid()) + " flock\n");
  lib3g::give_up_lock();
  EXPECT_FALSE(locked());
  EXPECT_FALSE(
      exists("/tmp/atcmd_lock." + std::to_string(getpid()) + ".stale"));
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
  EXPECT_FALSE(
      exists("/tmp/atcmd_lock." + std::to_string(getpid()) + ".stale"));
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

// ---- Waiting: woken when the lock is freed, in turn ----

constexpr long long kSecond = 1000000;

// Another caller waiting in the queue, played by this test through an
// open file of its own: an OFD lock belongs to the open file, so the
// library's own descriptor sees this one's locks as another waiter's.
class QueuedWaiter {
 public:
  QueuedWaiter(const std::string &queue, int slot, long long arrival_us)
      : slot_(slot) {
    fd_ = ::open(queue.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const lib3g::QueueRecord record =
        lib3g::queue_record(arrival_us, static_cast<int32_t>(getppid()));
    ok_ = fd_ >= 0 && lock(F_RDLCK, lib3g::kQueuePresenceByte, 1) &&
          lock(F_WRLCK, offset(), sizeof record) &&
          pwrite(fd_, &record, sizeof record, offset()) == sizeof record;
  }
  ~QueuedWaiter() { leave(); }
  bool ok() const { return ok_; }
  // Clears its record and lets go of its slot, as a waiter does when it
  // has taken the lock.
  void leave() {
    if (fd_ < 0) return;
    const lib3g::QueueRecord none = {};
    (void)!pwrite(fd_, &none, sizeof none, offset());
    ::close(fd_);
    fd_ = -1;
  }
  // Ends without clearing its record, as a killed waiter does.
  void die() {
    ::close(fd_);
    fd_ = -1;
  }

 private:
  off_t offset() const {
    return slot_ * static_cast<off_t>(sizeof(lib3g::QueueRecord));
  }
  bool lock(short type, off_t start, off_t length) {
    struct flock range = {};
    range.l_type = type;
    range.l_start = start;  // from the start of the file (SEEK_SET, 0)
    range.l_len = length;
    return fcntl(fd_, F_OFD_SETLK, &range) == 0;
  }
  int fd_ = -1;
  int slot_;
  bool ok_ = false;
};

class WaitTest : public LockTest {
 protected:
  std::string queue() const { return rooted(lib3g::kQueueFile); }
  // The lock held by a live process of an older program (its record names
  // this test's parent): nothing but a removal tells when it is free.
  void lock_held_by_another() { lock_held_by(getppid()); }
  // The queue's records, slot by slot.
  std::vector<lib3g::QueueRecord> records() const {
    std::vector<lib3g::QueueRecord> out(lib3g::kQueueSlots);
    std::ifstream f(queue(), std::ios::binary);
    f.read(reinterpret_cast<char *>(out.data()),
           static_cast<std::streamsize>(out.size() * sizeof out[0]));
    out.resize(static_cast<size_t>(f.gcount()) / sizeof out[0]);
    return out;
  }
  // The slots that hold this process's record.
  std::vector<size_t> own_slots() const {
    std::vector<size_t> out;
    const std::vector<lib3g::QueueRecord> all = records();
    for (size_t i = 0; i < all.size(); ++i) {
      const lib3g::QueueRecord r = all[i];
      if (r.pid == getpid() &&
          r.check == lib3g::queue_record(r.arrival_us, r.pid).check)
        out.push_back(i);
    }
    return out;
  }
  static size_t open_descriptors() {
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd"))
      n += e.path().filename() != "." ? 1 : 0;
    return n;
  }
};

// The release wakes the waiter: it takes the lock at the moment the file
// goes, not at its next whole second.
TEST_F(WaitTest, LockFreedDuringTheWaitIsTakenAtOnce) {
  lock_held_by_another();
  fakes_->on_wait = [this](long long timeout_us) -> long long {
    EXPECT_EQ(timeout_us, kSecond);
    EXPECT_EQ(unlink(rooted("/tmp/atcmd_lock").c_str()), 0);
    return 2000;
  };
  {
    const lib3g::SharedPortLock lock = lib3g::take_lock(5);
    EXPECT_TRUE(lock);
    EXPECT_EQ(read_file("/tmp/atcmd_lock"), own_record());
  }
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>{2000});
  EXPECT_FALSE(locked());
  EXPECT_FALSE(exists(lib3g::kQueueFile));
}

// Being woken (the port changing hands among others) never lengthens the
// wait: the tries' seconds stay the longest a caller waits.
TEST_F(WaitTest, WakeUpsKeepTheTriesAsTheLongestWait) {
  lock_held_by_another();
  fakes_->on_wait = [](long long) -> long long { return 300000; };
  EXPECT_FALSE(lib3g::take_lock(5));
  std::vector<long long> expected(16, 300000);
  expected.push_back(200000);
  EXPECT_EQ(fakes_->sleeps_us, expected);
  EXPECT_EQ(fakes_->slept_us(), 5 * kSecond);
  // The tries ran out on a live owner's lock: it stays.
  EXPECT_TRUE(locked());
}

// While it waits the caller has a slot in the queue; when it goes, the
// queue it alone was in goes with it, and every descriptor it opened.
TEST_F(WaitTest, WaiterHoldsASlotWhileItWaitsAndLeavesNothing) {
  lock_held_by_another();
  const size_t descriptors = open_descriptors();
  std::vector<std::vector<size_t>> seen;
  fakes_->on_wait = [&](long long) -> long long {
    seen.push_back(own_slots());
    return -1;
  };
  EXPECT_FALSE(lib3g::take_lock(2));
  EXPECT_EQ(seen, (std::vector<std::vector<size_t>>{{0}, {0}}));
  EXPECT_FALSE(exists(lib3g::kQueueFile));
  EXPECT_EQ(open_descriptors(), descriptors);
}

// The fair turn: a caller that finds the lock free but another waiter
// queued before it (in a higher slot: the order is the arrival's) lets
// that one take it, and queues behind it.
TEST_F(WaitTest, FreeLockIsLeftToTheWaiterAheadOfIt) {
  fakes_->now_us = 50 * kSecond;
  QueuedWaiter ahead(queue(), 5, fakes_->now_us - 300000);
  ASSERT_TRUE(ahead.ok());
  std::vector<std::string> steps;
  fakes_->on_wait = [&](long long timeout_us) -> long long {
    if (steps.empty()) {
      // Queued behind it, and the free lock left alone.
      steps.push_back("queued in " + std::to_string(own_slots().at(0)) +
                      (locked() ? ", lock taken" : ", lock free") +
                      ", waiting " + std::to_string(timeout_us));
      // The waiter ahead takes the lock and leaves the queue.
      lock_held_by_another();
      ahead.leave();
      return 1000;
    }
    steps.push_back("waiting " + std::to_string(timeout_us));
    // Its exchange is over.
    EXPECT_EQ(unlink(rooted("/tmp/atcmd_lock").c_str()), 0);
    return 300000;
  };
  {
    const lib3g::SharedPortLock lock = lib3g::take_lock(5);
    EXPECT_TRUE(lock);
    EXPECT_EQ(read_file("/tmp/atcmd_lock"), own_record());
  }
  // First a grace for the one ahead to take the free lock, then the lock.
  EXPECT_EQ(steps,
            (std::vector<std::string>{"queued in 0, lock free, waiting 100000",
                                      "waiting 1000000"}));
  EXPECT_EQ(fakes_->sleeps_us, (std::vector<long long>{1000, 300000}));
  EXPECT_FALSE(exists(lib3g::kQueueFile));
}

class StalledWaitersTest : public WaitTest,
                           public ::testing::WithParamInterface<int> {};

// Waiters ahead that let the free lock lie past a short grace (stopped, or
// far behind) do not hold everyone up: each is passed over after its
// grace, and keeps its slot.
TEST_P(StalledWaitersTest, ArePassedOverEachAfterItsGrace) {
  const int stalled = GetParam();
  std::vector<std::unique_ptr<QueuedWaiter>> waiters;
  for (int i = 0; i < stalled; ++i) {
    waiters.push_back(
        std::make_unique<QueuedWaiter>(queue(), 2 * i, fakes_->now_us + i));
    ASSERT_TRUE(waiters.back()->ok());
  }
  fakes_->now_us += stalled;
  {
    const lib3g::SharedPortLock lock = lib3g::take_lock(5);
    EXPECT_TRUE(lock);
  }
  EXPECT_EQ(fakes_->sleeps_us,
            std::vector<long long>(static_cast<size_t>(stalled), 100000));
  const std::vector<lib3g::QueueRecord> left = records();
  ASSERT_GE(left.size(), 1u);
  EXPECT_EQ(left[0].pid, getppid());
  EXPECT_EQ(own_slots(), std::vector<size_t>{});
}

INSTANTIATE_TEST_SUITE_P(Waiters, StalledWaitersTest,
                         ::testing::Values(1, 2, 3));

struct GoneWaiterCase {
  const char *name;
  bool died;         // ended without clearing its slot
  long long age_us;  // how long before now it began to wait
};

void PrintTo(const GoneWaiterCase &c, std::ostream *os) { *os << c.name; }

class GoneWaiterTest : public WaitTest,
                       public ::testing::WithParamInterface<GoneWaiterCase> {};

// A slot whose owner has ended (the kernel dropped its slot lock) or that
// is older than anyone waits holds no turn: a free lock is taken at once.
TEST_P(GoneWaiterTest, HoldsNoTurn) {
  const GoneWaiterCase &c = GetParam();
  fakes_->now_us = 60 * kSecond;
  QueuedWaiter gone(queue(), 0, fakes_->now_us - c.age_us);
  ASSERT_TRUE(gone.ok());
  if (c.died) gone.die();
  {
    const lib3g::SharedPortLock lock = lib3g::take_lock(5);
    EXPECT_TRUE(lock);
  }
  EXPECT_TRUE(fakes_->sleeps_us.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Waiters, GoneWaiterTest,
    ::testing::Values(
        GoneWaiterCase{"waiter killed while it waited", true, 300000},
        GoneWaiterCase{"record older than the SMS path's ten tries", false,
                       20 * kSecond}),
    l3gtest::CaseName());

enum class Planted { kFifo, kLinkToVictim, kHardLinkToVictim, kGarbage };

struct PlantedQueueCase {
  const char *name;
  Planted planted;
};

void PrintTo(const PlantedQueueCase &c, std::ostream *os) { *os << c.name; }

class PlantedQueueTest
    : public WaitTest,
      public ::testing::WithParamInterface<PlantedQueueCase> {
 protected:
  void plant(Planted what) {
    write_file("/victim", std::string(64, 'v'));
    const std::string at = queue(), victim = rooted("/victim");
    switch (what) {
      case Planted::kFifo:
        ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
        break;
      case Planted::kLinkToVictim:
        ASSERT_EQ(symlink(victim.c_str(), at.c_str()), 0);
        break;
      case Planted::kHardLinkToVictim:
        ASSERT_EQ(link(victim.c_str(), at.c_str()), 0);
        break;
      case Planted::kGarbage:
        write_file(lib3g::kQueueFile, std::string(1024, '\x5a'));
        break;
    }
  }
};

// The queue only orders the waiters: whatever is found at its path, the
// lock is taken as ever (at once when free, once a second while held) and
// nothing is written through a link.
TEST_P(PlantedQueueTest, LockWorksAsEverAndNothingIsWrittenThrough) {
  plant(GetParam().planted);
  {
    const lib3g::SharedPortLock lock = lib3g::take_lock(5);
    EXPECT_TRUE(lock);
    EXPECT_TRUE(fakes_->sleeps_us.empty());
  }
  lock_held_by_another();
  EXPECT_FALSE(lib3g::take_lock(3));
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>(3, kSecond));
  EXPECT_EQ(read_file("/victim"), std::string(64, 'v'));
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedQueueTest,
    ::testing::Values(
        PlantedQueueCase{"FIFO", Planted::kFifo},
        PlantedQueueCase{"link to another file", Planted::kLinkToVictim},
        PlantedQueueCase{"hard link to another file",
                         Planted::kHardLinkToVictim},
        PlantedQueueCase{"bytes that are no records", Planted::kGarbage}),
    l3gtest::CaseName());

}  // namespace
