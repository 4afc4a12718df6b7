// +CFUN, +CRM, +CREG and +CGATT read commands against scripted modems.
#include <syslog.h>

#include <cstring>
#include <ostream>
#include <string>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"
#include "unsolicited_reports.h"
#include "varstore.h"

namespace {

using l3gtest::FakeModem;
using l3gtest::with_reports;

// Base of the radio tests here. It adds a check on the exchanges the fake modem recorded, so that
// a test can pin down port, command and wait beside the returned value.
class RadioTest : public l3gtest::LibTest {
 protected:
  // Every exchange so far was `command` on `port` with the given wait.
  void expect_asked(const char *port, const char *command, int seconds,
                    int microseconds) {
    const auto &ex = modem().exchanges();
    // An empty list would let the loop below pass without checking anything. A failing ASSERT
    // leaves this helper, not the test that called it.
    ASSERT_FALSE(ex.empty());
    for (const l3gtest::Exchange &e : ex) {
      EXPECT_EQ(e.port, port);
      EXPECT_EQ(e.command, command);
      EXPECT_EQ(e.wait_seconds, seconds);
      EXPECT_EQ(e.wait_microseconds, microseconds);
    }
  }
};

// One row for a query that takes no arguments and returns a bare figure, so get_cfun_status and
// get_crm_status can share a test.
struct FigureCase {
  const char *name;
  const char *command;
  int (*query)();
  std::string reply;
  // These queries have no separate way to report a miss. They return 1 when the reply holds no
  // figure, as for ERROR or for "+CFUN: " with nothing behind it, so 1 means either "reported" or
  // "not known".
  int expected;
};

void PrintTo(const FigureCase &c, std::ostream *os) { *os << c.name; }

class FunctionLevelTest : public RadioTest,
                          public ::testing::WithParamInterface<FigureCase> {};

TEST_P(FunctionLevelTest, FunctionLevelAndDataModeAsReported) {
  const FigureCase &c = GetParam();
  for (const auto &v : with_reports(c.reply)) {
    // The fixture lives through all variants of the row, so the rule of the variant before is
    // dropped before the next reply is scripted.
    modem().clear_rules();
    modem().on(c.command, v.reply);
    EXPECT_EQ(c.query(), c.expected) << c.name << " / " << v.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modems, FunctionLevelTest,
    ::testing::Values(
        FigureCase{"Huawei E1550 full function", "AT+CFUN?\r", get_cfun_status,
                   "AT+CFUN?\r\r\n+CFUN: 1\r\n\r\nOK\r\n", 1},
        FigureCase{"Sierra radio off", "AT+CFUN?\r", get_cfun_status,
                   "\r\n+CFUN: 0\r\n\r\nOK\r\n", 0},
        FigureCase{"ZTE MF627 flight mode", "AT+CFUN?\r", get_cfun_status,
                   "AT+CFUN?\r\r\n+CFUN: 4\r\n\r\nOK\r\n", 4},
        FigureCase{"level without a number", "AT+CFUN?\r", get_cfun_status,
                   "\r\n+CFUN: \r\n\r\nOK\r\n", 1},
        FigureCase{"Huawei E160 ERROR", "AT+CFUN?\r", get_cfun_status,
                   "\r\nERROR\r\n", 1},
        FigureCase{"Huawei EC169 relay mode", "AT+CRM?\r", get_crm_status,
                   "AT+CRM?\r\r\n+CRM: 2\r\n\r\nOK\r\n", 2},
        FigureCase{"UMTS stick without +CRM", "AT+CRM?\r", get_crm_status,
                   "AT+CRM?\r\r\nERROR\r\n", 1}),
    l3gtest::CaseName());

TEST_F(RadioTest, FunctionLevelAsksThePrimaryPort) {
  modem().on("AT+CFUN?\r", "\r\n+CFUN: 4\r\n\r\nOK\r\n");
  EXPECT_EQ(get_cfun_status(), 4);
  expect_asked("/dev/modem", "AT+CFUN?\r", 1, 0);
  // expect_asked() checks what was sent but not how often, so the single exchange is checked here.
  EXPECT_EQ(modem().exchanges().size(), 1u);
}

// Two kinds of missing answer lead to the same defaults, 1 for +CFUN and +CRM and 0 for +CGATT:
// first no rule at all, then a rule that fails any command.
TEST_F(RadioTest, SilentOrFailingModemGivesDefaults) {
  EXPECT_EQ(get_cfun_status(), 1);
  EXPECT_EQ(get_crm_status(), 1);
  EXPECT_EQ(get_cgatt_value(), 0);
  // Compared before the second round adds its own exchanges. The recorder spells the carriage
  // return as a backslash and an r, hence the doubled backslash.
  EXPECT_EQ(modem().commands(),
            (std::vector<std::string>{"/dev/modem AT+CFUN?\\r",
                                      "/dev/modem AT+CRM?\\r",
                                      "/dev/modem AT+CGATT?\\r"}));
  modem().on("*", FakeModem::kFail);
  EXPECT_EQ(get_cfun_status(), 1);
  EXPECT_EQ(get_crm_status(), 1);
  EXPECT_EQ(get_cgatt_value(), 0);
  EXPECT_TRUE(fakes_->logs.empty());
}

// One row for the attach query, with the returned state and whether a log line goes with it.
struct AttachCase {
  const char *name;
  std::string reply;
  int expected;
  // Tells the two zeros apart: "+CGATT: 0" is a state that was read and is logged, while ERROR
  // gives the default 0 and no log line.
  bool logged;
};

void PrintTo(const AttachCase &c, std::ostream *os) { *os << c.name; }

class AttachStateTest : public RadioTest,
                        public ::testing::WithParamInterface<AttachCase> {};

TEST_P(AttachStateTest, AttachState) {
  const AttachCase &c = GetParam();
  for (const auto &v : with_reports(c.reply)) {
    modem().clear_rules();
    modem().on("AT+CGATT?\r", v.reply);
    // Each variant expects exactly one line or none, so lines from the variant before must go.
    fakes_->logs.clear();
    EXPECT_EQ(get_cgatt_value(), c.expected) << c.name << " / " << v.label;
    if (!c.logged) {
      EXPECT_TRUE(fakes_->logs.empty()) << c.name;
      continue;
    }
    // Must hold before logs[0] is used below.
    ASSERT_EQ(fakes_->logs.size(), 1u) << c.name << " / " << v.label;
    EXPECT_EQ(fakes_->logs[0].priority, LOG_USER | LOG_DEBUG);
    EXPECT_EQ(fakes_->logs[0].line,
              "Get value of CGATT[" + std::to_string(c.expected) + "]");
  }
  expect_asked("/dev/modem", "AT+CGATT?\r", 1, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modems, AttachStateTest,
    ::testing::Values(
        AttachCase{"Huawei E1550 echo first",
                   "AT+CGATT?\r\r\n+CGATT: 1\r\n\r\nOK\r\n", 1, true},
        AttachCase{"Sierra blank line first", "\r\n\r\n+CGATT: 1\r\n\r\nOK\r\n",
                   1, true},
        AttachCase{"ZTE MF627 detached", "\r\n+CGATT: 0\r\n\r\nOK\r\n", 0,
                   true},
        AttachCase{"Huawei E160 ERROR", "\r\nERROR\r\n", 0, false}),
    l3gtest::CaseName());

// The query leaves the registration status here as text, next to the number it puts under
// KEY_VOICE_REG_STATUS.
constexpr const char *kVoiceFile = "/var/config/3g_voice_register_status";

// One row for get_register_status(), which publishes one status in three places: the caller's
// buffer, the voice file and the variable store.
struct RegistrationCase {
  const char *name;
  std::string reply;
  // Returned by the call and, when a status is found, also stored under KEY_VOICE_REG_STATUS. -1
  // means that the modem answered without a usable status.
  int expected;
  // The one character that goes to the buffer and the file. It can differ from the number: a blank
  // after the comma is written as a blank while 0 is returned and stored.
  const char *status;  // nullptr: nothing written anywhere
};

void PrintTo(const RegistrationCase &c, std::ostream *os) { *os << c.name; }

class RegistrationTest
    : public RadioTest,
      public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(RegistrationTest, RegistrationStatusPublished) {
  const RegistrationCase &c = GetParam();
  for (const auto &v : with_reports(c.reply)) {
    const std::string what = std::string(c.name) + " / " + v.label;
    modem().clear_rules();
    modem().on("AT+CREG?\r", v.reply);
    write_file(kVoiceFile, "untouched");
    set_int(KEY_VOICE_REG_STATUS, 77);
    char status[4] = "Q";
    EXPECT_EQ(get_register_status(handle(), status), c.expected) << what;
    const std::string written = c.status ? c.status : "";
    EXPECT_EQ(std::string(status), c.status ? written : "Q") << what;
    EXPECT_EQ(read_file(kVoiceFile), c.status ? written : "untouched") << what;
    EXPECT_EQ(get_int(KEY_VOICE_REG_STATUS), c.status ? c.expected : 77)
        << what;
  }
  expect_asked("/dev/modem2", "AT+CREG?\r", 0, 500000);
}

INSTANTIATE_TEST_SUITE_P(
    Modems, RegistrationTest,
    ::testing::Values(
        RegistrationCase{"Huawei E1550 home network",
                         "AT+CREG?\r\r\n+CREG: 0,1\r\n\r\nOK\r\n", 1, "1"},
        RegistrationCase{"Sierra roaming with location",
                         "\r\n+CREG: 2,5,\"0D12\",\"2C3A\"\r\n\r\nOK\r\n", 5,
                         "5"},
        RegistrationCase{"ZTE MF627 searching", "\r\n+CREG: 0,2\r\n\r\nOK\r\n",
                         2, "2"},
        RegistrationCase{"two-digit status keeps its first digit",
                         "\r\n+CREG: 0,10\r\n\r\nOK\r\n", 1, "1"},
        RegistrationCase{"blank after the comma",
                         "\r\n+CREG: 0, 1\r\n\r\nOK\r\n", 0, " "},
        RegistrationCase{"single field, no comma", "\r\n+CREG: 1\r\n\r\nOK\r\n",
                         -1, nullptr},
        RegistrationCase{"answer and ERROR", "\r\n+CREG: 0,1\r\n\r\nERROR\r\n",
                         -1, nullptr},
        RegistrationCase{"Huawei E160 CME ERROR", "\r\n+CME ERROR: 100\r\n", -1,
                         nullptr},
        RegistrationCase{"OK without answer", "AT+CREG?\r\r\nOK\r\n", -1,
                         nullptr}),
    l3gtest::CaseName());

TEST_F(RadioTest, RegistrationFileCreatedWhenAbsent) {
  modem().on("AT+CREG?\r", "\r\n+CREG: 0,1\r\n\r\nOK\r\n");
  // Two bytes are enough: one status character and the terminating null.
  char status[2];
  EXPECT_EQ(get_register_status(handle(), status), 1);
  EXPECT_EQ(read_file(kVoiceFile), "1");
  expect_asked("/dev/modem2", "AT+CREG?\r", 0, 500000);
}

// One row for an exchange that brings no answer at all, where the status comes from the store
// instead of the modem.
struct FallbackCase {
  const char *name;
  std::string reply;
  // Also the expected return value: the stored number if there is one, -1 if the key is not set.
  int stored;  // KEY_REG_STATUS; -1: not set
};

void PrintTo(const FallbackCase &c, std::ostream *os) { *os << c.name; }

class RegistrationFallbackTest
    : public RadioTest,
      public ::testing::WithParamInterface<FallbackCase> {};

// KEY_REG_STATUS empty, or 5 (roaming, as the operator query keeps it); a
// failed exchange and a silent modem both read it.
TEST_P(RegistrationFallbackTest, RegistrationFallsBackToTheFirmwareStatus) {
  const FallbackCase &c = GetParam();
  if (c.stored == -1)
    unset_varstore(handle(), KEY_REG_STATUS);
  else
    set_int(KEY_REG_STATUS, c.stored);
  modem().clear_rules();
  modem().on("AT+CREG?\r", c.reply);
  char status[2] = "Q";
  EXPECT_EQ(get_register_status(handle(), status), c.stored);
  EXPECT_STREQ(status, "Q");
  EXPECT_FALSE(exists(kVoiceFile));
  EXPECT_EQ(get_int(KEY_VOICE_REG_STATUS), std::nullopt);
}

// gtest evaluates these rows when it registers the parameterised tests, after static
// initialisation, so FakeModem::kFail already has its value when it is copied into a row.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, RegistrationFallbackTest,
    ::testing::Values(
        FallbackCase{"failed exchange, nothing stored", FakeModem::kFail, -1},
        FallbackCase{"failed exchange, roaming stored", FakeModem::kFail, 5},
        FallbackCase{"silent modem, nothing stored", std::string(), -1},
        FallbackCase{"silent modem, roaming stored", std::string(), 5}),
    l3gtest::CaseName());

}  // namespace
