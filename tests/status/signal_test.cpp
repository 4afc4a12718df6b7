/*
 * Runs the signal queries against a fake modem, fake files and recorded shell commands, and
 * compares up to three results that can differ from one another: the value returned, the figure
 * left under KEY_SIGNAL_STRENGTH and the exact list of commands sent. Case tables feed the TEST_P
 * bodies through SignalTable. SignalTest attaches a default modem, and a test then adds its card
 * files, stored figure and scripted replies before it makes the query. Files or replies set after
 * that call would have no effect on it.
 */
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"
#include "status_parse_cases.h"
#include "status_query_fixture.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::CaseName;
using l3gtest::FakeModem;
using l3gtest::with_every_report;
using Strings = std::vector<std::string>;

// 0 and -1 are both figures that a query can publish, so neither could mark an entry that was left
// alone.
constexpr int kUnset = -77;  // stands in the store when nothing is published

// Shared by the plain tests and, through SignalTable, by the table tests.
class SignalTest : public l3gtest::StatusQueryTest {
 protected:
  // The base fixture is set up first. The modem attached here is asked for AT+CSQ on /dev/modem2,
  // as the expected call lists show; a test that needs another path calls attach_modem again with
  // its own IDs.
  void SetUp() override {
    StatusQueryTest::SetUp();
    attach_modem(0x12d1, 0x1001);
  }
  // Makes the card look like a ready IPWireless one. A test that wants the status file missing or
  // reading 0 must change it after this call, which writes 1.
  void ipwireless_card() {
    write_file("/var/config/card_id", "2f2 100\n");
    write_file("/proc/ipw", "1\n");
  }
};

// A test of SignalTest over a table of cases.
template <class Case>
class SignalTable : public SignalTest,
                    public ::testing::WithParamInterface<Case> {};

// The two results are kept apart because an unknown figure is returned raw but not published: 200
// comes back as 200 while the store keeps kUnset.
struct FigureCase {
  std::string name;
  std::string reply;
  bool ipwireless;
  int published;  // kUnset: nothing published
  int returned;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failure would not show the row's readable name.
void PrintTo(const FigureCase &c, std::ostream *os) { *os << c.name; }

// The expected values for 0 to 31 equal figure * 100 / 31 in whole numbers: 15 gives 1500 / 31 =
// 48, and 30 gives 96. From 101 to 199 they equal the figure less 99, so 120 gives 21. With an
// IPWireless card 99 stays 99 percent instead of meaning "not measured", yet 150 still becomes 51.
// "5,99" at the very start has only one character before its comma, so no figure is found.
const FigureCase kFigureCases[] = {
    {"scale 15", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n", false, 48, 48},
    {"scale 0", "\r\n+CSQ: 0,99\r\n\r\nOK\r\n", false, 0, 0},
    {"scale 1", "\r\n+CSQ: 1,99\r\n\r\nOK\r\n", false, 3, 3},
    {"scale 30", "\r\n+CSQ: 30,99\r\n\r\nOK\r\n", false, 96, 96},
    {"scale 31", "\r\n+CSQ: 31,99\r\n\r\nOK\r\n", false, 100, 100},
    {"not measured 99", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n", false, 0, 0},
    {"100", "\r\n+CSQ: 100,99\r\n\r\nOK\r\n", false, 100, 100},
    {"TD-SCDMA 101", "\r\n+CSQ: 101,99\r\n\r\nOK\r\n", false, 2, 2},
    {"TD-SCDMA 120", "\r\n+CSQ: 120,99\r\n\r\nOK\r\n", false, 21, 21},
    {"TD-SCDMA 199", "\r\n+CSQ: 199,99\r\n\r\nOK\r\n", false, 100, 100},
    {"unknown 200", "\r\n+CSQ: 200,99\r\n\r\nOK\r\n", false, kUnset, 200},
    {"unknown negative", "\r\n+CSQ: -3,99\r\n\r\nOK\r\n", false, kUnset, -3},
    {"no figure", "\r\n+CSQ: ,99\r\n\r\nOK\r\n", false, kUnset, -1},
    // Sierra MC8775 echoes the command.
    {"Sierra MC8775 echo on", "AT+CSQ\r\r\n+CSQ: 12,99\r\n\r\nOK\r\n", false,
     38, 38},
    // Untagged answers: the two characters before the first comma.
    {"untagged", "\r\n21,99\r\n\r\nOK\r\n", false, 67, 67},
    {"untagged at the start", "5,99\r\n\r\nOK\r\n", false, kUnset, -1},
    {"OK alone", "\r\nOK\r\n", false, kUnset, -1},
    // IPWireless reports percent already.
    {"IPWireless 57", "\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n", true, 57, 57},
    {"IPWireless 99", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n", true, 99, 99},
    {"IPWireless 100", "\r\n+CSQ: 100,99\r\n\r\nOK\r\n", true, 100, 100},
    {"IPWireless 150", "\r\n+CSQ: 150,99\r\n\r\nOK\r\n", true, 51, 51},
    {"IPWireless 200", "\r\n+CSQ: 200,99\r\n\r\nOK\r\n", true, kUnset, 200},
};

using SignalFigureTest = SignalTable<FigureCase>;

// Each row goes through the whole query, so the choice of scale by card ID is tested along with
// the arithmetic.
TEST_P(SignalFigureTest, ConvertsTheRawFigureByCardKind) {
  const FigureCase &c = GetParam();
  // The card ID decides between the two scales, so a data card row must run without the file.
  remove(rooted("/var/config/card_id").c_str());
  if (c.ipwireless) ipwireless_card();
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  modem().on("AT+CSQ\r", c.reply, "/dev/modem2");
  // Scripted for data cards too; their expected call list shows that the probe is not sent.
  modem().on("AT\r", "\r\nOK\r\n", "/dev/ttyIPWp8");
  EXPECT_EQ(get_3g_signal_strength(handle(), 2, 500000), c.returned);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), c.published);
  const Strings csq = {"/dev/modem2 AT+CSQ\\r 2,500000"};
  // The IPWireless probe waits 1,0 whatever the caller passes, while the signal query itself
  // carries the caller's 2,500000.
  const Strings ipw = {"/dev/ttyIPWp8 AT\\r 1,0",
                       "/dev/modem2 AT+CSQ\\r 2,500000"};
  EXPECT_EQ(calls(), c.ipwireless ? ipw : csq);
}

INSTANTIATE_TEST_SUITE_P(Replies, SignalFigureTest,
                         ::testing::ValuesIn(kFigureCases), CaseName());

// Holds no expected values, since each test that uses it expects the same result from all its
// rows. The string name is needed by with_every_report, which appends the variant's label to it.
struct CapturedCase {
  std::string name;
  std::string reply;
};
void PrintTo(const CapturedCase &c, std::ostream *os) { *os << c.name; }

// Each row carries the raw figure 15, so the single expected value 48 serves for every variant.
const std::vector<CapturedCase> kCapturedSignal = {
    {"Huawei E1550", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n"},
    {"Huawei E160 echo on", "AT+CSQ\r\r\n+CSQ: 15,99\r\n\r\nOK\r\n"},
    {"untagged", "\r\n15,99\r\n\r\nOK\r\n"},
};

using SignalReportsTest = SignalTable<CapturedCase>;

// A report slipped in before, or next to, the answer must neither be read as the figure nor hide
// it.
TEST_P(SignalReportsTest, UnsolicitedReportsDoNotChangeTheFigure) {
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  modem().on("AT+CSQ\r", GetParam().reply);
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), 48);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), 48);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SignalReportsTest,
    ::testing::ValuesIn(with_every_report(kCapturedSignal)), CaseName());

TEST_F(SignalTest, LoneBootReportIsNoSignal) {
  // Huawei E303 sent its boot report within the wait and nothing else;
  // the two characters before its first comma are no signal figure.
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  // Read as an untagged answer, this line would yield "57", the two characters before its first
  // comma. The result has to be -1, with the stored figure left alone.
  modem().on("AT+CSQ\r", "\r\n^BOOT:20952457,0,0,0,72\r\n");
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), -1);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), kUnset);
}

// Returned and published values differ after a second refusal: the caller gets -1 but the store
// gets 0.
struct RefusedCase {
  std::string name;
  std::string second_reply;
  int returned;
  int published;
};
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

const RefusedCase kRefusedCases[] = {
    {"second answers", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n", 64, 64},
    {"second ERROR", "\r\nERROR\r\n", -1, 0},
    {"second CME ERROR", "\r\n+CME ERROR: 30\r\n", -1, 0},
};

using SignalRefusedTest = SignalTable<RefusedCase>;

// The retry changes both the port and the command: AT+CSQ on /dev/modem2 is followed by AT+CSQ? on
// /dev/modem. In the answered case 20 becomes 2000 / 31 = 64.
TEST_P(SignalRefusedTest, RefusedQueryIsAskedAgainOnThePrimaryPort) {
  const RefusedCase &c = GetParam();
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  modem().on("AT+CSQ\r", "\r\nERROR\r\n");
  modem().on("AT+CSQ?\r", c.second_reply);
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), c.returned);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), c.published);
  EXPECT_EQ(calls(), (Strings{"/dev/modem2 AT+CSQ\\r 1,0",
                              "/dev/modem AT+CSQ?\\r 1,0"}));
}

INSTANTIATE_TEST_SUITE_P(Replies, SignalRefusedTest,
                         ::testing::ValuesIn(kRefusedCases), CaseName());

// FakeModem::kFail lives in another file: tables that hold it are built
// when the tests are registered, not at static initialisation.
std::vector<CapturedCase> silent_cases() {
  return {{"silent", std::string()}, {"failed", FakeModem::kFail}};
}

using SignalSilentTest = SignalTable<CapturedCase>;

// No answer is treated differently from a refusal: there is no second query, and the figure
// published earlier is both kept and returned. The preset 55 can only come from the store, as no
// reply contains it.
TEST_P(SignalSilentTest, SilentModemLeavesThePublishedFigure) {
  set_int(KEY_SIGNAL_STRENGTH, 55);
  modem().on("AT+CSQ\r", GetParam().reply);
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), 55);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), 55);
  EXPECT_EQ(calls(), Strings{"/dev/modem2 AT+CSQ\\r 1,0"});
}

INSTANTIATE_TEST_SUITE_P(Replies, SignalSilentTest,
                         ::testing::ValuesIn(silent_cases()), CaseName());

// The counterpart with an empty store. It stays empty: the -1 goes to the caller only and no entry
// is created.
TEST_F(SignalTest, SilentModemWithNothingPublishedGivesMinusOne) {
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), -1);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), std::nullopt);
}

// The answer is scripted for /dev/modem alone, and the call list shows that /dev/modem2 is not
// tried first.
TEST_F(SignalTest, SomeModemsAnswerOnlyOnThePrimaryPort) {
  attach_modem(0x1edf, 0x6003);
  modem().on("AT+CSQ\r", "\r\n+CSQ: 31,99\r\n\r\nOK\r\n", "/dev/modem");
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), 100);
  EXPECT_EQ(calls(), Strings{"/dev/modem AT+CSQ\\r 1,0"});
}

// The expected calls are part of each row because the number of commands depends on the level and
// the radio state.
struct IndicatorCase {
  std::string name;
  std::string cind;
  std::string cfun;
  int returned;
  int published;
  Strings calls;
};
void PrintTo(const IndicatorCase &c, std::ostream *os) { *os << c.name; }

// The level is the second figure of the answer, worth 20 percent a step: 3 gives 60 and 5 gives
// 100. Level 7 and a missing second figure return 0 without publishing it, whereas ERROR publishes
// 0 but returns -1. Only level 0 leads to AT+CFUN?, and only the answer 4 there to AT+CFUN=1. A
// function rather than a constant, because the rows use FakeModem::kFail.
std::vector<IndicatorCase> indicator_cases() {
  return {
      {"Sony Ericsson level 3",
       "\r\n+CIND: 5,3,1,0,0,0,1,0\r\n\r\nOK\r\n",
       "",
       60,
       60,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      {"Sony Ericsson level 5",
       "\r\n+CIND: 5,5,1,0,0,0,1,0\r\n\r\nOK\r\n",
       "",
       100,
       100,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      // Level 0 with the radio off: it is switched on.
      {"level 0 radio off",
       "\r\n+CIND: 5,0,0,0,0,0,1,0\r\n\r\nOK\r\n",
       "\r\n+CFUN: 4\r\n\r\nOK\r\n",
       0,
       0,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0", "/dev/modem AT+CFUN?\\r 1,0",
        "/dev/modem AT+CFUN=1\\r 1,0"}},
      {"level 0 radio on",
       "\r\n+CIND: 5,0,0,0,0,0,1,0\r\n\r\nOK\r\n",
       "\r\n+CFUN: 1\r\n\r\nOK\r\n",
       0,
       0,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0", "/dev/modem AT+CFUN?\\r 1,0"}},
      {"level 7",
       "\r\n+CIND: 5,7,0,0,0,0,1,0\r\n\r\nOK\r\n",
       "",
       0,
       kUnset,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      {"one figure",
       "\r\n+CIND: 5\r\n\r\nOK\r\n",
       "",
       0,
       kUnset,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      {"ERROR", "\r\nERROR\r\n", "", -1, 0, {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      {"OK alone",
       "\r\nOK\r\n",
       "",
       -1,
       kUnset,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      {"failed",
       FakeModem::kFail,
       "",
       -1,
       kUnset,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
  };
}

using SignalIndicatorTest = SignalTable<IndicatorCase>;

// The indicator query carries the caller's wait of 3,0; the radio commands that may follow go to
// /dev/modem with 1,0.
TEST_P(SignalIndicatorTest, SonyEricssonIndicatorLevel) {
  const IndicatorCase &c = GetParam();
  attach_modem(0x0fce, 0xd0cf);
  // The card file of a data card is not looked at on this path.
  write_file("/var/config/card_id", "2f2 100\n");
  // With this card ID and status an IPWireless query would end at once with -1 and no calls, so
  // any row that reaches the modem shows that the files were passed over.
  write_file("/proc/ipw", "0\n");
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  modem().on("AT+CIND?\r", c.cind, "/dev/ttyUSB1");
  modem().on("AT+CFUN?\r", c.cfun, "/dev/modem");
  modem().on("AT+CFUN=1\r", "\r\nOK\r\n", "/dev/modem");
  EXPECT_EQ(get_3g_signal_strength(handle(), 3, 0), c.returned);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), c.published);
  EXPECT_EQ(calls(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Replies, SignalIndicatorTest,
                         ::testing::ValuesIn(indicator_cases()), CaseName());

TEST_F(SignalTest, IpWirelessCardNotReadyIsNotAsked) {
  ipwireless_card();
  // Overwrites the 1 that ipwireless_card has just written, so it has to come second.
  write_file("/proc/ipw", "0\n");
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), -1);
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(fakes_->shell_commands.empty());
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), kUnset);
}

// p8_answers decides whether the probe gets a reply, and link is the one shell command expected as
// a result.
struct LinkCase {
  std::string name;
  bool p8_answers;
  bool status_file;
  std::string link;
};
void PrintTo(const LinkCase &c, std::ostream *os) { *os << c.name; }

const LinkCase kLinkCases[] = {
    {"p8 answers", true, true, "ln -sf /dev/ttyIPWp8 /var/dev/modem2"},
    {"p8 silent", false, true, "ln -sf /dev/ttyIPWp0 /var/dev/modem2"},
    // Without the driver's status file the card is asked all the same.
    {"no status file", true, false, "ln -sf /dev/ttyIPWp8 /var/dev/modem2"},
};

using SignalLinkTest = SignalTable<LinkCase>;

// Only ttyIPWp8 is probed. Its silence is enough to point /dev/modem2 at ttyIPWp0, which is not
// probed itself, and the signal query then goes through the link in either case. The figure 57 is
// returned unscaled.
TEST_P(SignalLinkTest, IpWirelessSecondaryPortFollowsTheAnsweringPort) {
  const LinkCase &c = GetParam();
  ipwireless_card();
  // Must follow ipwireless_card, which creates the file.
  if (!c.status_file) remove(rooted("/proc/ipw").c_str());
  if (c.p8_answers) modem().on("AT\r", "\r\nOK\r\n", "/dev/ttyIPWp8");
  modem().on("AT+CSQ\r", "\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n");
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), 57) << c.link;
  EXPECT_EQ(fakes_->shell_commands, Strings{c.link});
  EXPECT_EQ(calls(),
            (Strings{"/dev/ttyIPWp8 AT\\r 1,0", "/dev/modem2 AT+CSQ\\r 1,0"}));
}

INSTANTIATE_TEST_SUITE_P(Ports, SignalLinkTest, ::testing::ValuesIn(kLinkCases),
                         CaseName());

// An output of nullptr differs from an empty one: both return -1, but only the empty file gets
// that -1 published.
struct IburstCase {
  std::string name;
  bool by_card;        // card ID, else USB ID
  const char *output;  // nullptr: the file is not written
  int value;
};
void PrintTo(const IburstCase &c, std::ostream *os) { *os << c.name; }

const IburstCase kIburstCases[] = {
    {"iBurst card", true, "63\n", 63},
    {"Kyocera iBurst USB", false, "40\n", 40},
    {"no Signal line", true, "", -1},  // empty file, -1 published
    {"no file", true, nullptr, -1},
};

using SignalIburstTest = SignalTable<IburstCase>;

TEST_P(SignalIburstTest, IburstSignalComesFromTheWirelessTools) {
  // Takes the fourth blank-separated field of the "Signal" line, then what follows its ":" or "=",
  // then what precedes a "/". A field "level=63/100" would be cut to "63/100" and then to 63.
  const std::string pipeline =
      "iwconfig ib0 | grep \"Signal\" | awk -F ' ' '{print $4}' | "
      "awk -F \"[:=]\" '{print $2}' | awk -F '/' '{print $1}'";
  const IburstCase &c = GetParam();
  // A figure file left over from before would hide the case in which the command writes nothing.
  remove(rooted("/var/config/3g_signal_strength").c_str());
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  if (c.by_card) {
    attach_modem(0x12d1, 0x1001);
    write_file("/var/config/card_id", "2e3 2\n");
  } else {
    remove(rooted("/var/config/card_id").c_str());
    attach_modem(0x0482, 0x0204);
  }
  // The pipeline's output goes to a private file renamed over the path.
  fakes_->shell_handler = [&](const std::string &command) {
    // The command reports success even when it writes nothing, so the "no file" row depends on the
    // missing output and not on a failed command.
    if (c.output) write_file(l3gtest::redirect_target(command), c.output);
    return 0;
  };
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), c.value);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), c.output ? c.value : kUnset);
  // ASSERT rather than EXPECT, because the checks below index the first command and must not run
  // on an empty list.
  ASSERT_EQ(fakes_->shell_commands.size(), 1u);
  EXPECT_TRUE(l3gtest::redirects_privately(fakes_->shell_commands[0], pipeline,
                                           "/var/config/3g_signal_strength"))
      << fakes_->shell_commands[0];
  // Nothing is left of the private directory.
  EXPECT_FALSE(
      exists(l3gtest::redirect_target(fakes_->shell_commands[0])
                 .substr(0, l3gtest::redirect_target(fakes_->shell_commands[0])
                                .rfind('/'))));
  EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Cards, SignalIburstTest,
                         ::testing::ValuesIn(kIburstCases), CaseName());

// The result tells whether the modem answered, not whether both figures were there: two figures
// alone still give 0 with neither output written.
struct QualityCase {
  std::string name;
  std::string reply;
  int result;
  int third;
  int fourth;
};
void PrintTo(const QualityCase &c, std::ostream *os) { *os << c.name; }

std::vector<QualityCase> quality_cases() {
  return {
      {"IPWireless", "\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n", 0, 63, 48},
      {"IPWireless signal report before",
       "\r\n^RSSI:19\r\n\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n", 0, 63, 48},
      {"three figures", "\r\n+CSQ: 57,99,63\r\n\r\nOK\r\n", 0, 63, -5},
      {"two figures", "\r\n+CSQ: 57,99\r\n\r\nOK\r\n", 0, -5, -5},
      {"ERROR", "\r\nERROR\r\n", -1, -5, -5},
      {"silent", "", -1, -5, -5},
      {"failed", FakeModem::kFail, -1, -5, -5},
  };
}

using IpWirelessQualityTest = SignalTable<QualityCase>;

// The function takes no wait from its caller, and the call list shows 1,0.
TEST_P(IpWirelessQualityTest, IpWirelessQualityFigures) {
  const QualityCase &c = GetParam();
  modem().on("AT+CSQ\r", c.reply);
  // -5 appears in no reply, so finding it afterwards means that the output was not written.
  int third = -5, fourth = -5;
  EXPECT_EQ(get_ipwireless_signal_quality(&third, &fourth), c.result);
  EXPECT_EQ(third, c.third);
  EXPECT_EQ(fourth, c.fourth);
  EXPECT_EQ(calls(), Strings{"/dev/modem2 AT+CSQ\\r 1,0"});
}

INSTANTIATE_TEST_SUITE_P(Replies, IpWirelessQualityTest,
                         ::testing::ValuesIn(quality_cases()), CaseName());

}  // namespace
