// get_pin_status and get_sim_status against a scripted modem.
#include <syslog.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"
#include "sim/pin.h"
#include "fresh_fakes.h"

namespace {

using l3gtest::FakeModem;
using l3gtest::FreshFakesTest;

// Unsolicited reports that Huawei-style sticks slip into a reply.
const char *const kRssi = "\r\n^RSSI:19\r\n";
const char *const kBoot = "\r\n^BOOT:20952548,0,0,0,75\r\n";
const char *const kMode = "\r\n^MODE:5,4\r\n";

// A reply with no report, with one before and with one after the answer.
std::vector<std::string> with_reports(const std::string &reply) {
  // The fourth variant has a report on both sides. Each table row therefore runs four times, and
  // the parser has to find the answer wherever it stands in the reply.
  return {reply, kRssi + reply, reply + kBoot, kMode + reply + kRssi};
}

// Fixture for the get_pin_status tests. Tests that loop over cases build new fakes for each case,
// because the command list, pauses, logs and stored keys are compared in full and one case's
// traces would spoil the next.
class PinStatusTest : public FreshFakesTest {
 protected:
  // The fakes are renewed before the call, not after it, so a test can still inspect the commands
  // and pauses of this one question once the state is returned.
  int pin_status_for(const std::string &reply) {
    fresh_fakes();
    modem().on("AT+CPIN?\r", reply, "/dev/modem");
    return get_pin_status();
  }
};

// state is the result expected of get_pin_status: 1 for ready, 0 when a PIN or PUK is asked for,
// -1 for an error answer, and -99 when the answer settles nothing.
struct CpinAnswerCase {
  const char *name;
  const char *reply;
  int state;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// CpinAnswerCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const CpinAnswerCase &c, std::ostream *os) { *os << c.name; }

class CpinAnswerTest : public PinStatusTest,
                       public ::testing::WithParamInterface<CpinAnswerCase> {};

TEST_P(CpinAnswerTest, ClassifiesCpinAnswersOfRealModems) {
  const CpinAnswerCase &c = GetParam();
  for (const std::string &reply : with_reports(c.reply)) {
    EXPECT_EQ(pin_status_for(reply), c.state)
        << c.name << ": " << l3gtest::show(reply);
    // One question on the primary port, no pause.
    EXPECT_EQ(modem().commands(),
              std::vector<std::string>{"/dev/modem AT+CPIN?\\r"});
    // An error answer such as "+CME ERROR: 10" is final: the question is repeated after a pause
    // for SIM busy, and no row here holds that.
    EXPECT_TRUE(fakes_->sleeps_us.empty());
  }
}

// Near misses matter here: "PH-NET PIN" contains the word PIN but is a network lock and gives -99,
// not 0, and the echoed query puts "+CPIN" in the reply once before the real answer. googletest
// needs a distinct name for each row.
INSTANTIATE_TEST_SUITE_P(
    RealModems, CpinAnswerTest,
    ::testing::Values(
        CpinAnswerCase{"Huawei E1550 ready", "\r\n+CPIN: READY\r\n\r\nOK\r\n",
                       1},
        CpinAnswerCase{"ZTE MF627 ready, no blank",
                       "\r\n+CPIN:READY\r\n\r\nOK\r\n", 1},
        CpinAnswerCase{"Huawei E160 PIN", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n",
                       0},
        CpinAnswerCase{"Sierra PUK", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n", 0},
        CpinAnswerCase{"lower-case words", "\r\n+CPIN: sim puk\r\n\r\nOK\r\n",
                       0},
        CpinAnswerCase{"echoed query",
                       "AT+CPIN?\r\r\n+CPIN: READY\r\n\r\nOK\r\n", 1},
        CpinAnswerCase{"network lock", "\r\n+CPIN: PH-NET PIN\r\n\r\nOK\r\n",
                       -99},
        CpinAnswerCase{"Huawei E303 no SIM",
                       "\r\n+CME ERROR: SIM not inserted\r\n", -1},
        CpinAnswerCase{"ZTE MF627 no SIM, numeric", "\r\n+CME ERROR: 10\r\n",
                       -1},
        CpinAnswerCase{"Wavecom SIM failure, numeric", "\r\n+CME ERROR: 13\r\n",
                       -1},
        CpinAnswerCase{"plain error", "\r\nERROR\r\n", -1},
        CpinAnswerCase{"only OK", "\r\nOK\r\n", -99}),
    l3gtest::CaseName());

// With "AT+CMEE=1" the modem gives the number of each SIM error; it means
// what the text means.
TEST_F(PinStatusTest, NumericAndVerboseErrorsMeanTheSame) {
  const struct {
    int code;
    const char *text;
    int state;
  } cases[] = {
      {10, "SIM not inserted", -1}, {11, "SIM PIN required", -1},
      {12, "SIM PUK required", -1}, {13, "SIM failure", -1},
      {15, "SIM wrong", -1},
  };
  for (const auto &c : cases) {
    const std::string numeric =
        "\r\n+CME ERROR: " + std::to_string(c.code) + "\r\n";
    const std::string verbose =
        std::string("\r\n+CME ERROR: ") + c.text + "\r\n";
    EXPECT_EQ(pin_status_for(numeric), c.state) << c.code;
    EXPECT_EQ(pin_status_for(verbose), c.state) << c.text;
  }
  // SIM busy in either form is asked again, after a pause.
  for (const char *busy :
       {"\r\n+CME ERROR: 14\r\n", "\r\n+CME ERROR: SIM busy\r\n"}) {
    fresh_fakes();
    modem().on_seq("AT+CPIN?\r", {busy, busy, "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
                   "/dev/modem");
    EXPECT_EQ(get_pin_status(), 1) << l3gtest::show(busy);
    EXPECT_EQ(fakes_->sleeps_us, (std::vector<long long>{1000000, 1000000}));
  }
}

// The "+CME ERROR:" table and the PIN rejection: parse_test.cpp.

TEST(UsablePin, OnlyFourToEightDigits) {
  for (const char *good : {"1234", "0000", "12345678"})
    EXPECT_TRUE(lib3g::usable_pin(good)) << good;
  for (const char *bad : {"", "123", "123456789", "12a4", "1234\r", "1234\"",
                          "12;4", " 1234", "１２３４"})
    EXPECT_FALSE(lib3g::usable_pin(bad)) << bad;
}

TEST_F(PinStatusTest, SimBusyIsAskedAgainWithinABound) {
  // This reply is given to every question, unlike on_seq above, so the loop can end only through
  // its own bound.
  modem().on("AT+CPIN?\r", "\r\n+CME ERROR: SIM busy\r\n", "/dev/modem");
  EXPECT_EQ(get_pin_status(), -99);
  // The first answer and ten more, one second apart.
  EXPECT_EQ(modem().count("AT+CPIN?\r"), 11);
  // Eleven questions have ten pauses between them, so there is no wait after the last answer. The
  // parentheses matter: braces would make a vector of the two elements 10 and 1000000.
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>(10, 1000000));
}

TEST_F(PinStatusTest, FallsBackToTheSecondPortOnlyWhenTheExchangeFails) {
  const std::string ready = "\r\n+CPIN: READY\r\n\r\nOK\r\n";
  const struct {
    const char *what;
    std::string primary, secondary;
    int state;
    std::vector<std::string> commands;
  } cases[] = {
      {"primary fails, secondary ready",
       FakeModem::kFail,
       ready,
       1,
       {"/dev/modem AT+CPIN?\\r", "/dev/modem2 AT+CPIN?\\r"}},
      {"both fail",
       FakeModem::kFail,
       FakeModem::kFail,
       -99,
       {"/dev/modem AT+CPIN?\\r", "/dev/modem2 AT+CPIN?\\r"}},
      {"primary fails, secondary silent",
       FakeModem::kFail,
       "",
       -99,
       {"/dev/modem AT+CPIN?\\r", "/dev/modem2 AT+CPIN?\\r"}},
      {"primary silent", "", ready, -99, {"/dev/modem AT+CPIN?\\r"}},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    modem().on("AT+CPIN?\r", c.primary, "/dev/modem");
    modem().on("AT+CPIN?\r", c.secondary, "/dev/modem2");
    EXPECT_EQ(get_pin_status(), c.state) << c.what;
    EXPECT_EQ(modem().commands(), c.commands) << c.what;
  }
}

TEST_F(PinStatusTest, NumericErrorReportsForFiveModems) {
  const struct {
    int vendor, product;
    bool numeric;
  } cases[] = {
      {0x04cc, 0x231f, true}, {0x13d3, 0x3366, true}, {0x0bdb, 0x190d, true},
      {0x0bdb, 0x1910, true}, {0x0bdb, 0x1919, true}, {0x12d1, 0x1001, false},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    set_usb_id(c.vendor, c.product);
    modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", "/dev/modem");
    EXPECT_EQ(get_pin_status(), 0);
    std::vector<std::string> expected = {"/dev/modem AT+CPIN?\\r"};
    if (c.numeric) expected.insert(expected.begin(), "/dev/modem AT+CMEE=1\\r");
    EXPECT_EQ(modem().commands(), expected) << std::hex << c.product;
    char line[64];
    std::snprintf(line, sizeof line, "[VID = %x , PID = %x]", c.vendor,
                  c.product);
    ASSERT_EQ(fakes_->logs.size(), c.numeric ? 1u : 0u);
    if (c.numeric) {
      EXPECT_EQ(fakes_->logs[0].line, line);
      EXPECT_EQ(fakes_->logs[0].priority, LOG_USER | LOG_DEBUG);
    }
  }
}

TEST_F(PinStatusTest, SkylinkChv1RecordUnderProfile17) {
  const struct {
    const char *reply;
    int state;
    std::vector<std::string> logs;
    bool blocked;
  } cases[] = {
      {"\r\n$$CHV1: 1,0,1,1\r\n\r\nOK\r\n",
       0,
       {"CHV1: num1=1num2=0num3=1num4=1", "SIM inserted", "SIM is not blocked",
        "AT$$CHV1 is enable", "NEED TO PIN CODE"},
       false},
      {"\r\n$$CHV1: 1,0,0,0\r\n\r\nOK\r\n",
       1,
       {"CHV1: num1=1num2=0num3=0num4=0", "SIM inserted", "SIM is not blocked",
        "AT$$CHV1 is disable", "CPIN READY"},
       false},
      {"\r\n$$CHV1: 0,1,1,1\r\n\r\nOK\r\n",
       0,
       {"CHV1: num1=0num2=1num3=1num4=1", "SIM not inserted", "SIM is blocked",
        "AT$$CHV1 is enable", "NEED TO PIN CODE"},
       true},
      // A field longer than one character counts by its first.
      {"\r\n^RSSI:19\r\n$$CHV1: 10,0,1,0\r\n\r\nOK\r\n",
       1,
       {"CHV1: num1=1num2=0num3=1num4=0", "SIM inserted", "SIM is not blocked",
        "AT$$CHV1 is enable", "CPIN READY"},
       false},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    set_int(KEY_MARKET_PROFILE, 17);
    set_int(KEY_3G_ERROR_CODE, 0);
    set_usb_id(0x16d8, 0x6002);
    modem().on("AT$$CHV1?\r", c.reply, "/dev/modem");
    EXPECT_EQ(get_pin_status(), c.state) << l3gtest::show(c.reply);
    EXPECT_EQ(modem().commands(),
              std::vector<std::string>{"/dev/modem AT$$CHV1?\\r"});
    std::vector<std::string> logs = l3gtest::log_lines(*fakes_);
    ASSERT_EQ(logs.size(), 7u);
    EXPECT_EQ(logs[0], "is_skylink_card");
    EXPECT_EQ(std::vector<std::string>(logs.begin() + 2, logs.end()), c.logs);
    for (const auto &l : fakes_->logs)
      EXPECT_EQ(l.priority, LOG_USER | LOG_INFO);
    EXPECT_EQ(get_int(KEY_3G_ERROR_CODE), c.blocked ? 9 : 0);
  }
}

TEST_F(PinStatusTest, Chv1LogsTheRemaindersOfTheReply) {
  set_int(KEY_MARKET_PROFILE, 17);
  set_usb_id(0x16d8, 0x6803);
  modem().on("AT$$CHV1?\r", "\r\n$$CHV1: 1,0,1,0\r\n\r\nOK\r\n");
  EXPECT_EQ(get_pin_status(), 1);
  // p0 starts at the tag behind "$$" and p1 right after the colon. Each later remainder starts at
  // the comma that ended the field before it, so after the first field "1" p2 is ",0,1,0". All of
  // them run on to the end of the reply, OK included.
  EXPECT_TRUE(fakes_->logged(
      "p0=CHV1: 1,0,1,0\r\n\r\nOK\r\np1= 1,0,1,0\r\n\r\nOK\r\n"
      "p2=,0,1,0\r\n\r\nOK\r\np3=,1,0\r\n\r\nOK\r\np4=,0\r\n\r\nOK\r\n"));
}

TEST_F(PinStatusTest, Chv1PathLeavesUndetermined) {
  // exchanges is the number of commands expected. A modem outside the family is not asked at all,
  // and a failed exchange stays at 1, so this path does not try a second port as the "AT+CPIN?"
  // path does.
  const struct {
    const char *what;
    int vendor, product;
    std::string reply;
    size_t exchanges;
  } cases[] = {
      {"modem outside the SkyLink family", 0x12d1, 0x1001,
       "\r\n$$CHV1: 1,0,1,0\r\n", 0},
      {"failed exchange", 0x16d8, 0x6002, FakeModem::kFail, 1},
      {"no CHV1 record", 0x16d8, 0x6002, "\r\nERROR\r\n", 1},
      {"no blank after the tag", 0x16d8, 0x6002, "\r\n$$CHV1:\r\n", 1},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    set_int(KEY_MARKET_PROFILE, 17);
    set_usb_id(c.vendor, c.product);
    modem().on("AT$$CHV1?\r", c.reply);
    // A ready answer to the ordinary question is scripted as a trap: falling back to it would
    // return 1 instead of -99.
    modem().on("AT+CPIN?\r", "\r\n+CPIN: READY\r\n\r\nOK\r\n");
    EXPECT_EQ(get_pin_status(), -99) << c.what;
    EXPECT_EQ(modem().exchanges().size(), c.exchanges) << c.what;
    // The key was not set in this case, so an empty result shows that the path wrote no error
    // code.
    EXPECT_FALSE(get_int(KEY_3G_ERROR_CODE).has_value()) << c.what;
  }
}

class SimStatusTest : public FreshFakesTest {};

// atcmd carries its closing carriage return and is used unchanged both to script the modem and to
// call get_sim_status. state has the same values as in CpinAnswerCase.
struct ProbeCase {
  const char *name;  // the device
  const char *atcmd;
  const char *reply;
  int state;
};
void PrintTo(const ProbeCase &c, std::ostream *os) { *os << c.name; }

class ProbeAnswerTest : public SimStatusTest,
                        public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeAnswerTest, ProbesAndTheirAnswers) {
  const ProbeCase &c = GetParam();
  // The added reports hold digits of their own, such as the zeros in "^BOOT:20952548,0,0,0,75".
  // The row "R-UIM no digit" must still give -99 with them, so a digit counts only when it belongs
  // to the probe's answer.
  for (const std::string &reply : with_reports(c.reply)) {
    fresh_fakes();
    // 7 is a marker that differs from both codes written here. It shows whether the call stored a
    // code or left the key alone.
    set_int(KEY_3G_ERROR_CODE, 7);
    modem().on(c.atcmd, reply, "/dev/modem");
    const std::string what = std::string(c.name) + ": " + l3gtest::show(reply);
    EXPECT_EQ(get_sim_status(c.atcmd), c.state) << what;
    // Ready stores 0 and state 0 stores 1; any other state leaves the 7 in place.
    const int code = c.state == 1 ? 0 : c.state == 0 ? 1 : 7;
    EXPECT_EQ(get_int(KEY_3G_ERROR_CODE), code) << what;
    const std::vector<std::string> logs = l3gtest::log_lines(*fakes_);
    ASSERT_GE(logs.size(), 3u) << what;
    EXPECT_EQ(logs.front(), "get_sim_status()");
    EXPECT_EQ(logs[1],
              std::string("dev_path=/dev/modem atcmd=") + c.atcmd + "\n");
    // The logged code is not read back from the store: for state -1 the line says err_code_3g=0
    // while the key still holds 7.
    EXPECT_EQ(logs.back(), "rtn=" + std::to_string(c.state) + " err_code_3g=" +
                               std::to_string(c.state == 0 ? 1 : 0) + "\n")
        << what;
    // The message goes with state 0 whatever the probe, so an absent R-UIM ("+CAD: 0") logs it
    // too.
    EXPECT_EQ(fakes_->logged("Check PIN Failed,please input the right PIN "
                             "code."),
              c.state == 0)
        << what;
    EXPECT_EQ(fakes_->logged("other event"), c.state != 0 && c.state != 1)
        << what;
  }
}

// For "+CAD: 1,0" the 0 wins over the 1. For SKT the first number is read together with the
// second: 0 is ready with 3, 5 is ready with 2, and 1 is locked with either, while "2,2" settles
// nothing.
INSTANTIATE_TEST_SUITE_P(
    RealModems, ProbeAnswerTest,
    ::testing::ValuesIn(std::vector<ProbeCase>{
        ProbeCase{"Huawei E1550", "AT+CPIN?\r",
                  "\r\n+CPIN: READY\r\n\r\nOK\r\n", 1},
        ProbeCase{"Huawei E160", "AT+CPIN?\r",
                  "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", 0},
        ProbeCase{"no SIM", "AT+CPIN?\r", "\r\n+CME ERROR: 10\r\n", -1},
        ProbeCase{"R-UIM ready", "AT+CAD?\r", "\r\n+CAD: 1\r\n\r\nOK\r\n", 1},
        ProbeCase{"R-UIM absent", "AT+CAD?\r", "\r\n+CAD: 0\r\n\r\nOK\r\n", 0},
        ProbeCase{"R-UIM both digits", "AT+CAD?\r",
                  "\r\n+CAD: 1,0\r\n\r\nOK\r\n", 0},
        ProbeCase{"R-UIM no digit", "AT+CAD?\r", "\r\nOK\r\n", -99},
        ProbeCase{"SKT ready", "AT*SKT*PIN?\r",
                  "\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n", 1},
        ProbeCase{"SKT locked", "AT*SKT*PIN?\r",
                  "\r\n*SKT*PIN:1,3\r\n\r\nOK\r\n", 0},
        ProbeCase{"SKT ready, mode 2", "AT*SKT*PIN?\r",
                  "\r\n*SKT*PIN:5,2\r\n\r\nOK\r\n", 1},
        ProbeCase{"SKT locked, mode 2", "AT*SKT*PIN?\r",
                  "\r\n*SKT*PIN:1,2\r\n\r\nOK\r\n", 0},
        ProbeCase{"SKT other", "AT*SKT*PIN?\r",
                  "\r\n*SKT*PIN:2,2\r\n\r\nOK\r\n", -99},
    }),
    l3gtest::CaseName());

TEST_F(SimStatusTest, CadLogsAndPortFallback) {
  modem().on("AT+CAD?\r", FakeModem::kFail, "/dev/modem");
  modem().on("AT+CAD?\r", "\r\n+CAD: 1\r\n\r\nOK\r\n", "/dev/modem2");
  EXPECT_EQ(get_sim_status("AT+CAD?\r"), 1);
  // The whole log is compared, so the order is fixed too: "CAD" comes once per port tried,
  // "---CAD" follows the failed try, and the full reply is logged once it arrives. The "\r" in the
  // dev_path lines is the command's own, the "\n" is added by the log format.
  EXPECT_EQ(l3gtest::log_lines(*fakes_),
            (std::vector<std::string>{
                "get_sim_status()", "dev_path=/dev/modem atcmd=AT+CAD?\r\n",
                "CAD\n", "---CAD\n", "dev_path=/dev/modem2 atcmd=AT+CAD?\r\n",
                "CAD\n", "CAD=[\r\n+CAD: 1\r\n\r\nOK\r\n]",
                "rtn=1 err_code_3g=0\n"}));
}

TEST_F(SimStatusTest, UndeterminedWithoutAnAnswer) {
  // Two exchanges mean one try on each port. A command that is no known probe is turned away
  // before anything is sent, yet it ends in the same -99 and the same log lines.
  const struct {
    const char *what;
    const char *atcmd;
    size_t exchanges;
  } cases[] = {
      {"both ports fail", "AT*SKT*PIN?\r", 2},
      {"unknown probe", "AT+CSQ\r", 0},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    modem().on("AT*", FakeModem::kFail);
    EXPECT_EQ(get_sim_status(c.atcmd), -99) << c.what;
    EXPECT_EQ(modem().exchanges().size(), c.exchanges) << c.what;
    EXPECT_TRUE(fakes_->logged("other event")) << c.what;
    EXPECT_TRUE(fakes_->logged("rtn=-99 err_code_3g=0\n")) << c.what;
    EXPECT_FALSE(get_int(KEY_3G_ERROR_CODE).has_value()) << c.what;
  }
}

// The caller names a probe; only that probe's own command reaches the
// modem, whatever else the caller's text carries.
TEST_F(SimStatusTest, SendsOnlyTheProbeCommand) {
  modem().on("AT+CPIN?\r", "\r\n+CPIN: READY\r\n\r\nOK\r\n");
  // The text begins with a known probe and goes on with a second command. Comparing the complete
  // command list proves that ";+CFUN=0" is not sent along or separately.
  EXPECT_EQ(get_sim_status("AT+CPIN?;+CFUN=0\r"), 1);
  EXPECT_EQ(modem().commands(),
            std::vector<std::string>{"/dev/modem AT+CPIN?\\r"});
}

TEST_F(PinStatusTest, NoStoreNoExchange) {
  // The object needs a name: an unnamed temporary would be destroyed at the end of this statement,
  // before the two calls.
  l3gtest::BrokenStore broken(fakes_->root());
  // The modem would answer ready, so the -1 below can come only from the store. It is the same
  // value as for a SIM error, and the empty exchange list is what tells the two apart here.
  modem().on("AT*", "\r\n+CPIN: READY\r\n\r\nOK\r\n");
  EXPECT_EQ(get_pin_status(), -1);
  EXPECT_EQ(get_sim_status("AT+CPIN?\r"), -1);
  EXPECT_TRUE(modem().exchanges().empty());
}

}  // namespace
