// The operator query's reply parsers, straight from captured replies: the
// "+COPS?" answer in every format, with and without the access technology,
// and the LC5730 modem's system information.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "status/parse.h"
#include "status_parse_cases.h"

namespace {

using l3gtest::CaseName;
using l3gtest::TakenReply;
using l3gtest::with_every_report;

// ---- Operator answer

struct OperatorCase {
  std::string name;
  std::string reply;
  bool found;  // the reply holds "COPS:"; nothing else counts without it
  std::string format;
  // The format has its own limit: one of 99 characters comes back empty with this flag set, while
  // the name and technology behind it are still read.
  bool format_too_long;
  // True even for an empty name in quotes; false when the closing quote is missing or the name is
  // too long.
  bool has_name;
  std::string operator_name;
  bool name_too_long;
  // -1 when no comma and number follow the name. A name that is too long also gives -1, even with
  // a number behind it.
  int technology;
  bool no_operator;  // the mode alone
};
void PrintTo(const OperatorCase &c, std::ostream *os) { *os << c.name; }

// The two sides of the length limit: 98 characters are kept, 99 give an empty name with
// name_too_long set.
const std::string kName98(98, 'N');
const std::string kName99(99, 'N');

const std::vector<OperatorCase> kOperatorReplies = {
    {"long name UTRAN", "\r\n+COPS: 0,0,\"vodafone ES\",2\r\n\r\nOK\r\n", true,
     "0", false, true, "vodafone ES", false, 2, false},
    {"Sierra echo on",
     "AT+COPS?\r\r\n+COPS: 0,0,\"T-Mobile D\",0\r\n\r\nOK\r\n", true, "0",
     false, true, "T-Mobile D", false, 0, false},
    {"ZTE MF627 no access technology",
     "\r\n+COPS: 0,0,\"TELKOMSEL\"\r\n\r\nOK\r\n", true, "0", false, true,
     "TELKOMSEL", false, -1, false},
    {"Huawei E1550 numeric", "\r\n+COPS: 0,2,\"26201\",2\r\n\r\nOK\r\n", true,
     "2", false, true, "26201", false, 2, false},
    {"Huawei E1550 short", "\r\n+COPS: 0,1,\"Telekom\",2\r\n\r\nOK\r\n", true,
     "1", false, true, "Telekom", false, 2, false},
    {"LC5730 short TD-SCDMA", "\r\n+COPS: 0,1,\"CMCC\",7\r\n\r\nOK\r\n", true,
     "1", false, true, "CMCC", false, 7, false},
    {"Huawei E303 no network", "\r\n+COPS: 0\r\n\r\nOK\r\n", true, "", false,
     false, "", false, -1, true},
    {"name of 98", "\r\n+COPS: 0,0,\"" + kName98 + "\",2\r\n\r\nOK\r\n", true,
     "0", false, true, kName98, false, 2, false},
    {"name of 99", "\r\n+COPS: 0,0,\"" + kName99 + "\",2\r\n\r\nOK\r\n", true,
     "0", false, false, "", true, -1, false},
    {"format of 99",
     "\r\n+COPS: 0," + std::string(99, '2') + ",\"26201\",2\r\n\r\nOK\r\n",
     true, "", true, true, "26201", false, 2, false},
    {"ERROR", "\r\nERROR\r\n", false, "", false, false, "", false, -1, false},
    {"no SIM", "\r\n+CME ERROR: 10\r\n", false, "", false, false, "", false, -1,
     false},
};

// In 0,"A,B",2 the second comma lies inside the quotes, so the format is a quote and A, while the
// name is still A,B. For the mode alone, count from the C of COPS: both "COPS: 0" and "COPS:00"
// have 0 as their seventh character, so both fit when a carriage return follows.
const std::vector<OperatorCase> kOperatorEdges = {
    // The format is the text between the first two commas of the answer,
    // wherever they stand.
    {"comma in the name", "\r\n+COPS: 0,0,\"A,B\",2\r\n", true, "0", false,
     true, "A,B", false, 2, false},
    {"name first", "\r\n+COPS: 0,\"A,B\",2\r\n", true, "\"A", false, true,
     "A,B", false, 2, false},
    {"blank before the technology", "\r\n+COPS: 0,0,\"x\", 2\r\n", true, "0",
     false, true, "x", false, 2, false},
    {"no comma before the technology", "\r\n+COPS: 0,0,\"x\"2\r\n", true, "0",
     false, true, "x", false, -1, false},
    {"one quote", "\r\n+COPS: 0,0,\"x\r\n\r\nOK\r\n", true, "0", false, false,
     "", false, -1, false},
    {"empty name", "\r\n+COPS: 0,0,\"\",2\r\n", true, "0", false, true, "",
     false, 2, false},
    // The mode alone is "0" at the seventh character with "\r" after it.
    {"mode 1 alone", "\r\n+COPS: 1\r\n\r\nOK\r\n", true, "", false, false, "",
     false, -1, false},
    {"mode alone without blank", "\r\n+COPS:00\r\n", true, "", false, false, "",
     false, -1, true},
    {"mode alone line feed only", "\r\n+COPS: 0\n", true, "", false, false, "",
     false, -1, false},
    {"mode alone cut short", "\r\n+COPS: 0", true, "", false, false, "", false,
     -1, false},
};

class OperatorParse : public ::testing::TestWithParam<OperatorCase> {};

// operator_text finds the part that starts at COPS:, parse_operator splits it, and
// selects_no_operator looks at the same text for the mode alone. A reply without COPS: must leave
// the view unchanged.
TEST_P(OperatorParse, FormatNameAndTechnology) {
  const OperatorCase &c = GetParam();
  // Kept as a named object: cops is a string_view and owns no characters, so the text it refers to
  // has to outlive the checks.
  const TakenReply reply(c.reply, "AT+COPS?\r");
  std::string_view cops = "untouched";
  // ASSERT, not EXPECT: the checks below read cops the way the row says, which makes sense only if
  // the search agreed with it.
  ASSERT_EQ(lib3g::operator_text(reply.text(), cops), c.found);
  if (!c.found) {
    EXPECT_EQ(cops, "untouched");
    return;
  }
  EXPECT_EQ(cops.substr(0, 5), "COPS:");
  const lib3g::OperatorAnswer answer = lib3g::parse_operator(cops);
  EXPECT_EQ(answer.format, c.format);
  EXPECT_EQ(answer.format_too_long, c.format_too_long);
  EXPECT_EQ(answer.has_name, c.has_name);
  EXPECT_EQ(answer.name, c.operator_name);
  EXPECT_EQ(answer.name_too_long, c.name_too_long);
  EXPECT_EQ(answer.technology, c.technology);
  EXPECT_EQ(lib3g::selects_no_operator(cops), c.no_operator);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, OperatorParse,
    ::testing::ValuesIn(with_every_report(kOperatorReplies)), CaseName());
INSTANTIATE_TEST_SUITE_P(Edges, OperatorParse,
                         ::testing::ValuesIn(kOperatorEdges), CaseName());

// ---- LC5730 system information

struct SystemInfoCase {
  std::string name;
  std::string reply;
  bool found;
  // Set when a comma follows the third field. The value cannot tell by itself, because a missing
  // field and an empty one both read 0.
  bool has_roaming;
  int roaming;
  bool has_mode;
  int mode;
};
void PrintTo(const SystemInfoCase &c, std::ostream *os) { *os << c.name; }

// When the line ends after 2,3,1,3 the third field has a comma behind it and counts as roaming 1.
// The fourth has none, so has_mode is false and mode is 0 instead of 3.
const std::vector<SystemInfoCase> kSystemInfoReplies = {
    {"LC5730 roaming on GSM", "\r\n^SYSINFO:2,3,1,3,1\r\n\r\nOK\r\n", true,
     true, 1, true, 3},
    {"LC5730 at home on TD-SCDMA", "\r\n^SYSINFO:2,3,0,5,1,,4\r\n\r\nOK\r\n",
     true, true, 0, true, 5},
    {"LC5730 roaming on TD-SCDMA",
     "\r\n^SYSINFO:2,3,1,4,1\r\n\r\n^RSSI:19\r\n\r\nOK\r\n", true, true, 1,
     true, 4},
    // A field counts only with a comma after it.
    {"cut after the mode", "\r\n^SYSINFO:2,3,1,3\r\n\r\nOK\r\n", true, true, 1,
     false, 0},
    {"cut after the domain", "\r\n^SYSINFO:2,3\r\n\r\nOK\r\n", true, false, 0,
     false, 0},
    {"ERROR", "\r\nERROR\r\n", false, false, 0, false, 0},
};

// A field with a comma after it counts even if it holds no number: an empty one and the letter x
// both give 0 with the flag set. A leading blank is skipped.
const std::vector<SystemInfoCase> kSystemInfoEdges = {
    {"empty roaming field", "\r\n^SYSINFO:2,3,,4,1\r\n", true, true, 0, true,
     4},
    {"blank before the roaming", "\r\n^SYSINFO:2,3, 1,3,1\r\n", true, true, 1,
     true, 3},
    {"letters in the mode", "\r\n^SYSINFO:2,3,1,x,1\r\n", true, true, 1, true,
     0},
    {"silent", "", false, false, 0, false, 0},
};

class SystemInfoParse : public ::testing::TestWithParam<SystemInfoCase> {};

TEST_P(SystemInfoParse, RoamingAndSystemMode) {
  const SystemInfoCase &c = GetParam();
  const TakenReply reply(c.reply, "AT^SYSINFO\r");
  lib3g::SystemInfo info;
  // No found row expects -77, so the test sees whether the parser wrote. Without ^SYSINFO both
  // values stay as they are; with it, a missing field becomes 0.
  info.roaming = -77;
  info.mode = -77;
  ASSERT_EQ(lib3g::parse_system_info(reply.text(), info), c.found);
  if (!c.found) {
    EXPECT_FALSE(info.has_roaming);
    EXPECT_EQ(info.roaming, -77);
    EXPECT_EQ(info.mode, -77);
    return;
  }
  EXPECT_EQ(info.has_roaming, c.has_roaming);
  EXPECT_EQ(info.roaming, c.roaming);
  EXPECT_EQ(info.has_mode, c.has_mode);
  EXPECT_EQ(info.mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SystemInfoParse,
    ::testing::ValuesIn(with_every_report(kSystemInfoReplies)), CaseName());
INSTANTIATE_TEST_SUITE_P(Edges, SystemInfoParse,
                         ::testing::ValuesIn(kSystemInfoEdges), CaseName());

}  // namespace
