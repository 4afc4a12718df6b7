// What the configuration store keeps when a writer dies: writers killed at
// any instant leave whole values and no temporary file beyond the next
// open; the system calls of a write put the data on the medium before the
// rename and the directory after it (settings only; status keys are not
// synced); and the store runs on a small thread stack.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "found_process.h"
#include "store_fixture.h"
#include "syscall_trace.h"
#include "varstore.h"

namespace {

using l3gtest::StoreTest;

constexpr uint32_t kSetting = 0x001e0004u;  // a setting: synced
constexpr uint32_t kStatus = 0x801e1000u;   // a status key: not synced

// ---- Writers killed at random moments ----

// Value `round` of writer `writer`: one letter over a length of its own, so
// that a reader can tell a whole value from a torn or mixed one.
std::string value_of(int writer, int round) {
  const size_t length =
      200 + static_cast<size_t>((writer * 7 + round) % 40) * 97;
  std::string text(length, static_cast<char>('a' + (writer + round) % 26));
  text.push_back('\0');
  return text;
}

bool whole(const char *value, int n) {
  if (n <= 1 || value[n - 1] != '\0') return false;
  for (int i = 0; i < n - 1; ++i)
    if (value[i] != value[0]) return false;
  return (n - 1 - 200) % 97 == 0 && (n - 1 - 200) / 97 < 40;
}

[[noreturn]] void write_until_killed(int handle, int writer) {
  for (int round = 0; round < 100000; ++round) {
    const std::string v = value_of(writer, round);
    write_varstore(handle, kSetting, v.data(), static_cast<int>(v.size()), 0);
    write_varstore(handle, kStatus, v.data(), static_cast<int>(v.size()), 0);
  }
  _exit(0);
}

// Opens the store in a process of its own, as the next program to start
// does (the varstore command's list); its exit status.
int open_in_new_process(const std::string &dir) {
  std::vector<std::string> args = l3gtest::tool_command(VARSTORE_COMMAND);
  args.push_back("list");
  return l3gtest::run_process(args, {"VARSTORE_DIR=" + dir}).exit_code;
}

std::vector<std::string> temporaries(const std::vector<std::string> &names) {
  std::vector<std::string> out;
  for (const std::string &n : names)
    if (!n.empty() && n[0] == '.') out.push_back(n);
  return out;
}

TEST_F(StoreTest, WritersKilledAtAnyMomentLeaveWholeValuesAndNoTemporaries) {
  constexpr int kKills = 1000;
  const std::string first = value_of(0, 0);
  put(kSetting, first);
  put(kStatus, first);
  // Seeded: a failing run can be repeated. The moments still vary with the
  // scheduler.
  std::mt19937 rng(20240611u);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  static char value[65536];
  int torn = 0;
  int reads = 0;
  for (int kill_no = 0; kill_no < kKills && torn == 0; ++kill_no) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) write_until_killed(handle_, kill_no);
    // Read both keys until the moment comes, then kill the writer there.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(delay_us(rng));
    do {
      for (uint32_t key : {kSetting, kStatus}) {
        const int n = read_varstore(handle_, key, value, sizeof value, 1);
        ++reads;
        if (!whole(value, n)) ++torn;
      }
    } while (std::chrono::steady_clock::now() < until);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    for (uint32_t key : {kSetting, kStatus}) {
      const int n = read_varstore(handle_, key, value, sizeof value, 1);
      ++reads;
      EXPECT_TRUE(whole(value, n))
          << "key " << std::hex << key << " after kill " << std::dec << kill_no
          << ": " << n << " bytes";
    }
  }
  EXPECT_EQ(torn, 0) << "torn or empty values among " << reads << " reads";
  const size_t left = temporaries(stray_files()).size();
  // The next program that opens the store removes them.
  ASSERT_EQ(open_in_new_process(dir_), 0);
  const std::vector<std::string> after = stray_files();
  EXPECT_EQ(after, std::vector<std::string>{});
  std::printf(
      "[figures] %d writers killed, %d reads, %zu temporaries left "
      "by killed writers, %zu after the next open\n",
      kKills, reads, left, after.size());
  std::fflush(stdout);
}

// ---- Which temporary files an open removes ----

pid_t reaped_pid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

class TemporaryFilesTest : public StoreTest {
 protected:
  std::string plant(const std::string &name, int age_seconds) {
    const std::string path = dir_ + "/" + name;
    std::FILE *f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (f != nullptr) {
      std::fputs("half", f);
      std::fclose(f);
    }
    if (age_seconds > 0) {
      struct timespec times[2];
      clock_gettime(CLOCK_REALTIME, &times[0]);
      times[0].tv_sec -= age_seconds;
      times[1] = times[0];
      utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    return name;
  }
};

TEST_F(TemporaryFilesTest,
       FirstOpenOfAProcessRemovesTheTemporariesOfDeadWritersOnly) {
  // A writer in another process, alive while the store is opened.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  const pid_t live = fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    close(gate[1]);
    char c;
    while (read(gate[0], &c, 1) < 0) {
    }
    _exit(0);
  }
  close(gate[0]);
  const std::string dead = std::to_string(reaped_pid());
  const std::string self = std::to_string(getpid());
  const std::string other = std::to_string(live);

  const std::vector<std::string> removed = {
      plant(".001e0004." + dead + ".a1b2c3", 0),      // writer gone
      plant(".801e1000." + dead + ".zZ9yY8", 0),      // status key, gone
      plant(".001e0004." + other + ".old123", 3600),  // PID taken over
      plant(".001e0004.Qx7a9b", 3600),                // no PID, old
  };
  const std::vector<std::string> kept = {
      plant(".001e0004." + other + ".live01", 0),  // live writer elsewhere
      plant(".801e1000." + self + ".live02", 0),   // live writer here
      plant(".001e0004.Qx7a9c", 0),                // no PID, recent
      plant(".keep", 3600),                        // not the store's
      plant(".001e00zz.1.abcdef", 3600),           // not a key's name
  };
  ASSERT_EQ(open_in_new_process(dir_), 0);
  close(gate[1]);
  int status = 0;
  waitpid(live, &status, 0);

  std::vector<std::string> left = stray_files();
  std::sort(left.begin(), left.end());
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want) << "removed: " << testing::PrintToString(removed);
}

TEST_F(TemporaryFilesTest, LaterOpensOfTheProcessOnlyCheckTheDirectory) {
  // The fixture's open swept this directory; the library opens the store
  // for every AT exchange, which must not list it each time.
  const std::string dead = std::to_string(reaped_pid());
  const std::string left = plant(".001e0004." + dead + ".a1b2c3", 0);
  bool skipped = false;
  const std::vector<l3gtest::TracedCall> calls = l3gtest::trace_calls(
      [] {
        const int h = open_varstore(0, 0);
        if (h < 0) return 1;
        close_varstore(h);
        return 0;
      },
      &skipped);
  const int h = open_varstore(0, 0);
  ASSERT_GE(h, 0);
  close_varstore(h);
  EXPECT_EQ(stray_files(), std::vector<std::string>{left});
  if (!skipped) {
    // One access(2) of the directory, and nothing else.
    EXPECT_EQ(l3gtest::count_calls(calls, SYS_getdents64), 0);
    EXPECT_EQ(l3gtest::count_calls(calls, SYS_openat), 0);
#ifdef SYS_access
    EXPECT_EQ(l3gtest::count_calls(calls, SYS_access), 1);
#endif
    EXPECT_LE(calls.size(), 1u);
  }
  // The next program to start removes it.
  ASSERT_EQ(open_in_new_process(dir_), 0);
  EXPECT_EQ(stray_files(), std::vector<std::string>{});
}

TEST_F(TemporaryFilesTest, AnotherDirectoryIsSweptAtItsFirstOpen) {
  const std::string dead = std::to_string(reaped_pid());
  const std::string other = dir_ + "-other";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  const std::string name = ".001e0004." + dead + ".a1b2c3";
  std::FILE *f = std::fopen((other + "/" + name).c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  setenv("VARSTORE_DIR", other.c_str(), 1);
  const int h = open_varstore(0, 0);
  setenv("VARSTORE_DIR", dir_.c_str(), 1);
  ASSERT_GE(h, 0);
  close_varstore(h);
  EXPECT_NE(access((other + "/" + name).c_str(), F_OK), 0);
  EXPECT_EQ(rmdir(other.c_str()), 0);
}

// ---- The order of a write's system calls ----

using Call = l3gtest::TracedCall;

// Runs one write_varstore in a traced child and returns its system calls,
// or nothing with `skipped` set where the child cannot be traced.
std::vector<Call> trace_write(int handle, uint32_t key, bool *skipped) {
  return l3gtest::trace_calls(
      [handle, key] {
        const int v = 42;
        return write_varstore(handle, key, &v, 4, 0) == 0 ? 0 : 1;
      },
      skipped);
}

bool is_rename(long nr) {
#ifdef SYS_rename
  if (nr == SYS_rename) return true;
#endif
#ifdef SYS_renameat
  if (nr == SYS_renameat) return true;
#endif
#ifdef SYS_renameat2
  if (nr == SYS_renameat2) return true;
#endif
  return false;
}

// The open flags of an open or openat call, -1 for any other call.
long long open_flags(const Call &c) {
#ifdef SYS_open
  if (c.nr == SYS_open) return static_cast<long long>(c.args[1]);
#endif
  if (c.nr == SYS_openat) return static_cast<long long>(c.args[2]);
  return -1;
}

// Where in `calls` each step of a write happened (-1: not at all).
struct WriteSteps {
  int temp_open = -1;   // the temporary file: O_CREAT | O_EXCL
  int data = -1;        // write to it
  int data_sync = -1;   // fsync of it
  int data_close = -1;  // close of it
  int rename = -1;
  int dir_open = -1;  // the store directory: O_DIRECTORY, after the rename
  int dir_sync = -1;  // fsync of it
  int syncs = 0;      // fsync and fdatasync calls of any descriptor
};

WriteSteps steps_of(const std::vector<Call> &calls) {
  WriteSteps s;
  long long temp_fd = -1;
  long long dir_fd = -1;
  for (int i = 0; i < static_cast<int>(calls.size()); ++i) {
    const Call &c = calls[static_cast<size_t>(i)];
    const long long flags = open_flags(c);
    const bool sync = c.nr == SYS_fsync || c.nr == SYS_fdatasync;
    if (sync) ++s.syncs;
    if (flags >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) &&
        s.temp_open < 0 && c.ret >= 0) {
      s.temp_open = i;
      temp_fd = c.ret;
    } else if (flags >= 0 && (flags & O_DIRECTORY) && s.rename >= 0 &&
               s.dir_open < 0 && c.ret >= 0) {
      s.dir_open = i;
      dir_fd = c.ret;
    } else if (c.nr == SYS_write &&
               static_cast<long long>(c.args[0]) == temp_fd && s.data < 0) {
      s.data = i;
    } else if (sync && static_cast<long long>(c.args[0]) == temp_fd &&
               s.data_close < 0 && s.data_sync < 0) {
      s.data_sync = i;
    } else if (c.nr == SYS_close &&
               static_cast<long long>(c.args[0]) == temp_fd &&
               s.temp_open >= 0 && s.data_close < 0) {
      s.data_close = i;
    } else if (is_rename(c.nr) && s.rename < 0) {
      s.rename = i;
    } else if (sync && static_cast<long long>(c.args[0]) == dir_fd &&
               s.dir_open >= 0 && s.dir_sync < 0) {
      s.dir_sync = i;
    }
  }
  return s;
}

class WriteOrderTest : public StoreTest {
 protected:
  // Traces one write of the int 42 under `key` and reads it back; false
  // where the write cannot be traced.
  bool traced_write(uint32_t key, WriteSteps *steps) {
    bool skipped = false;
    const std::vector<Call> calls = trace_write(handle_, key, &skipped);
    if (skipped) return false;
    *steps = steps_of(calls);
    EXPECT_GE(steps->temp_open, 0) << calls.size() << " calls traced";
    EXPECT_GT(steps->data, steps->temp_open);
    int v = 0;
    EXPECT_EQ(read_varstore(handle_, key, &v, 4, 1), 4);
    EXPECT_EQ(v, 42);
    return true;
  }
};

TEST_F(WriteOrderTest, SettingIsSyncedBeforeTheRenameAndTheDirectoryAfterIt) {
  WriteSteps s;
  if (!traced_write(kSetting, &s)) GTEST_SKIP() << "no ptrace here";
  EXPECT_GT(s.data_sync, s.data) << "the data is not synced before the rename";
  EXPECT_GT(s.data_close, s.data_sync);
  EXPECT_GT(s.rename, s.data_close);
  EXPECT_GT(s.dir_open, s.rename);
  EXPECT_GT(s.dir_sync, s.dir_open) << "the directory is not synced after "
                                       "the rename";
}

TEST_F(WriteOrderTest, StatusKeyIsRenamedInPlaceWithoutSyncing) {
  WriteSteps s;
  if (!traced_write(kStatus, &s)) GTEST_SKIP() << "no ptrace here";
  EXPECT_GT(s.data_close, s.data);
  EXPECT_GT(s.rename, s.data_close);
  EXPECT_EQ(s.syncs, 0);
}

// ---- A small thread stack ----

struct SmallStackRun {
  int open = -1;
  int write_int = -1;
  int write_text = -1;
  int read_int = -1;
  int value = 0;
  int read_cut = -1;
  char cut[8] = {};
  int write_big = -1;
  int read_big = -1;
};

void *run_on_small_stack(void *arg) {
  SmallStackRun *r = static_cast<SmallStackRun *>(arg);
  static char big[4000];
  std::memset(big, 'b', sizeof big - 1);
  r->open = open_varstore(0, 0);
  const int v = 77;
  r->write_int = write_varstore(r->open, kSetting, &v, 4, 0);
  r->write_text = write_varstore(r->open, kStatus, "Vodafone UK", 12, 0);
  r->read_int = read_varstore(r->open, kSetting, &r->value, 4, 1);
  r->read_cut = read_varstore(r->open, kStatus, r->cut, sizeof r->cut, 1);
  r->write_big = write_varstore(r->open, 0x801e5100u, big, sizeof big, 0);
  r->read_big = read_varstore(r->open, 0x801e5100u, big, sizeof big, 1);
  close_varstore(r->open);
  return nullptr;
}

// A thread stack of its own, below a guard page: painted before the thread
// runs, so that what the thread left unpainted is the most it used (glibc
// also puts the thread's static TLS and its descriptor in it).
class PaintedStack {
 public:
  explicit PaintedStack(size_t size) : size_(size) {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *m = mmap(nullptr, size_ + page_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return;
    map_ = static_cast<unsigned char *>(m);
    mprotect(map_, page_, PROT_NONE);
    std::memset(base(), kPaint, size_);
  }
  ~PaintedStack() {
    if (map_ != nullptr) munmap(map_, size_ + page_);
  }
  unsigned char *base() const {
    return map_ == nullptr ? nullptr : map_ + page_;
  }
  size_t size() const { return size_; }
  // The stack grows down, from base() + size(). The stack is copied by the
  // kernel first: valgrind takes a finished thread's stack for unaddressable.
  size_t used() const {
    std::vector<unsigned char> copy(size_);
    struct iovec local = {copy.data(), size_};
    struct iovec remote = {base(), size_};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) !=
        static_cast<ssize_t>(size_))
      std::memcpy(copy.data(), base(), size_);  // no such call (emulators)
    size_t untouched = 0;
    while (untouched < size_ && copy[untouched] == kPaint) ++untouched;
    return size_ - untouched;
  }

 private:
  static constexpr unsigned char kPaint = 0xa5;
  size_t size_;
  size_t page_ = 4096;
  unsigned char *map_ = nullptr;
};

TEST_F(StoreTest, ReadAndWriteRunOnA32KiBThreadStack) {
  // 32 KiB, or the platform's least where that is more (128 KiB on MIPS).
  const long least = sysconf(_SC_THREAD_STACK_MIN);
  PaintedStack stack(std::max<size_t>(32 * 1024, least > 0 ? least : 0));
  ASSERT_NE(stack.base(), nullptr);
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstack(&attr, stack.base(), stack.size()), 0);
  SmallStackRun r;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, run_on_small_stack, &r), 0)
      << "a thread with a " << stack.size() / 1024
      << " KiB stack cannot even start";
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_GE(r.open, 0);
  EXPECT_EQ(r.write_int, 0);
  EXPECT_EQ(r.write_text, 0);
  EXPECT_EQ(r.read_int, 4);
  EXPECT_EQ(r.value, 77);
  EXPECT_EQ(r.read_cut, 8);
  EXPECT_STREQ(r.cut, "Vodafon");
  EXPECT_EQ(r.write_big, 0);
  EXPECT_EQ(r.read_big, 4000);
  // The thread's descriptor, the program's TLS and the store's calls.
  EXPECT_LE(stack.used(), 24u * 1024) << "bytes of stack used";
  std::printf(
      "[figures] open, two writes, three reads on a %zu KiB thread "
      "stack: %zu bytes of it used\n",
      stack.size() / 1024, stack.used());
  std::fflush(stdout);
}

// ---- Path bound ----

TEST_F(StoreTest, StoreDirectoryLongerThanThePathBoundIsRefused) {
  const std::string base = std::filesystem::path(dir_).parent_path();
  std::string fits = base + "/";
  fits.append(227 - fits.size(), 'd');
  setenv("VARSTORE_DIR", fits.c_str(), 1);
  const int h = open_varstore(0, 0);
  EXPECT_GE(h, 0) << fits.size() << " bytes";
  const int v = 5;
  EXPECT_EQ(write_varstore(h, kSetting, &v, 4, 0), 0);
  close_varstore(h);
  setenv("VARSTORE_DIR", (fits + "d").c_str(), 1);
  EXPECT_LT(open_varstore(0, 0), 0) << fits.size() + 1 << " bytes";
}

}  // namespace
