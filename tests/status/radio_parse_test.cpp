// The radio read answers' parsers (+CFUN, +CRM, +CGATT, +CREG) on captured
// replies, each also with unsolicited reports slipped in.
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

// Written by none of the parsers when they find nothing.
constexpr int kUntouched = -77;

// One row for any of the three parsers that pull a single number out of a read answer. They share
// a signature, so one test body serves them all.
struct NumberCase {
  const char *name;
  const char *command;
  // Returns whether a figure was found and writes it through the reference.
  bool (*parse)(lib3g::ReplyView, int &);
  std::string reply;
  bool found;
  // Rows that find nothing hold 0 here, but the test compares with kUntouched for them, so this 0
  // is not read.
  int value;  // when found
};

void PrintTo(const NumberCase &c, std::ostream *os) { *os << c.name; }

class RadioNumberParseTest : public ::testing::TestWithParam<NumberCase> {};

// Runs the row's parser over the reply and its variants. The value is set afresh for each variant,
// so a figure left from an earlier one cannot hide a parser that wrote nothing.
TEST_P(RadioNumberParseTest, FigureOfTheReadAnswer) {
  const NumberCase &c = GetParam();
  for (const auto &v : with_reports(c.reply)) {
    const TakenReply reply(v.reply, c.command);
    int value = kUntouched;
    EXPECT_EQ(c.parse(reply.view(), value), c.found) << v.label;
    // Checks both outcomes at once: the figure when there is one, and -77 still in place when
    // there is none.
    EXPECT_EQ(value, c.found ? c.value : kUntouched) << v.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modems, RadioNumberParseTest,
    ::testing::Values(
        NumberCase{"Huawei E1550 full function", "AT+CFUN?\r",
                   lib3g::parse_cfun, "AT+CFUN?\r\r\n+CFUN: 1\r\n\r\nOK\r\n",
                   true, 1},
        NumberCase{"Sierra radio off", "AT+CFUN?\r", lib3g::parse_cfun,
                   "\r\n+CFUN: 0\r\n\r\nOK\r\n", true, 0},
        NumberCase{"ZTE MF627 flight mode", "AT+CFUN?\r", lib3g::parse_cfun,
                   "AT+CFUN?\r\r\n+CFUN: 4\r\n\r\nOK\r\n", true, 4},
        NumberCase{"level without a number", "AT+CFUN?\r", lib3g::parse_cfun,
                   "\r\n+CFUN: \r\n\r\nOK\r\n", false, 0},
        NumberCase{"level on the next line", "AT+CFUN?\r", lib3g::parse_cfun,
                   "\r\n+CFUN:\r\n1\r\nOK\r\n", true, 1},
        NumberCase{"Huawei E160 ERROR", "AT+CFUN?\r", lib3g::parse_cfun,
                   "\r\nERROR\r\n", false, 0},
        NumberCase{"Huawei EC169 relay mode", "AT+CRM?\r", lib3g::parse_crm,
                   "AT+CRM?\r\r\n+CRM: 2\r\n\r\nOK\r\n", true, 2},
        NumberCase{"UMTS stick without +CRM", "AT+CRM?\r", lib3g::parse_crm,
                   "AT+CRM?\r\r\nERROR\r\n", false, 0},
        NumberCase{"Huawei E1550 attached", "AT+CGATT?\r", lib3g::parse_cgatt,
                   "AT+CGATT?\r\r\n+CGATT: 1\r\n\r\nOK\r\n", true, 1},
        NumberCase{"Sierra blank line first", "AT+CGATT?\r", lib3g::parse_cgatt,
                   "\r\n\r\n+CGATT: 1\r\n\r\nOK\r\n", true, 1},
        NumberCase{"ZTE MF627 detached", "AT+CGATT?\r", lib3g::parse_cgatt,
                   "\r\n+CGATT: 0\r\n\r\nOK\r\n", true, 0},
        // The tag alone reads as detached.
        NumberCase{"attach tag without a number", "AT+CGATT?\r",
                   lib3g::parse_cgatt, "\r\n+CGATT: \r\n\r\nOK\r\n", true, 0},
        NumberCase{"Huawei E160 attach ERROR", "AT+CGATT?\r",
                   lib3g::parse_cgatt, "\r\nERROR\r\n", false, 0},
        NumberCase{"silent modem", "AT+CGATT?\r", lib3g::parse_cgatt, "", false,
                   0}),
    l3gtest::CaseName());

// One row for the +CREG parser, which hands back the status twice, as text and as a number.
struct CregCase {
  const char *name;
  std::string reply;
  bool found;
  // At most one character, the one right after the first comma: "0,10" gives "1", "0, 1" gives a
  // blank, and a reply cut after the comma gives an empty text.
  const char *field;  // when found
  // The number read from that one character, so 1 for "0,10". A blank or an empty field gives 0.
  int value;          // when found
};

void PrintTo(const CregCase &c, std::ostream *os) { *os << c.name; }

class CregParseTest : public ::testing::TestWithParam<CregCase> {};

// The mode before the comma is not reported; what counts is the status behind it. In "2,5" the 2
// is the mode and the 5 the status, and the location fields that follow are ignored.
TEST_P(CregParseTest, StatusFieldAfterTheMode) {
  const CregCase &c = GetParam();
  for (const auto &v : with_reports(c.reply)) {
    const TakenReply reply(v.reply, "AT+CREG?\r");
    lib3g::CregStatus status;
    // Both members get a value no row expects, to show that a failed parse writes neither of them.
    status.field = "untouched";
    status.value = kUntouched;
    EXPECT_EQ(lib3g::parse_creg(reply.view(), status), c.found) << v.label;
    EXPECT_EQ(status.field, c.found ? c.field : "untouched") << v.label;
    EXPECT_EQ(status.value, c.found ? c.value : kUntouched) << v.label;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modems, CregParseTest,
    ::testing::Values(
        CregCase{"Huawei E1550 home network",
                 "AT+CREG?\r\r\n+CREG: 0,1\r\n\r\nOK\r\n", true, "1", 1},
        CregCase{"Sierra roaming with location",
                 "\r\n+CREG: 2,5,\"0D12\",\"2C3A\"\r\n\r\nOK\r\n", true, "5",
                 5},
        CregCase{"ZTE MF627 searching", "\r\n+CREG: 0,2\r\n\r\nOK\r\n", true,
                 "2", 2},
        CregCase{"two-digit status keeps its first digit",
                 "\r\n+CREG: 0,10\r\n\r\nOK\r\n", true, "1", 1},
        CregCase{"blank after the comma", "\r\n+CREG: 0, 1\r\n\r\nOK\r\n", true,
                 " ", 0},
        CregCase{"cut right after the comma", "\r\n+CREG: 0,", true, "", 0},
        CregCase{"single field, no comma", "\r\n+CREG: 1\r\n\r\nOK\r\n", false,
                 "", 0},
        CregCase{"answer and ERROR", "\r\n+CREG: 0,1\r\n\r\nERROR\r\n", false,
                 "", 0},
        CregCase{"Huawei E160 CME ERROR", "\r\n+CME ERROR: 100\r\n", false, "",
                 0},
        // The word counts wherever it stands, also as the late answer to
        // an earlier command ahead of this one's "OK".
        CregCase{"late ERROR before the answer",
                 "\r\nERROR\r\n\r\n+CREG: 0,1\r\n\r\nOK\r\n", false, "", 0},
        CregCase{"OK without answer", "AT+CREG?\r\r\nOK\r\n", false, "", 0}),
    l3gtest::CaseName());

}  // namespace
