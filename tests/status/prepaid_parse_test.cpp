// The prepaid balance parser and its judgement, on captured USSD answers,
// each also with unsolicited reports slipped in.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "case_names.h"
#include "status/parse.h"
#include "taken_reply.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::TakenReply;
using l3gtest::with_reports;
using lib3g::Balance;

// One row: a reply, whether a balance is found in it, and the figures to compare when it is. Rows
// with found false carry zeros that the test never reads.
struct CusdCase {
  const char *name;
  std::string reply;
  bool found;
  // When found:
  int whole;
  int fraction;
  // The sign is kept apart from whole because an int has no minus zero: "-0.50p" gives whole 0,
  // fraction 50 and negative true, and this flag alone tells it from a credit of 0.50.
  bool negative;
  // 1 for credit, 0 for nothing left or debt, -1 for a fraction below zero as in "0.-5p".
  int credit;  // credit_left
};

// gtest finds this by argument-dependent lookup and prints the row's name in a failure message
// instead of the bytes of the struct.
void PrintTo(const CusdCase &c, std::ostream *os) { *os << c.name; }

class CusdParseTest : public ::testing::TestWithParam<CusdCase> {};

TEST_P(CusdParseTest, AmountInTheQuotedText) {
  const CusdCase &c = GetParam();
  for (const auto &v : with_reports(c.reply)) {
    const TakenReply reply(v.reply, "AT+CUSD=1,*100#,15\r");
    Balance balance;
    // No row expects -77, so a figure the parser leaves unwritten shows up as a mismatch. The flag
    // starts as true, the opposite of what a credit row expects.
    balance.whole = -77;
    balance.fraction = -77;
    balance.negative = true;
    EXPECT_EQ(lib3g::parse_cusd_balance(reply.view(), balance), c.found)
        << v.label;
    // A failed parse must not touch the balance, so the starting values have to survive it.
    if (!c.found) {
      EXPECT_EQ(balance.whole, -77) << v.label;
      EXPECT_EQ(balance.fraction, -77) << v.label;
      EXPECT_TRUE(balance.negative) << v.label;
      continue;
    }
    EXPECT_EQ(balance.whole, c.whole) << v.label;
    EXPECT_EQ(balance.fraction, c.fraction) << v.label;
    EXPECT_EQ(balance.negative, c.negative) << v.label;
    EXPECT_EQ(lib3g::credit_left(balance), c.credit) << v.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CusdParseTest,
    ::testing::Values(
        CusdCase{"credit after OK",
                 "AT+CUSD=1,*100#,15\r\r\nOK\r\n\r\n+CUSD: 0,\"12.50p\",15"
                 "\r\n",
                 true, 12, 50, false, 1},
        CusdCase{"less than one unit", "\r\n+CUSD: 0,\"0.5p\",15\r\n", true, 0,
                 5, false, 1},
        CusdCase{"nothing left", "\r\n+CUSD: 0,\"0.0p\",15\r\n", true, 0, 0,
                 false, 0},
        CusdCase{"debt", "\r\n+CUSD: 0,\"-3.20p\",15\r\n", true, -3, 20, true,
                 0},
        CusdCase{"debt below one unit", "\r\n+CUSD: 0,\"-0.50p\",15\r\n", true,
                 0, 50, true, 0},
        CusdCase{"blank before the amount", "\r\n+CUSD: 0,\" 4.10p\",15\r\n",
                 true, 4, 10, false, 1},
        CusdCase{"whole amount", "\r\n+CUSD: 0,\"7p\",15\r\n", true, 7, 0,
                 false, 1},
        CusdCase{"negative fraction", "\r\n+CUSD: 0,\"0.-5p\",15\r\n", true, 0,
                 -5, false, -1},
        CusdCase{"text before the amount",
                 "\r\n+CUSD: 0,\"Your balance is 12.50p\",15\r\n", true, 0, 0,
                 false, 0},
        CusdCase{"no +CUSD", "AT+CUSD=1,*100#,15\r\r\nOK\r\n", false, 0, 0,
                 false, 0},
        CusdCase{"no quote", "\r\n+CUSD: 4\r\n", false, 0, 0, false, 0},
        CusdCase{"CME ERROR", "AT+CUSD=1,*100#,15\r\r\n+CME ERROR: 100\r\n",
                 false, 0, 0, false, 0}),
    l3gtest::CaseName());

}  // namespace
