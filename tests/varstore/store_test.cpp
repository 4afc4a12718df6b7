// The configuration store service: what several firmware processes see when
// they share keys, how a read treats the caller's buffer, and the varstore
// command that scripts use.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_names.h"
#include "found_process.h"
#include "lib_3g_tooling.h"
#include "store_fixture.h"
#include "varstore.h"

namespace {

namespace fs = std::filesystem;
using l3gtest::StoreTest;

// ---- Several processes at once ----

constexpr uint32_t kSharedText = 0x801e1000u;
// The writers all store to kSharedText and kSharedInt, while each also has a key of its own,
// kOwnBase plus its number, 0x801e5300 to 0x801e5305 for six writers.
constexpr uint32_t kSharedInt = 0x801e0e00u;
constexpr uint32_t kOwnBase = 0x801e5300u;
constexpr int kWriters = 6;
constexpr int kRounds = 200;

// Writer i stores texts of its own letter and length, so that a reader can
// tell a whole value from a mix of two writers' bytes.
std::string text_of(int writer, int round) {
  // Writer 2 in round 9 gives 1000 + 6000 + 2 * 50 = 7100 letters 'c', and 7101 bytes with the
  // terminator. The round adds at most 300, less than the 3000 between writers, so a length
  // belongs to one writer alone.
  const size_t length = 1000 + static_cast<size_t>(writer) * 3000 +
                        static_cast<size_t>(round % 7) * 50;
  std::string text(length, static_cast<char>('a' + writer));
  text.push_back('\0');
  return text;
}

bool whole_text(const char *value, int n) {
  // An n of 1 or less covers an empty read and an error return, and keeps value[n - 1] inside the
  // buffer.
  if (n <= 1 || value[n - 1] != '\0') return false;
  const int writer = value[0] - 'a';
  if (writer < 0 || writer >= kWriters) return false;
  for (int i = 0; i < n - 1; ++i)
    if (value[i] != value[0]) return false;
  // Undoes the sum in text_of: 7101 bytes of 'c' leave 7101 - 1 - 1000 - 6000 = 100, which is step
  // 2 of the 7 allowed. A value cut short, or one writer's bytes at another writer's length, fails
  // here even when its letters all agree.
  const int body = n - 1 - 1000 - writer * 3000;
  return body >= 0 && body % 50 == 0 && body / 50 < 7;
}

// The four bytes are equal, 0x01010101 for writer 0 up to 0x06060606 for writer 5, so an int put
// together from two writers' bytes matches none of them.
int int_of(int writer) { return (writer + 1) * 0x01010101; }

bool whole_int(int v) {
  for (int w = 0; w < kWriters; ++w)
    if (v == int_of(w)) return true;
  return false;
}

// One writer process: 0 when every value it read was whole and its own key
// always held what it had written last.
int writer_process(int writer) {
  // Each child opens the store itself instead of using the handle inherited through fork. The
  // return values 10 to 16 become the exit status and tell the parent which step failed.
  const int h = open_varstore(0, 0);
  if (h < 0) return 10;
  static char value[65536];
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = text_of(writer, round);
    if (write_varstore(h, kSharedText, text.data(),
                       static_cast<int>(text.size()), 0) != 0)
      return 11;
    const int mine = int_of(writer);
    if (write_varstore(h, kSharedInt, &mine, 4, 0) != 0) return 12;
    if (write_varstore(h, kOwnBase + writer, &round, 4, 0) != 0) return 13;

    // Another writer may have replaced the shared values since the writes above, so they are
    // checked for being whole, not for being this writer's. The own key has no other writer and
    // must hold this very round.
    const int n = read_varstore(h, kSharedText, value, sizeof value, 1);
    if (!whole_text(value, n)) return 14;
    int shared = 0;
    if (read_varstore(h, kSharedInt, &shared, 4, 1) != 4 || !whole_int(shared))
      return 15;
    int own = -1;
    if (read_varstore(h, kOwnBase + writer, &own, 4, 1) != 4 || own != round)
      return 16;
  }
  close_varstore(h);
  return 0;
}

TEST_F(StoreTest, ConcurrentWritersAndReadersSeeWholeValuesOnly) {
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // _exit ends the child at once. Returning from the test body instead would run TearDown in the
    // child and delete the directory the other writers still use.
    if (pid == 0) _exit(writer_process(w));
    children.push_back(pid);
  }
  // Waiting starts after the last fork; a wait inside the first loop would run the writers one
  // after another and test nothing concurrent.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "writer pid " << pid;
  }
  // The parent reads through the handle it opened before the forks, so it must see what other
  // processes wrote later: 199, the last round, under each writer's own key.
  for (int w = 0; w < kWriters; ++w) {
    int last = -1;
    EXPECT_EQ(read_varstore(handle_, kOwnBase + w, &last, 4, 1), 4);
    EXPECT_EQ(last, kRounds - 1) << "writer " << w;
  }
  static char value[65536];
  const int n = read_varstore(handle_, kSharedText, value, sizeof value, 1);
  EXPECT_TRUE(whole_text(value, n));
  // Any name that is not 8 characters long or begins with a dot counts as stray, so a working file
  // left behind by one of the writers would show up here.
  EXPECT_TRUE(stray_files().empty());
}

// ---- The caller's buffer ----

constexpr uint32_t kName = 0x801e1000u;

TEST_F(StoreTest, KeyHoldingNothingLeavesTheDefault) {
  put(0x801e1900u, "");  // written empty
  put(0x801e1a00u, "x");
  ASSERT_EQ(unset_varstore(handle_, 0x801e1a00u), 0);
  for (uint32_t key : {0x001e0030u /* never written */, 0x801e1900u,
                       0x801e1a00u /* unset */}) {
    char buffer[16];
    // The fill makes any touched byte visible, even a lone terminator written to buffer[0].
    std::memset(buffer, 'Q', sizeof buffer);
    EXPECT_EQ(read_varstore(handle_, key, buffer, sizeof buffer, 1), 0);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, 'Q'));
    // Callers preset their default and may ignore the result, as here. The last argument is 0 in
    // this read and 1 in the one above, so the rule is tested with both.
    int fallback = 255;
    read_varstore(handle_, key, &fallback, 4, 0);
    EXPECT_EQ(fallback, 255);
  }
}

// ---- When a key was written (the age 3gctl status shows) ----

// Every write, also of the value the key already holds, gives the key the
// time of that write; a key that holds nothing has none.
TEST_F(StoreTest, EveryWriteDatesItsKey) {
  constexpr uint32_t kSignal = 0x801e0e00u;
  time_t when = 0;
  EXPECT_FALSE(lib3g::tooling::key_written_at(kSignal, &when));
  put(kSignal, std::string("\x36\0\0\0", 4));
  // Back-date the key's file an hour, as if written then.
  const std::string file = dir_ + "/801e0e00";
  const time_t hour_ago = std::time(nullptr) - 3600;
  const timespec times[2] = {{hour_ago, 0}, {hour_ago, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  ASSERT_TRUE(lib3g::tooling::key_written_at(kSignal, &when));
  EXPECT_EQ(when, hour_ago);
  // The same value again: the key is dated anew.
  put(kSignal, std::string("\x36\0\0\0", 4));
  ASSERT_TRUE(lib3g::tooling::key_written_at(kSignal, &when));
  EXPECT_LE(std::time(nullptr) - when, 5);
  ASSERT_EQ(unset_varstore(handle_, kSignal), 0);
  EXPECT_FALSE(lib3g::tooling::key_written_at(kSignal, &when));
}

// The result counts the terminator: with capacity 8 the read returns 8, for the 7 letters of
// "Vodafon" and the zero byte after them.
struct CapacityCase {
  const char *name;
  int capacity;
  int result;
  std::string text;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the bytes of the struct.
void PrintTo(const CapacityCase &c, std::ostream *os) { *os << c.name; }

class StringCapacityTest : public StoreTest,
                           public ::testing::WithParamInterface<CapacityCase> {
};

TEST_P(StringCapacityTest, StringArrivesTerminatedWithinTheCapacity) {
  const CapacityCase &c = GetParam();
  // The explicit length 12 takes in the literal's terminator, which the plain string constructor
  // would leave out.
  put(kName, std::string("Vodafone UK", 12));
  char buffer[64];
  std::memset(buffer, 'Q', sizeof buffer);
  EXPECT_EQ(read_varstore(handle_, kName, buffer, c.capacity, 1), c.result);
  // strnlen stops at the end of the buffer and returns 64 if there is no terminator, which fails
  // the comparison for every capacity used here.
  EXPECT_LT(strnlen(buffer, sizeof buffer), static_cast<size_t>(c.capacity));
  EXPECT_EQ(std::string(buffer), c.text);
  // Nothing beyond the capacity is touched.
  if (c.capacity < 64) {
    // At capacity 64 there is no byte behind the limit to look at, since buffer[64] lies outside
    // the array.
    EXPECT_EQ(buffer[c.capacity], 'Q');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, StringCapacityTest,
    ::testing::Values(CapacityCase{"room for the terminator only", 1, 1, ""},
                      CapacityCase{"cut to 7", 8, 8, "Vodafon"},
                      CapacityCase{"one short", 11, 11, "Vodafone U"},
                      CapacityCase{"exact", 12, 12, "Vodafone UK"},
                      CapacityCase{"roomy", 64, 12, "Vodafone UK"}),
    l3gtest::CaseName());

TEST_F(StoreTest, ValuesUpTo64KiBAreKeptAndLargerOnesRefused) {
  const int v = -42;
  ASSERT_EQ(write_varstore(handle_, 0x801e0e00u, &v, 4, 2), 0);
  int back = 0;
  EXPECT_EQ(read_varstore(handle_, 0x801e0e00u, &back, 4, 2), 4);
  EXPECT_EQ(back, -42);

  // The terminator is part of the 65536 bytes, so this is the largest value the store must accept.
  std::string big(65536, 'b');
  big.back() = '\0';
  put(0x801e5100u, big);
  std::vector<char> too_big(65537, 'c');
  // One byte more is refused, and the read below proves that the refused write left the earlier
  // value in place.
  EXPECT_EQ(write_varstore(handle_, 0x801e5100u, too_big.data(),
                           static_cast<int>(too_big.size()), 0),
            -1);
  // The buffer is larger than both values, so a wrongly stored 65537 bytes would show in the
  // result and not be cut down to the expected size.
  std::vector<char> buffer(70000, 'Q');
  EXPECT_EQ(read_varstore(handle_, 0x801e5100u, buffer.data(),
                          static_cast<int>(buffer.size()), 1),
            65536);
  EXPECT_EQ(std::string(buffer.data(), 65536), big);
  EXPECT_TRUE(stray_files().empty());
}

TEST_F(StoreTest, OpenCreatesTheDirectoryAndFailsOnAFile) {
  // Two levels above dir_ is the directory made by mkdtemp. TearDown removes it whole, so what
  // this test creates under it needs no cleanup of its own.
  const std::string base = fs::path(dir_).parent_path().parent_path();
  // Each open below follows the variable as it stands at that moment. The next test is not
  // affected, because SetUp sets it again.
  setenv("VARSTORE_DIR", (base + "/new/deeper/store").c_str(), 1);
  const int h = open_varstore(0, 0);
  EXPECT_GE(h, 0);
  EXPECT_TRUE(fs::is_directory(base + "/new/deeper/store"));
  close_varstore(h);
  EXPECT_EQ(close_varstore(h), -1);
  std::FILE *f = std::fopen((base + "/plain").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  setenv("VARSTORE_DIR", (base + "/plain").c_str(), 1);
  EXPECT_LT(open_varstore(0, 0), 0);
  // The plain file is tried twice: as the store directory itself and, here, as a parent of it.
  setenv("VARSTORE_DIR", (base + "/plain/store").c_str(), 1);
  EXPECT_LT(open_varstore(0, 0), 0);
}

// ---- The varstore command ----

class VarstoreCommandTest : public StoreTest {
 protected:
  l3gtest::ProcessResult run(std::vector<std::string> args) {
    const std::vector<std::string> command =
        l3gtest::tool_command(VARSTORE_COMMAND);
    // The tool's command may be several words, and they all go before the arguments. The variable
    // passed below points the child at the store that handle_ has open.
    args.insert(args.begin(), command.begin(), command.end());
    return l3gtest::run_process(args, {"VARSTORE_DIR=" + dir_});
  }
};

TEST_F(VarstoreCommandTest, GetSetUnsetList) {
  struct Step {
    std::vector<std::string> args;
    int exit_code;
    std::string out;
  };
  const Step steps[] = {
      {{"set", "0x801e0e00", "--int", "42"}, 0, ""},
      {{"get", "0x801e0e00"}, 0, "42\n"},
      {{"set", "0x801e0e00", "--int", "-1"}, 0, ""},
      {{"get", "0x801E0E00"}, 0, "-1\n"},
      {{"set", "0x801e1000", "--str", "Vodafone UK"}, 0, ""},
      {{"get", "0x801e1000"}, 0, "Vodafone UK\n"},
      {{"set", "0x1e2492", "--int", "1"}, 0, ""},
      {{"list"},
       0,
       "0x001e2492 int 1\n0x801e0e00 int -1\n0x801e1000 str Vodafone UK\n"},
      {{"unset", "0x801e0e00"}, 0, ""},
      {{"get", "0x801e0e00"}, 1, ""},
      {{"unset", "0x801e0e00"}, 0, ""},
      // Key names of lib_3g.h work wherever an id does; set takes the
      // type from the catalogue.
      {{"set", "KEY_SIGNAL_STRENGTH", "33"}, 0, ""},
      {{"get", "0x801e0e00"}, 0, "33\n"},
      {{"get", "key_signal_strength"}, 0, "33\n"},
      {{"set", "KEY_CARD_MODEL_NAME", "E1550"}, 0, ""},
      {{"get", "0x801e0d00"}, 0, "E1550\n"},
      {{"set", "KEY_SIGNAL_STRENGTH", "--str", "77"}, 0, ""},
      {{"get", "KEY_SIGNAL_STRENGTH"}, 0, "77\n"},
      {{"unset", "KEY_SIGNAL_STRENGTH"}, 0, ""},
      {{"get", "KEY_SIGNAL_STRENGTH"}, 1, ""},
      {{"set", "KEY_SIGNAL_STRENGTH", "strong"}, 2, ""},
      {{"get", "KEY_NO_SUCH_KEY"}, 2, ""},
      // An id outside the catalogue needs its type.
      {{"set", "0x00001234", "5"}, 2, ""},
      {{"get", "zz"}, 2, ""},
      {{"set", "0x801e0e00", "--int", "4x"}, 2, ""},
      {{"set", "0x801e0e00", "--float", "1"}, 2, ""},
      {{"frobnicate"}, 2, ""},
  };
  for (const Step &s : steps) {
    std::string shown;
    for (const std::string &a : s.args) shown += a + " ";
    SCOPED_TRACE(shown);
    l3gtest::ProcessResult r = run(s.args);
    EXPECT_EQ(r.exit_code, s.exit_code) << r.err;
    if (s.args[0] == "list") {
      // Directory order is the file system's; compare sorted lines.
      std::vector<std::string> lines;
      std::istringstream in(r.out);
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      std::sort(lines.begin(), lines.end());
      std::string sorted;
      for (const std::string &line : lines) sorted += line + "\n";
      EXPECT_EQ(sorted, s.out);
    } else {
      EXPECT_EQ(r.out, s.out);
    }
  }
  // The command and the library share one format: a 4-byte int, a string
  // with its terminator.
  int debug = 0;
  EXPECT_EQ(read_varstore(handle_, 0x001e2492u, &debug, 4, 1), 4);
  EXPECT_EQ(debug, 1);
  char name[32] = {};
  EXPECT_EQ(read_varstore(handle_, 0x801e1000u, name, sizeof name, 1), 12);
  EXPECT_STREQ(name, "Vodafone UK");
}

// A store that cannot be opened is named, with the reason and the variable
// that chooses it.
TEST_F(VarstoreCommandTest, UnusableStoreSaysWhereWhyAndWhatToTry) {
  // This write creates the file that the path below runs through. Were it missing, the path could
  // simply be created as a directory, so a failure ends the test.
  ASSERT_EQ(write_varstore(handle_, 0x801e0e00u, "x", 2, 0), 0);
  std::vector<std::string> args = l3gtest::tool_command(VARSTORE_COMMAND);
  args.push_back("list");
  // A path under a regular file (the key's file) cannot become a directory.
  const l3gtest::ProcessResult r =
      l3gtest::run_process(args, {"VARSTORE_DIR=" + dir_ + "/801e0e00/store"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find(dir_ + "/801e0e00/store"), std::string::npos) << r.err;
  // This is the system's text for ENOTDIR, so the command has to pass on the reason of the failed
  // call and not just report a failure.
  EXPECT_NE(r.err.find("Not a directory"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("VARSTORE_DIR"), std::string::npos) << r.err;
}

}  // namespace
