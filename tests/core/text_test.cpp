/*
 * Checks the text helpers at their edges: scanners that take a number off the front of a view, a
 * writer that cuts at its capacity, and the root prefix put before router paths. The scanners
 * share one view across calls, so each call starts where the last one stopped. Only the command
 * test needs the LibTest fixture, for its root and its record of shell commands.
 */
#include "core/text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/files.h"
#include "case_names.h"
#include "fakes.h"

namespace {

using lib3g::BoundedWriter;
using lib3g::copy_out;

struct ScanIntCase {
  const char *name;
  const char *text;
  bool ok;
  int value;
  // What must be left in the view: the text after the number on success, the whole text on
  // failure, so a lone "-" is not consumed.
  const char *rest;
};

void PrintTo(const ScanIntCase &c, std::ostream *os) { *os << c.name; }

class ScanIntTest : public ::testing::TestWithParam<ScanIntCase> {};

TEST_P(ScanIntTest, ReadsLikePercentD) {
  const ScanIntCase &c = GetParam();
  std::string_view t = c.text;
  int v = 0;
  EXPECT_EQ(lib3g::scan_int(t, v), c.ok);
  if (c.ok) {
    EXPECT_EQ(v, c.value);
  }
  EXPECT_EQ(t, c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ScanIntTest,
    ::testing::Values(ScanIntCase{"blank then figure", " 23,99", true, 23,
                                  ",99"},
                      ScanIntCase{"negative", "-5x", true, -5, "x"},
                      ScanIntCase{"plus sign", "+7", true, 7, ""},
                      ScanIntCase{"no digit first", "x1", false, 0, "x1"},
                      ScanIntCase{"empty", "", false, 0, ""},
                      ScanIntCase{"sign alone", "-", false, 0, "-"},
                      ScanIntCase{"beyond int saturates", "99999999999999",
                                  true, 2147483647, ""}),
    l3gtest::CaseName());

TEST(ScanHex, ReadsLikePercentX) {
  // The first call stops at the blank, the second skips it and accepts the 0x prefix, and the
  // third finds no hex digit in "zz".
  std::string_view t = "12d1 0x1001 zz";
  int a = 0, b = 0, c = 0;
  EXPECT_TRUE(lib3g::scan_hex(t, a));
  EXPECT_TRUE(lib3g::scan_hex(t, b));
  EXPECT_FALSE(lib3g::scan_hex(t, c));
  EXPECT_EQ(a, 0x12d1);
  EXPECT_EQ(b, 0x1001);
}

TEST(BoundedWriter, NeverWritesPastCapacity) {
  char buf[8 + 2];
  std::memset(buf, 'G', sizeof buf);
  // The writer starts from an empty text: it never looks for an end in
  // the bytes it was given.
  BoundedWriter w(buf + 1, 8);
  // Capacity 8 leaves room for 7 characters and the NUL: "abc" takes three, "12345" is cut to
  // "1234", and "zz" no longer fits. The 'G' bytes on both sides reveal a write outside the range.
  w.append("abc").append_format("%d", 12345).append("zz");
  EXPECT_TRUE(w.truncated());
  EXPECT_STREQ(buf + 1, "abc1234");
  EXPECT_EQ(buf[0], 'G');
  EXPECT_EQ(buf[9], 'G');
  char small[4];
  EXPECT_FALSE(copy_out(small, sizeof small, "hello"));
  EXPECT_STREQ(small, "hel");
  EXPECT_TRUE(copy_out(small, sizeof small, "hi"));
}

class RootTest : public l3gtest::LibTest {};

TEST_F(RootTest, CommandsGetTheRootBeforeRouterPathsOnly) {
  char out[512];
  ASSERT_TRUE(
      lib3g::root_command("iwconfig ib0 | /bin/awk '{print $4}' > "
                          "/var/config/x ; ls /var/dev/modem2",
                          out, sizeof out));
  const std::string r = fakes_->root();
  // /bin/awk keeps its path, while both /var paths get the root.
  EXPECT_EQ(std::string(out), "iwconfig ib0 | /bin/awk '{print $4}' > " + r +
                                  "/var/config/x ; ls " + r +
                                  "/var/dev/modem2");
  EXPECT_EQ(lib3g::run_command("echo 1 > /var/config/is_wm"), 0);
  ASSERT_EQ(fakes_->shell_commands.size(), 1u);
  // The recorded command is still the one without the root.
  EXPECT_EQ(fakes_->shell_commands[0], "echo 1 > /var/config/is_wm");
}

TEST(RootValue, OnlyPlainPathCharactersAreAccepted) {
  EXPECT_TRUE(lib3g::root_is_valid("/tmp/sim-1/root_2.x"));
  EXPECT_FALSE(lib3g::root_is_valid("/tmp/x;rm -rf /"));
  EXPECT_FALSE(lib3g::root_is_valid("/tmp/$(id)"));
  EXPECT_FALSE(lib3g::root_is_valid("/tmp/a b"));
  // With the slash this is 160 characters, the longest accepted; the next line has 161.
  EXPECT_TRUE(lib3g::root_is_valid(("/" + std::string(159, 'r')).c_str()));
  EXPECT_FALSE(lib3g::root_is_valid(("/" + std::string(160, 'r')).c_str()));
}

}  // namespace
