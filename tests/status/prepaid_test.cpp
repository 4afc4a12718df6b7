// The prepaid balance USSD request against scripted operator answers.
#include <syslog.h>

#include <ostream>
#include <string>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::FakeModem;
using l3gtest::with_reports;

// The carriage return ends the AT command and belongs to the string, so the scripted rule, the
// call count and the recorded exchange all compare the full text with it.
constexpr const char *kRequest = "AT+CUSD=1,*100#,15\r";

class PrepaidTest : public l3gtest::LibTest {};

// One row: the operator's answer, the judgement chk_prepaid_value() returns for it and the amount
// it logs.
struct BalanceCase {
  const char *name;
  std::string reply;
  // 1 for credit, 0 for nothing left or debt, -1 when no amount is found or the fraction is
  // negative.
  int expected;
  // The logged amount is put together from the parsed numbers, not copied from the reply: "7p" is
  // logged as "7.0p", and "-0.50p" as "0.50p" because a whole part of 0 carries no sign.
  const char *amount;  // the logged amount; nullptr: no amount logged
};

void PrintTo(const BalanceCase &c, std::ostream *os) { *os << c.name; }

class BalanceTest : public PrepaidTest,
                    public ::testing::WithParamInterface<BalanceCase> {};

TEST_P(BalanceTest, BalanceJudged) {
  const BalanceCase &c = GetParam();
  for (const auto &v : with_reports(c.reply)) {
    const std::string what = std::string(c.name) + " / " + v.label;
    modem().clear_rules();
    modem().on(kRequest, v.reply);
    fakes_->logs.clear();
    EXPECT_EQ(chk_prepaid_value(), c.expected) << what;
    ASSERT_GE(fakes_->logs.size(), 1u) << what;
    EXPECT_EQ(fakes_->logs[0].priority, LOG_USER | LOG_DEBUG);
    EXPECT_EQ(fakes_->logs[0].line, "get CUSD string[" + v.reply + "]") << what;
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
  for (const l3gtest::Exchange &e : modem().exchanges()) {
    EXPECT_EQ(e.port, "/dev/modem");
    EXPECT_EQ(e.command, kRequest);
    EXPECT_EQ(e.wait_seconds, 1);
    EXPECT_EQ(e.wait_microseconds, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, BalanceTest,
    ::testing::Values(
        BalanceCase{"credit",
                    "AT+CUSD=1,*100#,15\r\r\nOK\r\n\r\n+CUSD: 0,\"12.50p\",15"
                    "\r\n",
                    1, "12.50p"},
        BalanceCase{"less than one unit", "\r\n+CUSD: 0,\"0.5p\",15\r\n", 1,
                    "0.5p"},
        BalanceCase{"nothing left", "\r\n+CUSD: 0,\"0.0p\",15\r\n", 0, "0.0p"},
        BalanceCase{"debt", "\r\n+CUSD: 0,\"-3.20p\",15\r\n", 0, "-3.20p"},
        // A debt below one unit has a whole part of 0 but is no credit.
        BalanceCase{"debt below one unit", "\r\n+CUSD: 0,\"-0.50p\",15\r\n", 0,
                    "0.50p"},
        BalanceCase{"whole amount", "\r\n+CUSD: 0,\"7p\",15\r\n", 1, "7.0p"},
        BalanceCase{"negative fraction", "\r\n+CUSD: 0,\"0.-5p\",15\r\n", -1,
                    "0.-5p"},
        BalanceCase{"text before the amount",
                    "\r\n+CUSD: 0,\"Your balance is 12.50p\",15\r\n", 0,
                    "0.0p"},
        BalanceCase{"no +CUSD", "AT+CUSD=1,*100#,15\r\r\nOK\r\n", -1, nullptr},
        BalanceCase{"no quote", "\r\n+CUSD: 4\r\n", -1, nullptr},
        BalanceCase{"ERROR", "AT+CUSD=1,*100#,15\r\r\n+CME ERROR: 100\r\n", -1,
                    nullptr}),
    l3gtest::CaseName());

// The first call meets a modem with no rule for the request, the second a failed exchange. Both
// give -1 and log nothing, and a total of two requests shows that neither call repeats its own.
TEST_F(PrepaidTest, NoAnswerNoLog) {
  EXPECT_EQ(chk_prepaid_value(), -1);
  modem().on(kRequest, FakeModem::kFail);
  EXPECT_EQ(chk_prepaid_value(), -1);
  EXPECT_EQ(modem().count(kRequest), 2);
  EXPECT_TRUE(fakes_->logs.empty());
}

}  // namespace
