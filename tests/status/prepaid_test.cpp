// The prepaid balance USSD request against scripted operator answers.
#include <syslog.h>

#include <string>

#include "fakes.h"
#include "lib_3g.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::FakeModem;
using l3gtest::with_reports;

constexpr const char *kRequest = "AT+CUSD=1,*100#,15\r";

class PrepaidTest : public l3gtest::LibTest {};

TEST_F(PrepaidTest, BalanceJudged) {
  struct Case {
    const char *what;
    std::string reply;
    int expected;
    const char *amount;  // the logged amount; nullptr: no amount logged
  } cases[] = {
      {"credit", "AT+CUSD=1,*100#,15\r\r\nOK\r\n\r\n+CUSD: 0,\"12.50p\",15\r\n",
       1, "12.50p"},
      {"less than one unit", "\r\n+CUSD: 0,\"0.5p\",15\r\n", 1, "0.5p"},
      {"nothing left", "\r\n+CUSD: 0,\"0.0p\",15\r\n", 0, "0.0p"},
      {"debt", "\r\n+CUSD: 0,\"-3.20p\",15\r\n", 0, "-3.20p"},
      // A debt below one unit has a whole part of 0 but is no credit.
      {"debt below one unit", "\r\n+CUSD: 0,\"-0.50p\",15\r\n", 0, "0.50p"},
      {"whole amount", "\r\n+CUSD: 0,\"7p\",15\r\n", 1, "7.0p"},
      {"negative fraction", "\r\n+CUSD: 0,\"0.-5p\",15\r\n", -1, "0.-5p"},
      {"text before the amount",
       "\r\n+CUSD: 0,\"Your balance is 12.50p\",15\r\n", 0, "0.0p"},
      {"no +CUSD", "AT+CUSD=1,*100#,15\r\r\nOK\r\n", -1, nullptr},
      {"no quote", "\r\n+CUSD: 4\r\n", -1, nullptr},
      {"ERROR", "AT+CUSD=1,*100#,15\r\r\n+CME ERROR: 100\r\n", -1, nullptr},
  };
  for (const Case &c : cases) {
    for (const auto &v : with_reports(c.reply)) {
      const std::string what = std::string(c.what) + " / " + v.label;
      modem().clear_rules();
      modem().on(kRequest, v.reply);
      fakes_->logs.clear();
      EXPECT_EQ(chk_prepaid_value(), c.expected) << what;
      ASSERT_GE(fakes_->logs.size(), 1u) << what;
      EXPECT_EQ(fakes_->logs[0].priority, LOG_USER | LOG_DEBUG);
      EXPECT_EQ(fakes_->logs[0].line, "get CUSD string[" + v.reply + "]")
          << what;
      if (c.amount == nullptr) {
        EXPECT_EQ(fakes_->logs.size(), 1u) << what;
        continue;
      }
      ASSERT_EQ(fakes_->logs.size(), 2u) << what;
      EXPECT_EQ(fakes_->logs[1].priority, LOG_USER | LOG_DEBUG);
      EXPECT_EQ(fakes_->logs[1].line,
                std::string("get pre-paid account has [ ") + c.amount + " ]")
          << what;
    }
  }
  for (const l3gtest::Exchange &e : modem().exchanges()) {
    EXPECT_EQ(e.port, "/dev/modem");
    EXPECT_EQ(e.command, kRequest);
    EXPECT_EQ(e.wait_seconds, 1);
    EXPECT_EQ(e.wait_microseconds, 0);
  }
}

TEST_F(PrepaidTest, NoAnswerNoLog) {
  EXPECT_EQ(chk_prepaid_value(), -1);
  modem().on(kRequest, FakeModem::kFail);
  EXPECT_EQ(chk_prepaid_value(), -1);
  EXPECT_EQ(modem().count(kRequest), 2);
  EXPECT_TRUE(fakes_->logs.empty());
}

}  // namespace
