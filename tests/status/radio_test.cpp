// +CFUN, +CRM, +CREG and +CGATT read commands against scripted modems.
#include <syslog.h>

#include <cstring>
#include <string>

#include "fakes.h"
#include "lib_3g.h"
#include "unsolicited_reports.h"
#include "varstore.h"

namespace {

using l3gtest::FakeModem;
using l3gtest::with_reports;

class RadioTest : public l3gtest::LibTest {
 protected:
  // Every exchange so far was `command` on `port` with the given wait.
  void expect_asked(const char *port, const char *command, int seconds,
                    int microseconds) {
    const auto &ex = modem().exchanges();
    ASSERT_FALSE(ex.empty());
    for (const l3gtest::Exchange &e : ex) {
      EXPECT_EQ(e.port, port);
      EXPECT_EQ(e.command, command);
      EXPECT_EQ(e.wait_seconds, seconds);
      EXPECT_EQ(e.wait_microseconds, microseconds);
    }
  }
};

TEST_F(RadioTest, FunctionLevelAndDataModeAsReported) {
  struct Case {
    const char *device;
    const char *command;
    int (*query)();
    std::string reply;
    int expected;
  } cases[] = {
      {"Huawei E1550 full function", "AT+CFUN?\r", get_cfun_status,
       "AT+CFUN?\r\r\n+CFUN: 1\r\n\r\nOK\r\n", 1},
      {"Sierra radio off", "AT+CFUN?\r", get_cfun_status,
       "\r\n+CFUN: 0\r\n\r\nOK\r\n", 0},
      {"ZTE MF627 flight mode", "AT+CFUN?\r", get_cfun_status,
       "AT+CFUN?\r\r\n+CFUN: 4\r\n\r\nOK\r\n", 4},
      {"level without a number", "AT+CFUN?\r", get_cfun_status,
       "\r\n+CFUN: \r\n\r\nOK\r\n", 1},
      {"Huawei E160 ERROR", "AT+CFUN?\r", get_cfun_status, "\r\nERROR\r\n",
       1},
      {"Huawei EC169 relay mode", "AT+CRM?\r", get_crm_status,
       "AT+CRM?\r\r\n+CRM: 2\r\n\r\nOK\r\n", 2},
      {"UMTS stick without +CRM", "AT+CRM?\r", get_crm_status,
       "AT+CRM?\r\r\nERROR\r\n", 1},
  };
  for (const Case &c : cases) {
    for (const auto &v : with_reports(c.reply)) {
      modem().clear_rules();
      modem().on(c.command, v.reply);
      EXPECT_EQ(c.query(), c.expected) << c.device << " / " << v.label;
    }
  }
}

TEST_F(RadioTest, FunctionLevelAsksThePrimaryPort) {
  modem().on("AT+CFUN?\r", "\r\n+CFUN: 4\r\n\r\nOK\r\n");
  EXPECT_EQ(get_cfun_status(), 4);
  expect_asked("/dev/modem", "AT+CFUN?\r", 1, 0);
  EXPECT_EQ(modem().exchanges().size(), 1u);
}

TEST_F(RadioTest, SilentOrFailingModemGivesDefaults) {
  EXPECT_EQ(get_cfun_status(), 1);
  EXPECT_EQ(get_crm_status(), 1);
  EXPECT_EQ(get_cgatt_value(), 0);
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

TEST_F(RadioTest, AttachState) {
  struct Case {
    const char *device;
    std::string reply;
    int expected;
    bool logged;
  } cases[] = {
      {"Huawei E1550 echo first", "AT+CGATT?\r\r\n+CGATT: 1\r\n\r\nOK\r\n", 1,
       true},
      {"Sierra blank line first", "\r\n\r\n+CGATT: 1\r\n\r\nOK\r\n", 1, true},
      {"ZTE MF627 detached", "\r\n+CGATT: 0\r\n\r\nOK\r\n", 0, true},
      {"Huawei E160 ERROR", "\r\nERROR\r\n", 0, false},
  };
  for (const Case &c : cases) {
    for (const auto &v : with_reports(c.reply)) {
      modem().clear_rules();
      modem().on("AT+CGATT?\r", v.reply);
      fakes_->logs.clear();
      EXPECT_EQ(get_cgatt_value(), c.expected) << c.device << " / " << v.label;
      if (!c.logged) {
        EXPECT_TRUE(fakes_->logs.empty()) << c.device;
        continue;
      }
      ASSERT_EQ(fakes_->logs.size(), 1u) << c.device << " / " << v.label;
      EXPECT_EQ(fakes_->logs[0].priority, LOG_USER | LOG_DEBUG);
      EXPECT_EQ(fakes_->logs[0].line,
                "Get value of CGATT[" + std::to_string(c.expected) + "]");
    }
  }
  expect_asked("/dev/modem", "AT+CGATT?\r", 1, 0);
}

constexpr const char *kVoiceFile = "/var/config/3g_voice_register_status";

TEST_F(RadioTest, RegistrationStatusPublished) {
  struct Case {
    const char *device;
    std::string reply;
    int expected;
    const char *status;  // nullptr: nothing written anywhere
  } cases[] = {
      {"Huawei E1550 home network", "AT+CREG?\r\r\n+CREG: 0,1\r\n\r\nOK\r\n",
       1, "1"},
      {"Sierra roaming with location",
       "\r\n+CREG: 2,5,\"0D12\",\"2C3A\"\r\n\r\nOK\r\n", 5, "5"},
      {"ZTE MF627 searching", "\r\n+CREG: 0,2\r\n\r\nOK\r\n", 2, "2"},
      {"two-digit status keeps its first digit",
       "\r\n+CREG: 0,10\r\n\r\nOK\r\n", 1, "1"},
      {"blank after the comma", "\r\n+CREG: 0, 1\r\n\r\nOK\r\n", 0, " "},
      {"single field, no comma", "\r\n+CREG: 1\r\n\r\nOK\r\n", -1, nullptr},
      {"answer and ERROR", "\r\n+CREG: 0,1\r\n\r\nERROR\r\n", -1, nullptr},
      {"Huawei E160 CME ERROR", "\r\n+CME ERROR: 100\r\n", -1, nullptr},
      {"OK without answer", "AT+CREG?\r\r\nOK\r\n", -1, nullptr},
  };
  for (const Case &c : cases) {
    for (const auto &v : with_reports(c.reply)) {
      const std::string what = std::string(c.device) + " / " + v.label;
      modem().clear_rules();
      modem().on("AT+CREG?\r", v.reply);
      write_file(kVoiceFile, "untouched");
      set_int(KEY_VOICE_REG_STATUS, 77);
      char status[4] = "Q";
      EXPECT_EQ(get_register_status(handle(), status), c.expected) << what;
      const std::string written = c.status ? c.status : "";
      EXPECT_EQ(std::string(status), c.status ? written : "Q") << what;
      EXPECT_EQ(read_file(kVoiceFile), c.status ? written : "untouched")
          << what;
      EXPECT_EQ(get_int(KEY_VOICE_REG_STATUS), c.status ? c.expected : 77)
          << what;
    }
  }
  expect_asked("/dev/modem2", "AT+CREG?\r", 0, 500000);
}

TEST_F(RadioTest, RegistrationFileCreatedWhenAbsent) {
  modem().on("AT+CREG?\r", "\r\n+CREG: 0,1\r\n\r\nOK\r\n");
  char status[2];
  EXPECT_EQ(get_register_status(handle(), status), 1);
  EXPECT_EQ(read_file(kVoiceFile), "1");
  expect_asked("/dev/modem2", "AT+CREG?\r", 0, 500000);
}

TEST_F(RadioTest, RegistrationFallsBackToTheFirmwareStatus) {
  // KEY_REG_STATUS empty, then 5 (roaming, as the operator query keeps it);
  // a failed exchange and a silent modem both read it.
  for (const std::string &reply : {FakeModem::kFail, std::string()}) {
    for (const int stored : {-1, 5}) {
      if (stored == -1) unset_varstore(handle(), KEY_REG_STATUS);
      else set_int(KEY_REG_STATUS, stored);
      modem().clear_rules();
      modem().on("AT+CREG?\r", reply);
      char status[2] = "Q";
      EXPECT_EQ(get_register_status(handle(), status), stored);
      EXPECT_STREQ(status, "Q");
      EXPECT_FALSE(exists(kVoiceFile));
      EXPECT_EQ(get_int(KEY_VOICE_REG_STATUS), std::nullopt);
    }
  }
}

}  // namespace
