// Several firmware processes at once, as on the router: 16 processes send
// AT commands through the shared secondary port, and 16 processes publish
// into the store while others read it. Real processes, real sleeps (the
// lock's retry pause is a real second here) and the production platform
// under a throw-away root.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#ifndef RUNNING_ON_VALGRIND
#define RUNNING_ON_VALGRIND 0
#endif

#include "core/lock.h"
#include "core/store.h"
#include "lib_3g.h"
#include "pty_responder.h"

namespace {

constexpr int kProcesses = 16;
constexpr int kCommandsEach = 50;
// Silence that ends an exchange. The modem answers at once, so an exchange
// holds the port for about this long after the reply.
constexpr int kWaitUs = 20000;
constexpr char kReply[] = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n";
// A waiter that finds the lock held pauses a second before its next try,
// and gives up after five.
constexpr double kTrySeconds = 1.0;
constexpr double kGiveUpSeconds = 5 * kTrySeconds;

// Runs `body(index, out)` in `n` child processes; each child reports N ints
// through a pipe. Returns the per-child reports summed.
// With `killed`, children that end by a signal are counted there instead of
// failing the test.
template <size_t N, typename Body>
std::array<long, N> in_processes(int n, Body body, int *killed = nullptr) {
  std::array<long, N> total{};
  std::fflush(stdout);
  int pipefd[2];
  if (pipe(pipefd) != 0) return total;
  std::vector<pid_t> children;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid < 0) break;
    if (pid == 0) {
      ::close(pipefd[0]);
      std::array<long, N> counts{};
      body(i, counts);
      const bool sent = write(pipefd[1], counts.data(), sizeof counts) ==
                        static_cast<ssize_t>(sizeof counts);
      _exit(sent ? 0 : 1);
    }
    children.push_back(pid);
  }
  ::close(pipefd[1]);
  std::array<long, N> counts{};
  while (read(pipefd[0], counts.data(), sizeof counts) ==
         static_cast<ssize_t>(sizeof counts))
    for (size_t k = 0; k < N; ++k) total[k] += counts[k];
  ::close(pipefd[0]);
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (killed != nullptr && WIFSIGNALED(status)) {
      ++*killed;
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return total;
}

class ContentionTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("LIB3G_ROOT"); }
};

enum ExchangeCount {
  kAnswered,  // the reply, whole
  kRepeated,  // the reply twice: a late one and the answer to a second pass
  kGaveUp,    // no lock within the tries; nothing sent
  kSilent,    // the lock, but no answer heard within the wait
  kFailed,
  kGarbled,
  kExchangeCounts
};

// Whether reply is one or more whole copies of kReply, and how many.
int whole_replies(std::string_view reply) {
  const std::string_view one(kReply);
  int copies = 0;
  while (!reply.empty() && reply.substr(0, one.size()) == one) {
    reply.remove_prefix(one.size());
    ++copies;
  }
  return reply.empty() ? copies : 0;
}

// What the modem saw of its first overlap.
std::string first_overlap(const l3gbench::ResponderStats &seen) {
  return "first: exchange " + std::string(seen.overlap_after) + " " +
         std::to_string(seen.overlap_gap_us) + " us after the reply to " +
         seen.overlap_before + ", command " + std::to_string(seen.overlap_at);
}

// One exchange of sender `sender`, its `seq`-th, named for the modem (so
// that it tells a second pass of this exchange from another exchange).
ExchangeCount tagged_exchange(int sender, int seq) {
  char command[64];
  std::snprintf(command, sizeof command, "AT+CSQ;%s%d.%d\r",
                l3gbench::kSenderTag, sender, seq);
  char reply[LIB3G_REPLY_SIZE] = {};
  const double start = l3gbench::now_seconds();
  const int n = send_AT_command("/dev/modem2", command, reply, 0, kWaitUs);
  if (n < 0) return kFailed;
  // Giving up on the lock takes its five tries, a second apart; a silent
  // modem costs two waits. Half the give-up tells them apart however
  // slowly a loaded machine or qemu runs the two waits.
  if (n == 0)
    return l3gbench::now_seconds() - start >= kGiveUpSeconds / 2 ? kGaveUp
                                                                 : kSilent;
  switch (whole_replies(reply)) {
    case 1:
      return kAnswered;
    case 2:
      return kRepeated;
    default:
      return kGarbled;
  }
}

TEST_F(ContentionTest, SharedPortNeverCarriesTwoExchangesAtOnce) {
  // The process collecting a reply holds the port for a whole wait after
  // it. A command that reaches the modem within half a wait of its last
  // reply therefore came from a process that did not wait for that one;
  // half, so that the modem process being scheduled late under load (qemu,
  // sanitizers, parallel tests) is not taken for an overlap.
  std::fflush(stdout);  // the modem's child must not print the test's lines
  l3gbench::PtyResponder modem(kReply, kWaitUs / 2);
  ASSERT_TRUE(modem.ok());
  l3gbench::BenchRoot root(modem.slave_path());
  ASSERT_FALSE(root.path().empty());

  const double start = l3gbench::now_seconds();
  const auto counts = in_processes<kExchangeCounts>(
      kProcesses, [](int index, std::array<long, kExchangeCounts> &out) {
        for (int i = 0; i < kCommandsEach; ++i)
          ++out[tagged_exchange(index, i)];
      });
  const double seconds = l3gbench::now_seconds() - start;
  const l3gbench::ResponderStats seen = modem.stop();

  std::printf(
      "[figures] contention: %d processes x %d commands, %ld "
      "answered (%ld of them after a second pass), %ld gave up on "
      "the lock, %ld unanswered, %ld failed, %ld garbled; modem saw "
      "%ld commands (%ld sent again), %ld overlaps, smallest gap %ld "
      "us; %.1f s\n",
      kProcesses, kCommandsEach, counts[kAnswered] + counts[kRepeated],
      counts[kRepeated], counts[kGaveUp], counts[kSilent], counts[kFailed],
      counts[kGarbled], seen.commands, seen.resent, seen.overlaps,
      seen.min_gap_us, seconds);
  std::fflush(stdout);
  // A modem that answers after its sender's wait has ended (under memcheck
  // the modem's process can be that late) leaves the port to the next
  // sender at once, so the next command follows that late reply closely
  // without sharing the port with it: one such gap is excused for each
  // exchange that went unanswered, none otherwise.
  EXPECT_LE(seen.overlaps, counts[kSilent]) << first_overlap(seen);
  EXPECT_EQ(counts[kFailed], 0);
  EXPECT_EQ(counts[kGarbled], 0);
  long all = 0;
  for (long c : counts) all += c;
  EXPECT_EQ(all, kProcesses * kCommandsEach);
  // A give-up sends nothing; every exchange that had the lock reached the
  // modem (a second pass sends the same exchange again).
  EXPECT_EQ(seen.commands - seen.resent,
            counts[kAnswered] + counts[kRepeated] + counts[kSilent]);
  struct stat st;
  EXPECT_NE(lstat((root.path() + "/tmp/atcmd_lock").c_str(), &st), 0);
}

// Whether the lock file names a process that has ended (gone, or a zombie
// not yet collected by its parent); false when there is no record.
bool lock_names_dead_owner(const std::string &lock) {
  std::FILE *f = std::fopen(lock.c_str(), "re");
  if (f == nullptr) return false;
  long pid = 0;
  const bool record = std::fscanf(f, "%ld", &pid) == 1 && pid > 0;
  std::fclose(f);
  if (!record) return false;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  std::FILE *stat = std::fopen(path, "re");
  if (stat == nullptr) return true;
  char text[512] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  const char *close = std::strrchr(text, ')');
  return n == 0 || close == nullptr || close[1] == '\0' || close[2] == 'Z' ||
         close[2] == 'X';
}

// Whether nobody holds the lock file's flock (probed, and let go at once).
bool flock_free(const std::string &lock) {
  const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool unheld = flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return unheld;
}

struct Timed {
  int n = 0;
  std::string reply;
  double seconds = 0;
};

// One exchange on the shared port, timed from the call to its return.
Timed timed_exchange() {
  char reply[LIB3G_REPLY_SIZE] = {};
  Timed t;
  const double start = l3gbench::now_seconds();
  t.n = send_AT_command("/dev/modem2", "AT+CSQ\r", reply, 0, kWaitUs);
  t.seconds = l3gbench::now_seconds() - start;
  t.reply = reply;
  return t;
}

TEST_F(ContentionTest, HolderKilledMidExchangeCostsTheNextCallerNothing) {
  std::fflush(stdout);
  l3gbench::PtyResponder modem(kReply, 0);
  ASSERT_TRUE(modem.ok());
  l3gbench::BenchRoot root(modem.slave_path());
  ASSERT_FALSE(root.path().empty());
  const std::string lock = root.path() + "/tmp/atcmd_lock";
  // The first exchange of this process, with the port free: it also loads
  // and binds what the timed one uses.
  const Timed warm = timed_exchange();
  ASSERT_GT(warm.n, 0);

  // The holder collects its reply for a long wait; it is killed while it
  // holds the lock, and not collected yet (a zombie, as under a busy
  // parent).
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    char reply[LIB3G_REPLY_SIZE] = {};
    send_AT_command("/dev/modem2", "AT+CSQ\r", reply, 5, 0);
    _exit(0);
  }
  struct stat st;
  for (int i = 0; i < 2000 && lstat(lock.c_str(), &st) != 0; ++i) usleep(1000);
  ASSERT_EQ(lstat(lock.c_str(), &st), 0) << "the holder never took the lock";
  usleep(50000);  // inside the exchange: command sent, reply collected
  ASSERT_EQ(kill(holder, SIGKILL), 0);
  // Until the holder has ended whole, left uncollected. Its main thread
  // shows as a zombie while its other threads (qemu's own, under qemu)
  // are still on their way out, holding its files and the flock with
  // them: the next caller would rightly wait a try for that.
  siginfo_t ended{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(holder), &ended, WEXITED | WNOWAIT),
            0);
  ASSERT_TRUE(lock_names_dead_owner(lock));
  const bool flock_was_free = flock_free(lock);

  const Timed taken_over = timed_exchange();
  EXPECT_GT(taken_over.n, 0);
  EXPECT_EQ(taken_over.reply, kReply);
  EXPECT_NE(lstat(lock.c_str(), &st), 0);
  int status = 0;
  waitpid(holder, &status, 0);
  // The same exchange with the port free, as the machine runs it now: a
  // slow or loaded machine (qemu, a build beside the test) stretches both
  // alike. The takeover costs no try's pause on top of it: a pause would
  // add a whole second.
  const Timed free_port = timed_exchange();
  EXPECT_GT(free_port.n, 0);
  const double baseline = std::max(warm.seconds, free_port.seconds);
  EXPECT_LT(taken_over.seconds - baseline, kTrySeconds / 2)
      << "taken over in " << taken_over.seconds << " s; the free port took "
      << warm.seconds << " s before and " << free_port.seconds
      << " s after; the dead holder's flock was "
      << (flock_was_free ? "free" : "still held") << " before the call";
  modem.stop();
}

TEST_F(ContentionTest, HoldersKilledAtRandomNeitherOverlapNorBlock) {
  // 16 processes share the port; now and then one is killed with SIGKILL in
  // the middle of its exchange, while it holds the lock: the modem kills
  // the holder the lock file names right after writing its reply, so the
  // holder dies inside its wait for more, however slowly it runs (qemu,
  // sanitizers, a loaded machine). A watcher samples the lock file: a lock
  // whose owner has ended may stand only until the next try of a waiter
  // (the waiters pause a second between tries).
  std::fflush(stdout);
  l3gbench::PtyResponder modem(kReply, kWaitUs / 2);
  ASSERT_TRUE(modem.ok());
  l3gbench::BenchRoot root(modem.slave_path());
  ASSERT_FALSE(root.path().empty());
  const std::string lock = root.path() + "/tmp/atcmd_lock";
  // About 250 exchanges in all: a holder killed every 25th, 8 at most, so
  // that half the senders live to the end.
  constexpr int kKillEvery = 25;
  constexpr int kMostKilled = 8;
  modem.kill_holders(lock, kKillEvery, kMostKilled);
  const std::string done = root.path() + "/tmp/senders_done";

  int watch_pipe[2];
  ASSERT_EQ(pipe(watch_pipe), 0);
  const pid_t watcher = fork();
  ASSERT_GE(watcher, 0);
  if (watcher == 0) {
    ::close(watch_pipe[0]);
    double longest = 0, since = -1;
    struct stat st;
    // Bounded: 120 s of samples at most.
    for (int i = 0; i < 60000 && stat(done.c_str(), &st) != 0; ++i) {
      const double now = l3gbench::now_seconds();
      if (lock_names_dead_owner(lock)) {
        if (since < 0) since = now;
        if (now - since > longest) longest = now - since;
      } else {
        since = -1;
      }
      usleep(2000);
    }
    const bool sent = write(watch_pipe[1], &longest, sizeof longest) ==
                      static_cast<ssize_t>(sizeof longest);
    _exit(sent ? 0 : 1);
  }
  ::close(watch_pipe[1]);

  int killed = 0;
  const auto counts = in_processes<kExchangeCounts>(
      kProcesses,
      [](int index, std::array<long, kExchangeCounts> &out) {
        for (int i = 0; i < kCommandsEach / 2; ++i)
          ++out[tagged_exchange(index, i)];
      },
      &killed);
  const int marker = ::open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(marker, 0);
  ::close(marker);
  double longest_dead = -1;
  ASSERT_EQ(read(watch_pipe[0], &longest_dead, sizeof longest_dead),
            static_cast<ssize_t>(sizeof longest_dead));
  ::close(watch_pipe[0]);
  int status = 0;
  waitpid(watcher, &status, 0);
  const l3gbench::ResponderStats seen = modem.stop();

  std::printf(
      "[figures] killed holders: %d of %d processes killed (%ld by "
      "the modem), %ld answered (%ld after a second pass), %ld gave "
      "up, %ld unanswered, %ld failed, %ld garbled; %ld overlaps, "
      "%ld commands sent again; a dead owner's lock stood %.3f s at "
      "most\n",
      killed, kProcesses, seen.killed, counts[kAnswered] + counts[kRepeated],
      counts[kRepeated], counts[kGaveUp], counts[kSilent], counts[kFailed],
      counts[kGarbled], seen.overlaps, seen.resent, longest_dead);
  std::fflush(stdout);
  EXPECT_GT(seen.killed, 0);
  EXPECT_EQ(killed, seen.killed);
  EXPECT_EQ(seen.overlaps, 0) << first_overlap(seen);
  EXPECT_EQ(counts[kFailed], 0);
  EXPECT_EQ(counts[kGarbled], 0);
  // No waiter pays a whole round of tries for a dead holder: its lock goes
  // on the first try after the death. (A try that comes while the dying
  // holder's last threads still hold its flock pauses once; the watcher
  // sees the holder as dead from its first thread's end.)
  EXPECT_LT(longest_dead, kGiveUpSeconds / 2);
}

// The valid records in the waiters' queue at a path.
int queued_waiters(const std::string &queue) {
  std::FILE *f = std::fopen(queue.c_str(), "rbe");
  if (f == nullptr) return 0;
  lib3g::QueueRecord records[lib3g::kQueueSlots] = {};
  const size_t n =
      std::fread(records, sizeof records[0], lib3g::kQueueSlots, f);
  std::fclose(f);
  int valid = 0;
  for (size_t i = 0; i < n; ++i) {
    const lib3g::QueueRecord &r = records[i];
    valid +=
        r.pid > 0 && r.check == lib3g::queue_record(r.arrival_us, r.pid).check;
  }
  return valid;
}

// Until `count` waiters are queued; false after 10 s (qemu, a loaded
// machine).
bool wait_for_queued(const std::string &queue, int count) {
  for (int i = 0; i < 10000; ++i) {
    if (queued_waiters(queue) >= count) return true;
    usleep(1000);
  }
  return false;
}

// The lock's release wakes a waiter at once: a process holds the lock, a
// second waits for it, and takes it within milliseconds of the release (a
// waiter that slept between tries took it up to a second later).
TEST_F(ContentionTest, WaiterTakesTheLockWithinMillisecondsOfItsRelease) {
  // A hand-over measured in milliseconds means nothing where memcheck runs
  // every instruction many times slower; the lock's paths are checked
  // under memcheck by the other contention tests.
  if (RUNNING_ON_VALGRIND)
    GTEST_SKIP() << "timings under memcheck are valgrind's";
  l3gbench::BenchRoot root("/dev/null");
  ASSERT_FALSE(root.path().empty());
  const std::string queue = root.path() + "/tmp/atcmd_lock.queue";
  constexpr int kRounds = 10;
  std::vector<double> late_ms;
  for (int round = 0; round < kRounds; ++round) {
    int released[2];
    ASSERT_EQ(pipe(released), 0);
    std::fflush(stdout);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
      ::close(released[0]);
      lib3g::SharedPortLock lock = lib3g::take_lock(1);
      // Held until the waiter is queued, a little longer.
      if (!lock || !wait_for_queued(queue, 1)) _exit(1);
      usleep(20000);
      const double at = l3gbench::now_seconds();
      lock.release();
      _exit(write(released[1], &at, sizeof at) == sizeof at ? 0 : 1);
    }
    ::close(released[1]);
    // Until the holder has the lock.
    struct stat st;
    const std::string lock_path = root.path() + "/tmp/atcmd_lock";
    for (int i = 0; i < 10000 && lstat(lock_path.c_str(), &st) != 0; ++i)
      usleep(1000);
    double taken_at = 0;
    {
      const lib3g::SharedPortLock lock = lib3g::take_lock(5);
      taken_at = l3gbench::now_seconds();
      EXPECT_TRUE(lock);
    }
    double released_at = 0;
    EXPECT_EQ(read(released[0], &released_at, sizeof released_at),
              static_cast<ssize_t>(sizeof released_at));
    ::close(released[0]);
    int status = 0;
    waitpid(holder, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    late_ms.push_back((taken_at - released_at) * 1e3);
  }
  std::sort(late_ms.begin(), late_ms.end());
  std::printf(
      "[figures] lock hand-over: taken %.3f ms after the release "
      "(median of %d), %.3f ms at most\n",
      late_ms[kRounds / 2], kRounds, late_ms.back());
  std::fflush(stdout);
  EXPECT_LT(late_ms[kRounds / 2], 5.0);
  EXPECT_LT(late_ms.back(), kTrySeconds * 1e3 / 4);
  EXPECT_NE(access(queue.c_str(), F_OK), 0) << "the queue was left behind";
}

// The fair turn: three processes take the lock over and over without a
// pause, each holding it for a short exchange. Once queued in the order
// 0, 1, 2, they take it in turn, 0 1 2 0 1 2 ...: one that has just
// released it never takes it again ahead of those waiting (before, the
// one that had just released it took it again and again while the others
// slept a second between tries).
TEST_F(ContentionTest, PollersWithoutAPauseTakeTheLockInTurn) {
  l3gbench::BenchRoot root("/dev/null");
  ASSERT_FALSE(root.path().empty());
  const std::string queue = root.path() + "/tmp/atcmd_lock.queue";
  const std::string turns = root.path() + "/tmp/turns";
  constexpr int kPollers = 3;
  constexpr int kTakesEach = 8;
  std::string expected;
  std::vector<pid_t> pollers;
  {
    const lib3g::SharedPortLock first = lib3g::take_lock(1);
    ASSERT_TRUE(first);
    for (int p = 0; p < kPollers; ++p) {
      std::fflush(stdout);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const int log = ::open(turns.c_str(),
                               O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        for (int i = 0; i < kTakesEach; ++i) {
          const lib3g::SharedPortLock lock = lib3g::take_lock(5);
          const char who = lock ? static_cast<char>('0' + p) : 'x';
          if (write(log, &who, 1) != 1) _exit(1);
          usleep(20000);
        }
        _exit(0);
      }
      pollers.push_back(pid);
      // The next comes once this one waits.
      ASSERT_TRUE(wait_for_queued(queue, p + 1));
      expected += static_cast<char>('0' + p);
    }
  }
  for (pid_t pid : pollers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::ifstream log(turns);
  std::string taken((std::istreambuf_iterator<char>(log)),
                    std::istreambuf_iterator<char>());
  std::string round_robin;
  for (int i = 0; i < kTakesEach; ++i) round_robin += expected;
  std::printf(
      "[figures] fair turn: %d pollers without a pause took the "
      "lock in the order %s\n",
      kPollers, taken.c_str());
  std::fflush(stdout);
  EXPECT_EQ(taken, round_robin);
  EXPECT_NE(access(queue.c_str(), F_OK), 0) << "the queue was left behind";
}

enum StoreCount { kWrites, kReads, kTorn, kStoreCounts };

constexpr int kWriters = 16;
constexpr int kReaders = 4;
constexpr int kWritesEach = 200;
constexpr uint32_t kTextKey = KEY_NETWORK_NAME;
constexpr uint32_t kIntKey = KEY_SIGNAL_STRENGTH;

// Writer w's text: its letter, repeated to a length of its own, so that a
// value made of two writes shows as mixed letters or a wrong length.
std::string text_of(int writer) {
  return std::string(static_cast<size_t>(100 + 37 * writer),
                     static_cast<char>('a' + writer));
}

bool whole_text(const char *value) {
  const size_t n = std::strlen(value);
  if (n == 0) return true;  // nothing written yet
  const int writer = value[0] - 'a';
  if (writer < 0 || writer >= kWriters) return false;
  return std::string_view(value, n) == text_of(writer);
}

bool whole_int(int value) {
  // Writer w writes w * 0x01010101: every byte the same.
  const unsigned u = static_cast<unsigned>(value);
  return u == 0xffffffffu ||
         (u / 0x01010101u < kWriters && u % 0x01010101u == 0);
}

TEST_F(ContentionTest, StoreValuesAreAlwaysReadWhole) {
  l3gbench::BenchRoot root("/dev/null");
  ASSERT_FALSE(root.path().empty());
  // Readers poll until the writers are done; a file under the root says so.
  const std::string done = root.path() + "/tmp/writers_done";

  std::fflush(stdout);  // the children must not print the parent's lines
  const pid_t readers = fork();
  ASSERT_GE(readers, 0);
  if (readers == 0) {
    const auto counts = in_processes<kStoreCounts>(
        kReaders, [&done](int, std::array<long, kStoreCounts> &out) {
          lib3g::OwnStore store;
          if (!store.ok()) _exit(2);
          struct stat st;
          // Bounded: the writers finish in well under this many reads.
          for (long i = 0; i < 2000000 && stat(done.c_str(), &st) != 0; ++i) {
            char text[LIB3G_REPLY_SIZE];
            std::memset(text, 0, sizeof text);
            lib3g::store_read_str(store.handle(), kTextKey, text, sizeof text);
            const int value =
                lib3g::store_read_int(store.handle(), kIntKey, -1);
            ++out[kReads];
            if (!whole_text(text) || !whole_int(value)) ++out[kTorn];
          }
        });
    std::printf("[figures] store: %d readers made %ld reads, %ld torn\n",
                kReaders, counts[kReads], counts[kTorn]);
    std::fflush(stdout);
    _exit(counts[kTorn] == 0 && counts[kReads] > 0 ? 0 : 1);
  }

  const auto written = in_processes<kStoreCounts>(
      kWriters, [](int w, std::array<long, kStoreCounts> &out) {
        lib3g::OwnStore store;
        if (!store.ok()) _exit(2);
        const std::string text = text_of(w);
        for (int i = 0; i < kWritesEach; ++i) {
          lib3g::store_write_str(store.handle(), kTextKey, text);
          lib3g::store_write_int(store.handle(), kIntKey, w * 0x01010101);
          ++out[kWrites];
        }
      });
  const int marker = ::open(done.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(marker, 0);
  ::close(marker);
  int status = 0;
  ASSERT_EQ(waitpid(readers, &status, 0), readers);
  std::printf("[figures] store: %d writers made %ld writes of each key\n",
              kWriters, written[kWrites]);
  std::fflush(stdout);
  EXPECT_EQ(written[kWrites], kWriters * kWritesEach);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "a reader saw a torn value";
}

}  // namespace
