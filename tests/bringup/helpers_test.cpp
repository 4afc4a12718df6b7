// Modem reset and the link helpers, against fixture files under the test
// root and a scripted modem.
#include <arpa/inet.h>
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"

namespace {

using l3gtest::FakeModem;

// Calls the library's small helpers one at a time and judges them by what they leave behind: the
// return value, the recorded shell commands and sleeps, and the files under the test root. Each
// test first arranges its input as a state file, a store key or scripted modem replies, then makes
// the call and compares. Helpers with many input forms are driven by tables: a case struct holds
// input and expectation, PrintTo shows its name in failures, and the suite below the test lists
// the rows. Missing input is a row of its own wherever a file is read, because the helpers must
// cope with a file nobody has written yet.
class ResetModemTest : public l3gtest::LibTest {};

TEST_F(ResetModemTest, SonyEricssonIsResetOnceItAnswers) {
  attach_modem(0x0fce, 0xd0cf);
  // The replies are used in turn: silence, a failed exchange, then OK. The first two both count as
  // no answer, so the third probe is the one that releases the reset.
  modem().on_seq("AT\r", {"", FakeModem::kFail, "\r\nOK\r\n"}, "/dev/modem2");
  EXPECT_EQ(reset_modem(), 0);
  // The probes follow each other without a sleep. The reset itself is started through the shell in
  // the background, so it shows up as a SHELL event and not as an exchange of the scripted modem.
  EXPECT_EQ(fakes_->events,
            (std::vector<std::string>{
                "SHELL 3g-action stop", "SLEEP 2", "AT /dev/modem2 AT\\r",
                "AT /dev/modem2 AT\\r", "AT /dev/modem2 AT\\r",
                "SHELL send_ATcmd /dev/modem2 'AT*E2RESET'&", "SLEEP 4"}));
  for (const auto &e : modem().exchanges()) {
    EXPECT_EQ(e.wait_seconds, 1);
    EXPECT_EQ(e.wait_microseconds, 0);
  }
  // The trace holds the last reply alone, between "result=" and an added line feed, which is why
  // two line feeds end it.
  EXPECT_EQ(read_file("/tmp/abc"), "result=\r\nOK\r\n\n");
}

// ERROR is an answer but not the awaited OK, so the probing runs to its limit of five. The call
// still returns 0; a caller cannot tell from the result that no reset took place.
TEST_F(ResetModemTest, SilentSonyEricssonGetsFiveProbesAndNoReset) {
  attach_modem(0x0fce, 0xd0cf);
  // An old, longer trace is replaced, not overwritten in part.
  write_file("/tmp/abc", "result=\r\n+CME ERROR: 13\r\n\n");
  modem().on("AT\r", "\r\nERROR\r\n");
  EXPECT_EQ(reset_modem(), 0);
  EXPECT_EQ(modem().count("AT\r"), 5);
  EXPECT_EQ(fakes_->shell_commands, std::vector<std::string>{"3g-action stop"});
  // These are the 2 s after the stop command. The 4 s that follow a reset are absent because none
  // was started.
  EXPECT_EQ(fakes_->slept_us(), 2000000);
  EXPECT_EQ(read_file("/tmp/abc"), "result=\r\nERROR\r\n\n");
}

// One modem that is not probed, with the shell commands and the total sleep expected of it.
struct ResetCase {
  const char *name;
  int vendor, product;
  std::vector<std::string> shell;
  long long slept_us;
};

void PrintTo(const ResetCase &c, std::ostream *os) { *os << c.name; }

class OtherModemResetTest : public ResetModemTest,
                            public ::testing::WithParamInterface<ResetCase> {};

// The absent trace file and the empty exchange list both show that no probe was made. The row
// 0fce:d0d0 differs from the probed 0fce:d0cf in the product alone, so the vendor by itself must
// not be enough for a reset.
TEST_P(OtherModemResetTest, OnlyTwoModemsAreTouched) {
  const ResetCase &c = GetParam();
  attach_modem(c.vendor, c.product);
  EXPECT_EQ(reset_modem(), 0);
  EXPECT_EQ(fakes_->shell_commands, c.shell);
  EXPECT_EQ(fakes_->slept_us(), c.slept_us);
  EXPECT_TRUE(modem().exchanges().empty());
  EXPECT_FALSE(exists("/tmp/abc"));
}

INSTANTIATE_TEST_SUITE_P(
    Modems, OtherModemResetTest,
    ::testing::Values(
        ResetCase{"1004 61aa", 0x1004, 0x61aa, {"3g-action stop"}, 2000000},
        ResetCase{"12d1 1001", 0x12d1, 0x1001, {}, 0},
        ResetCase{"fce d0d0", 0x0fce, 0xd0d0, {}, 0}),
    l3gtest::CaseName());

class LinkHelpersTest : public l3gtest::LibTest {};

struct LinkCase {
  const char *name;
  std::optional<std::string> modem, modem2;  // nullopt: no file
  bool same;
};

void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

class ModemLinkTest : public LinkHelpersTest,
                      public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ModemLinkTest, ModemLinksCompareTheDeviceNames) {
  const LinkCase &c = GetParam();
  // The pipelines' output goes to a private file renamed over the path.
  fakes_->shell_handler = [&](const std::string &command) {
    // The blank after "modem2" ties the match to the argument of ls, so the reply is chosen by the
    // link being listed.
    const auto &text =
        command.find("modem2 ") != std::string::npos ? c.modem2 : c.modem;
    // With nullopt nothing is written, yet the command still reports success, so the helper has to
    // notice the missing file by itself.
    if (text) write_file(l3gtest::redirect_target(command), *text);
    return 0;
  };
  const int rc = check_modem_link();
  // Only zero against non-zero is promised here; the actual value is printed if the expectation
  // fails.
  EXPECT_EQ(rc == 0, c.same) << rc;
  ASSERT_EQ(fakes_->shell_commands.size(), 2u);
  // Field 11 of a long listing is the link target, and the third part between slashes is the node
  // name: "/dev/ttyUSB0" splits into an empty part, "dev" and "ttyUSB0".
  EXPECT_TRUE(l3gtest::redirects_privately(fakes_->shell_commands[0],
                                           "ls -al /var/dev/modem |/bin/awk "
                                           "'{print $11}' |cut -d '/' -f3",
                                           "/var/config/modem"))
      << fakes_->shell_commands[0];
  EXPECT_TRUE(l3gtest::redirects_privately(fakes_->shell_commands[1],
                                           "ls -al /var/dev/modem2 |/bin/awk "
                                           "'{print $11}' |cut -d '/' -f3",
                                           "/var/config/modem2"))
      << fakes_->shell_commands[1];
}

// Two empty or two missing files are not the same device: a match needs a word in both. The last
// row shows that the comparison stops at the blank after the name.
INSTANTIATE_TEST_SUITE_P(
    Links, ModemLinkTest,
    ::testing::Values(
        LinkCase{"same node", "ttyUSB0\n", "ttyUSB0\n", true},
        LinkCase{"different nodes", "ttyUSB0\n", "ttyUSB2\n", false},
        LinkCase{"secondary link missing", "ttyUSB0\n", "", false},
        LinkCase{"no secondary file", "ttyUSB0\n", std::nullopt, false},
        LinkCase{"both links missing", "", "", false},
        LinkCase{"no files at all", std::nullopt, std::nullopt, false},
        LinkCase{"word ends at the blank", "ttyACM0 \n", "ttyACM0\n", true}),
    l3gtest::CaseName());

// The result is 0 whether the backup stopped or the wait ran out, so the recorded sleeps are what
// tells the cases apart. The sleep comes before the reading, hence one second even when the link
// is already down.
TEST_F(LinkHelpersTest, BackupWaitEndsAtTheFirstStoppedReading) {
  // Missing file: reads as stopped after the first second.
  EXPECT_EQ(wait_backup_3g_to_stop(), 0);
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>{1000000});

  fakes_->sleeps_us.clear();
  write_file("/var/run/backup_status", "0\n");
  EXPECT_EQ(wait_backup_3g_to_stop(), 0);
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>{1000000});

  // Never stops: gives up after 20 s.
  fakes_->sleeps_us.clear();
  write_file("/var/run/backup_status", "1\n");
  EXPECT_EQ(wait_backup_3g_to_stop(), 0);
  // Parentheses matter here: this is twenty elements of one second, while braces would make a list
  // of two numbers.
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>(20, 1000000));
}

// A small state file as another firmware program leaves it.
struct StateFileCase {
  const char *name;
  std::optional<std::string> content;  // nullopt: no file
  int value;
};

void PrintTo(const StateFileCase &c, std::ostream *os) { *os << c.name; }

class StateFileTest : public LinkHelpersTest,
                      public ::testing::WithParamInterface<StateFileCase> {};

TEST_P(StateFileTest, StateFilesReadAsOneInt) {
  const StateFileCase &c = GetParam();
  // Both files are removed first so that the row without content really meets a missing file.
  std::remove(rooted("/var/run/backup_status").c_str());
  std::remove(rooted("/var/config/3g_error").c_str());
  if (c.content) {
    write_file("/var/run/backup_status", *c.content);
    write_file("/var/config/3g_error", *c.content);
  }
  EXPECT_EQ(get_3g_backup_status(), c.value);
  EXPECT_EQ(get_3g_err_code(), c.value);
}

// A missing file, an empty one and one without a number all read as 0, the same as a true zero.
// Reading stops after the first number, so "12 34" gives 12.
INSTANTIATE_TEST_SUITE_P(
    Files, StateFileTest,
    ::testing::Values(StateFileCase{"no file", std::nullopt, 0},
                      StateFileCase{"zero", "0\n", 0},
                      StateFileCase{"one", "1\n", 1},
                      StateFileCase{"blanks around", " 7 \n", 7},
                      StateFileCase{"empty", "", 0},
                      StateFileCase{"no figure", "abc\n", 0},
                      StateFileCase{"negative", "-2\n", -2},
                      StateFileCase{"two figures", "12 34\n", 12}),
    l3gtest::CaseName());

struct IfnameCase {
  const char *name;
  std::optional<std::string> content;  // nullopt: no file
  int rc;
  const char *buffer;  // what the buffer holds afterwards
};

void PrintTo(const IfnameCase &c, std::ostream *os) { *os << c.name; }

class IfnameTest : public LinkHelpersTest,
                   public ::testing::WithParamInterface<IfnameCase> {};

TEST_P(IfnameTest, InterfaceNameIsOneWordOfAtMostFifteen) {
  const IfnameCase &c = GetParam();
  std::remove(rooted("/var/run/3g_ifname").c_str());
  if (c.content) write_file("/var/run/3g_ifname", *c.content);
  // The caller's buffer is exactly LIB3G_IFNAME_MAX + 1 bytes; the guard
  // after it must stay untouched.
  char buffer[LIB3G_IFNAME_MAX + 1 + 8];
  // The fill marks the bytes behind the name. The short text put in next gives the failure rows
  // something to find unchanged. The longest name, 15 letters and its terminator, fills bytes 0 to
  // 15, and the guard starts right after.
  std::memset(buffer, 'G', sizeof buffer);
  std::strcpy(buffer, "unchanged");
  EXPECT_EQ(get_3g_ifname(buffer), c.rc);
  EXPECT_STREQ(buffer, c.buffer);
  EXPECT_EQ(std::string(buffer + LIB3G_IFNAME_MAX + 1, 8), "GGGGGGGG");
}

// A longer name is cut and still counts as success, while a file without a word fails and leaves
// the buffer as it was.
INSTANTIATE_TEST_SUITE_P(
    Files, IfnameTest,
    ::testing::Values(
        IfnameCase{"ppp link", "ppp0\n", 0, "ppp0"},
        IfnameCase{"first word of two", "  usb0 extra\n", 0, "usb0"},
        IfnameCase{"no line end", "wwan0", 0, "wwan0"},
        IfnameCase{"longer than fifteen", "abcdefghijklmnopqrstuvwxyz\n", 0,
                   "abcdefghijklmno"},
        IfnameCase{"no file", std::nullopt, -1, "unchanged"},
        IfnameCase{"empty", "", -1, "unchanged"},
        IfnameCase{"only blanks", " \n\t\n", -1, "unchanged"}),
    l3gtest::CaseName());

TEST_F(LinkHelpersTest, InterfaceNameNeedsABuffer) {
  EXPECT_EQ(get_3g_ifname(nullptr), -1);
}

// A key that was never set reads as 0. The network type stays 0 although the link status is 2 by
// then, so the two do not share a value.
TEST_F(LinkHelpersTest, LinkStatusComesFromTheStore) {
  EXPECT_EQ(get_3g_link_status(handle()), 0);
  set_int(KEY_3G_LINK_STATUS, 2);
  EXPECT_EQ(get_3g_link_status(handle()), 2);
  EXPECT_EQ(get_3g_network_type(), 0);
}

// Values are in network order on both sides, hence htonl around each constant: 0xc0a80101 is the
// bytes 192, 168, 1 and 1.
TEST(AddressText, DottedDecimalInNetworkOrder) {
  EXPECT_STREQ(my_ntoa(htonl(0xc0a80101u)), "192.168.1.1");
  EXPECT_STREQ(my_ntoa(0), "0.0.0.0");
  EXPECT_EQ(my_aton("10.64.64.64"), htonl(0x0a404040u));
  EXPECT_EQ(my_aton(my_ntoa(htonl(0xac100203u))), htonl(0xac100203u));
  EXPECT_EQ(my_aton(nullptr), 0u);
}

struct BadAddressCase {
  const char *name;
  const char *text;
};

void PrintTo(const BadAddressCase &c, std::ostream *os) { *os << c.name; }

class BadAddressText : public ::testing::TestWithParam<BadAddressCase> {};

TEST_P(BadAddressText, IsNoAddress) { EXPECT_EQ(my_aton(GetParam().text), 0u); }

INSTANTIATE_TEST_SUITE_P(
    Texts, BadAddressText,
    ::testing::Values(BadAddressCase{"empty", ""},
                      BadAddressCase{"interface name", "ppp0"},
                      BadAddressCase{"trailing letter", "10.0.0.1x"},
                      BadAddressCase{"five parts", "1.2.3.4.5"}),
    l3gtest::CaseName());

}  // namespace
