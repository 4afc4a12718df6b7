// The PIN guard's queries on the scripted modem: which code the SIM asks
// for, the tries it has left in every form the families answer (with the
// unsolicited reports of Huawei-style sticks slipped in), the SIM's
// identity, the user's unblock, and the wipe of every PIN copy.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/reply.h"
#include "fakes.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "sim/parse.h"
#include "sim/pin_guard.h"
#include "stack_scan.h"
#include "unsolicited_reports.h"

namespace {

using lib3g::SimAsks;

// ---- Which code the SIM asks for

struct AsksCase {
  const char *modem;
  const char *reply;
  SimAsks asks;
  int lock;
};

const AsksCase kAsks[] = {
    {"Huawei E1550, PIN", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", SimAsks::kPin,
     LIB3G_SIM_LOCK_PIN},
    {"Huawei E1550, PUK", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n", SimAsks::kPuk,
     LIB3G_SIM_LOCK_PUK},
    {"Sierra MC8790, PUK2", "\r\n+CPIN: SIM PUK2\r\n\r\nOK\r\n", SimAsks::kPuk,
     LIB3G_SIM_LOCK_PUK},
    {"Option GI0225, PIN2", "\r\n+CPIN: SIM PIN2\r\n\r\nOK\r\n", SimAsks::kPin2,
     LIB3G_SIM_LOCK_UNKNOWN},
    {"ZTE MF626, ready", "\r\n+CPIN: READY\r\n\r\nOK\r\n", SimAsks::kNothing,
     LIB3G_SIM_LOCK_READY},
    {"lower case", "\r\n+CPIN: sim puk\r\n\r\nOK\r\n", SimAsks::kPuk,
     LIB3G_SIM_LOCK_PUK},
    {"Huawei ^CPIN, PUK", "\r\n^CPIN: SIM PUK,10,10,0,10,3\r\n\r\nOK\r\n",
     SimAsks::kPuk, LIB3G_SIM_LOCK_PUK},
    {"verbose PUK error", "\r\n+CME ERROR: SIM PUK required\r\n", SimAsks::kPuk,
     LIB3G_SIM_LOCK_PUK},
    {"numeric PUK error", "\r\n+CME ERROR: 12\r\n", SimAsks::kPuk,
     LIB3G_SIM_LOCK_PUK},
    {"numeric PUK2 error", "\r\n+CME ERROR: 18\r\n", SimAsks::kPuk,
     LIB3G_SIM_LOCK_PUK},
    {"no SIM", "\r\n+CME ERROR: 10\r\n", SimAsks::kUnknown,
     LIB3G_SIM_LOCK_UNKNOWN},
};

TEST(SimAsksTest, EveryFormOfTheCodeAskedForIsRecognised) {
  for (const AsksCase &c : kAsks) {
    SCOPED_TRACE(c.modem);
    const lib3g::ReplyView reply(c.reply);
    const SimAsks asks = lib3g::sim_asks(reply);
    EXPECT_EQ(asks, c.asks);
    const int state = lib3g::pin_state_of(lib3g::classify_cpin(reply));
    EXPECT_EQ(lib3g::sim_lock_of(asks, state), c.lock);
  }
}

// The published PIN states stay what they were: PIN or PUK is 0, and a
// PUK2 (whose words are not "SIM PUK") stays undetermined; either way no
// PIN goes to the SIM.
TEST(SimAsksTest, PukKeepsThePublishedPinStates) {
  EXPECT_EQ(lib3g::pin_state_of(lib3g::classify_cpin(
                lib3g::ReplyView("\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n"))),
            0);
  EXPECT_EQ(lib3g::pin_state_of(lib3g::classify_cpin(
                lib3g::ReplyView("\r\n+CPIN: SIM PUK2\r\n\r\nOK\r\n"))),
            -99);
}

// ---- Tries left, on the modem

struct TriesCase {
  const char *modem;
  int vendor;
  const char *command;
  const char *reply;
  int pin;
  int puk;
};

const TriesCase kTries[] = {
    {"Huawei E1550 ^CPIN, PIN asked", 0x12d1, "AT^CPIN?\r",
     "\r\n^CPIN: SIM PIN,3,10,3,10,3\r\n\r\nOK\r\n", 3, 10},
    {"Huawei E173 ^CPIN, ready", 0x12d1, "AT^CPIN?\r",
     "\r\n^CPIN: READY,,10,3,10,3\r\n\r\nOK\r\n", 3, 10},
    {"Huawei E1750 ^CPIN, one PIN try", 0x12d1, "AT^CPIN?\r",
     "\r\n^CPIN: SIM PIN,1,10,1,10,3\r\n\r\nOK\r\n", 1, 10},
    {"Huawei ^CPIN, PUK asked", 0x12d1, "AT^CPIN?\r",
     "\r\n^CPIN: SIM PUK,7,7,0,10,3\r\n\r\nOK\r\n", 0, 7},
    {"Sierra MC8775 +CPINC", 0x1199, "AT+CPINC?\r",
     "\r\n+CPINC: 3,3,10,10\r\n\r\nOK\r\n", 3, 10},
    {"ZTE MF626 +ZPINPUK", 0x19d2, "AT+ZPINPUK=?\r",
     "\r\n+ZPINPUK: 2,10\r\n\r\nOK\r\n", 2, 10},
    {"Option GI0225 _OERCN", 0x0af0, "AT_OERCN?\r",
     "\r\n_OERCN: 3, 10\r\n\r\nOK\r\n", 3, 10},
    {"Ericsson F3507g *EPIN", 0x0bdb, "AT*EPIN?\r",
     "\r\n*EPIN: 3, 9, 3, 10\r\n\r\nOK\r\n", 3, 9},
};

class TriesTest : public l3gtest::LibTest {
 protected:
  // As the status monitor and 3gctl pin-status ask: the SIM's state (which
  // publishes the lock), then its tries.
  int ask() {
    get_pin_status();
    return get_pin_tries(handle());
  }
  void expect_tries(int pin, int puk) {
    EXPECT_EQ(get_int(KEY_SIM_PIN_TRIES), pin);
    EXPECT_EQ(get_int(KEY_SIM_PUK_TRIES), puk);
  }
};

TEST_F(TriesTest, EveryFamilyFormIsReadWithReportsSlippedIn) {
  for (const TriesCase &c : kTries) {
    for (const l3gtest::ReplyVariant &v : l3gtest::with_reports(c.reply)) {
      SCOPED_TRACE(std::string(c.modem) + ", " + v.label);
      modem().clear_rules();
      set_usb_id(c.vendor, 0x1001);
      modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
      modem().on(c.command, v.reply);
      const int lock = ask();
      EXPECT_EQ(lock, LIB3G_SIM_LOCK_PIN);
      expect_tries(c.pin, c.puk);
    }
  }
}

// The standard query, one code each: the family form is asked first, the
// standard one only for what it left unknown.
TEST_F(TriesTest, StandardQueryFillsWhatTheFamilyFormLeftUnknown) {
  const std::string pin_reply = "\r\n+CPINR: SIM PIN,2,3\r\n\r\nOK\r\n";
  const std::string puk_reply = "\r\n+CPINR: \"SIM PUK\",10,10\r\n\r\nOK\r\n";
  for (const l3gtest::ReplyVariant &v : l3gtest::with_reports(pin_reply)) {
    SCOPED_TRACE(v.label);
    modem().clear_rules();
    set_usb_id(0x12d1, 0x1001);
    modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
    modem().on("AT^CPIN?\r", "\r\nERROR\r\n");
    modem().on("AT+CPINR=\"SIM PIN\"\r", v.reply);
    modem().on("AT+CPINR=\"SIM PUK\"\r", puk_reply);
    ask();
    expect_tries(2, 10);
  }
}

TEST_F(TriesTest, UnknownWhereTheModemCannotTell) {
  set_usb_id(0x1c9e, 0x9801);
  modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
  modem().on("AT+CPINR*", "\r\nERROR\r\n");
  EXPECT_EQ(ask(), LIB3G_SIM_LOCK_PIN);
  expect_tries(-1, -1);
  // A count out of range is no count.
  modem().on("AT+CPINR=\"SIM PIN\"\r",
             "\r\n+CPINR: SIM PIN,255,3\r\n\r\nOK\r\n");
  ask();
  expect_tries(-1, -1);
  EXPECT_EQ(modem().count("AT+CPIN=*"), 0);
}

TEST_F(TriesTest, PukWithNoPukTryLeftIsBlocked) {
  set_usb_id(0x12d1, 0x1001);
  modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
  modem().on("AT^CPIN?\r", "\r\n^CPIN: SIM PUK,0,0,0,10,3\r\n\r\nOK\r\n");
  EXPECT_EQ(ask(), LIB3G_SIM_LOCK_BLOCKED);
  EXPECT_EQ(get_int(KEY_SIM_LOCK), LIB3G_SIM_LOCK_BLOCKED);
}

// ---- The SIM's identity

TEST(IdentityTest, EveryIccidFormGivesTheSameDigits) {
  struct {
    const char *reply;
    const char *tag;
    lib3g::IccidForm form;
  } cases[] = {
      {"\r\n+CCID: 89441000303303300000\r\n\r\nOK\r\n",
       "+CCID:", lib3g::IccidForm::kDigits},
      {"\r\n89441000303303300000\r\n\r\nOK\r\n",
       "+CCID:", lib3g::IccidForm::kDigits},
      {"\r\n^ICCID: 98440100033330030000\r\n\r\nOK\r\n",
       "^ICCID:", lib3g::IccidForm::kSwapped},
      {"\r\n+CRSM: 144,0,\"98440100033330030000\"\r\n\r\nOK\r\n",
       "+CRSM:", lib3g::IccidForm::kCrsmSwapped},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(l3gtest::show(c.reply));
    char out[lib3g::kIdentitySize] = {};
    ASSERT_TRUE(
        lib3g::parse_iccid(lib3g::ReplyView(c.reply), c.tag, c.form, out));
    EXPECT_STREQ(out, "89441000303303300000");
  }
  // A 19-digit ICCID, padded with F in the record.
  char out[lib3g::kIdentitySize] = {};
  ASSERT_TRUE(lib3g::parse_iccid(
      lib3g::ReplyView("\r\n+CRSM: "
                       "144,0,\"981003000000000010F2\"\r\n\r\nOK\r\n"),
      "+CRSM:", lib3g::IccidForm::kCrsmSwapped, out));
  EXPECT_STREQ(out, "8901300000000000012");
  // A failed READ BINARY (status 106) names no SIM.
  char none[lib3g::kIdentitySize] = {};
  EXPECT_FALSE(lib3g::parse_iccid(
      lib3g::ReplyView("\r\n+CRSM: 106,130,\"\"\r\n\r\nOK\r\n"),
      "+CRSM:", lib3g::IccidForm::kCrsmSwapped, none));
  EXPECT_FALSE(lib3g::parse_iccid(lib3g::ReplyView("\r\nERROR\r\n"),
                                  "+CCID:", lib3g::IccidForm::kDigits, none));
}

// ---- The user's unblock

class UnblockTest : public l3gtest::LibTest {};

TEST_F(UnblockTest, SendsThePukOnlyToASimThatAsksForItAndStoresTheNewPin) {
  set_usb_id(0x12d1, 0x1001);
  set_str(KEY_PIN_REFUSED, "1 - 00");
  modem().on_seq("AT+CPIN?\r", {"\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n"});
  modem().on("AT+CPIN=\"12345678\",\"4321\"\r", "\r\nOK\r\n");
  EXPECT_EQ(unblock_sim_pin(handle(), "12345678", "4321"), LIB3G_UNBLOCK_DONE);
  EXPECT_EQ(get_str(KEY_PIN_CODE), "4321");
  EXPECT_EQ(get_str(KEY_PIN_REFUSED), "");
  // No line shows either code.
  for (const auto &l : fakes_->logs) {
    EXPECT_EQ(l.line.find("12345678"), std::string::npos) << l.line;
    EXPECT_EQ(l.line.find("4321"), std::string::npos) << l.line;
  }
}

TEST_F(UnblockTest, NothingIsSentForACodeOfTheWrongFormOrASimNotAsking) {
  modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
  for (auto codes : std::vector<std::pair<const char *, const char *>>{
           {"1234567", "1234"},    // PUK too short
           {"123456789", "1234"},  // too long
           {"1234567a", "1234"},   // not digits
           {"12345678", "123"},    // PIN too short
           {"12345678", "123456789"},
           {"12345678", "12\"4"}}) {
    EXPECT_EQ(unblock_sim_pin(handle(), codes.first, codes.second),
              LIB3G_UNBLOCK_BAD_CODE);
  }
  EXPECT_EQ(unblock_sim_pin(handle(), nullptr, "1234"), LIB3G_UNBLOCK_BAD_CODE);
  EXPECT_TRUE(modem().exchanges().empty());
  modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
  EXPECT_EQ(unblock_sim_pin(handle(), "12345678", "4321"),
            LIB3G_UNBLOCK_NOT_ASKED);
  EXPECT_EQ(modem().count("AT+CPIN=\"12345678\",\"4321\"\r"), 0);
  EXPECT_FALSE(get_str(KEY_PIN_CODE).has_value());
}

// The SIM has the new PIN but the store kept the old one: said as such,
// never as done.
TEST_F(UnblockTest, ANewPinTheStoreRefusesIsNotReportedAsStored) {
  set_str(KEY_PIN_CODE, "1111");
  char key_file[32];
  std::snprintf(key_file, sizeof key_file, "/%08x",
                static_cast<unsigned>(KEY_PIN_CODE));
  const std::string pin_file =
      std::string(std::getenv("VARSTORE_DIR")) + key_file;
  // A directory (not empty) where the key's file goes: no write lands.
  ASSERT_EQ(std::remove(pin_file.c_str()), 0);
  ASSERT_EQ(mkdir(pin_file.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((pin_file + "/x").c_str(), 0700), 0);
  modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
  modem().on("AT+CPIN=\"12345678\",\"4321\"\r", "\r\nOK\r\n");
  EXPECT_EQ(unblock_sim_pin(handle(), "12345678", "4321"),
            LIB3G_UNBLOCK_NOT_STORED);
  bool said = false;
  for (const auto &l : fakes_->logs)
    said |= l.priority == (LOG_USER | LOG_ERR) &&
            l.line.find("store refused the new PIN") != std::string::npos;
  EXPECT_TRUE(said);
  rmdir((pin_file + "/x").c_str());
  rmdir(pin_file.c_str());
}

TEST_F(UnblockTest, ARefusedPukKeepsTheOldPin) {
  set_str(KEY_PIN_CODE, "1111");
  modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
  modem().on("AT+CPIN=*", "\r\n+CME ERROR: incorrect password\r\n");
  EXPECT_EQ(unblock_sim_pin(handle(), "87654321", "4321"),
            LIB3G_UNBLOCK_REFUSED);
  EXPECT_EQ(get_str(KEY_PIN_CODE), "1111");
}

// Only the SIM's refusal counts as one: a modem that does not know the
// command spent no PUK try, and "ERROR" in a line is not how it ended.
TEST_F(UnblockTest, TheFinalResultCodeJudgesTheAnswer) {
  set_str(KEY_PIN_CODE, "1111");
  modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
  modem().on("AT+CPIN=*", "\r\nERROR\r\n");
  EXPECT_EQ(unblock_sim_pin(handle(), "87654321", "4321"),
            LIB3G_UNBLOCK_REFUSED);
  modem().on("AT+CPIN=*", "\r\nCOMMAND NOT SUPPORT\r\n");
  EXPECT_EQ(unblock_sim_pin(handle(), "87654321", "4321"),
            LIB3G_UNBLOCK_NO_ANSWER);
  modem().on("AT+CPIN=*", "\r\n+CPIN: ERROR\r\n");
  EXPECT_EQ(unblock_sim_pin(handle(), "87654321", "4321"),
            LIB3G_UNBLOCK_NO_ANSWER);
  EXPECT_EQ(get_str(KEY_PIN_CODE), "1111");
}

// ---- The wipe

using l3gtest::left_on_stack;

class WipeTest : public l3gtest::LibTest {};

TEST_F(WipeTest, TheHelperClearsWhatItIsGiven) {
  char secret[16] = "94720000";
  lib3g::tooling::wipe_secret(secret, sizeof secret);
  for (char c : secret) EXPECT_EQ(c, '\0');
  lib3g::tooling::wipe_secret(nullptr, 4);  // nothing to wipe, no crash
}

TEST_F(WipeTest, GetPinCodeLeavesNoCopyOfThePinOnTheStack) {
  set_usb_id(0x16d5, 0x6501);
  set_str(KEY_PIN_CODE, "94721836");
  char out[64] = {};
  EXPECT_FALSE(left_on_stack([&] { get_pin_code(out); }, "94721836"));
  EXPECT_STREQ(out, "3934373231383336");
  // The block itself stays only in the caller's buffer.
  char again[64] = {};
  EXPECT_FALSE(left_on_stack([&] { get_pin_code(again); }, "3934373231383336"));
}

TEST_F(WipeTest, UnblockLeavesNoCopyOfTheCodesOnTheStack) {
  set_usb_id(0x12d1, 0x1001);
  modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
  modem().on("AT+CPIN=\"58213947\",\"8316\"\r", "\r\nOK\r\n");
  // The caller's own copies live in static storage here, not on the stack.
  static const char puk[] = "58213947";
  static const char pin[] = "8316";
  int result = INT_MIN;
  EXPECT_FALSE(left_on_stack(
      [&] { result = unblock_sim_pin(handle(), puk, pin); }, "58213947"));
  EXPECT_EQ(result, LIB3G_UNBLOCK_DONE);
}

}  // namespace
