// The IMSI query's reply parsers, straight from captured replies: the
// identity answer with and without the echo of the command, and the
// Growell cards' operator answer.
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
using lib3g::ImsiAnswer;

// ---- Identity answer

struct ImsiCase {
  std::string name;
  std::string reply;
  // kImsi does not promise digits: a plain "OK" without the echo expects kImsi together with an
  // empty identity.
  ImsiAnswer answer;
  std::string imsi;  // "untouched" unless kImsi
};
// GoogleTest finds this overload by argument-dependent lookup, so a failing case shows its name
// instead of a dump of the struct's bytes.
void PrintTo(const ImsiCase &c, std::ostream *os) { *os << c.name; }

// Longer than the 31 characters the cases expect to be kept, so the result must stop after
// "...123456". It has to be defined above kImsiReplies, whose initializer reads it.
const std::string kDigits40 = "2620112345678901234567890123456789012345";

// The echo changes what an answer without digits means: without it the result is kImsi and an
// empty identity, with it an empty line gives kNothing. After the echo the line must also be
// ended, or its digits are not taken.
const std::vector<ImsiCase> kImsiReplies = {
    {"Huawei E1550", "\r\n262011234567890\r\n\r\nOK\r\n", ImsiAnswer::kImsi,
     "262011234567890"},
    {"Sierra MC8775 echo on", "AT+CIMI\r\r\n310260123456789\r\n\r\nOK\r\n",
     ImsiAnswer::kImsi, "310260123456789"},
    {"Huawei E160 echo on", "AT+CIMI\r\r\n262011234567890\r\n\r\nOK\r\n",
     ImsiAnswer::kImsi, "262011234567890"},
    {"40 digits", "\r\n" + kDigits40 + "\r\n\r\nOK\r\n", ImsiAnswer::kImsi,
     kDigits40.substr(0, 31)},
    {"echo 40 digits", "AT+CIMI\r\r\n" + kDigits40 + "\r\n\r\nOK\r\n",
     ImsiAnswer::kImsi, kDigits40.substr(0, 31)},
    {"no digits", "\r\nOK\r\n", ImsiAnswer::kImsi, ""},
    {"echo empty line", "AT+CIMI\r\r\n\r\nOK\r\n", ImsiAnswer::kNothing,
     "untouched"},
    {"echo no line end", "AT+CIMI\r\r\n262011234567890", ImsiAnswer::kNothing,
     "untouched"},
    {"echo line of 95", "AT+CIMI\r\r\n" + std::string(95, '1') + "\r\n",
     ImsiAnswer::kNothing, "untouched"},
};

// These pin the limits from both sides: after the echo a line of 89 digits is still accepted and
// cut to 31, while one of 90 gives kNothing. In "echo too short" just "1", "2" and "\r" remain
// from the first digit on, and in "echo no digit" the closing "1" is the first digit found, with
// nothing behind it; both are refused.
const std::vector<ImsiCase> kImsiEdges = {
    {"ZTE MF627 echo line feeds only", "AT+CIMI\r\n\n510101234567890\n\nOK\n",
     ImsiAnswer::kImsi, "510101234567890"},
    // Without the echo the digits must start within the first 60
    // characters.
    {"60 non-digits", std::string(60, '.') + "262011234567890\r\nOK\r\n",
     ImsiAnswer::kImsi, "262011234567890"},
    {"61 non-digits", std::string(61, '.') + "262011234567890\r\nOK\r\n",
     ImsiAnswer::kImsi, ""},
    {"echo line of 89", "AT+CIMI\r\r\n" + std::string(89, '1') + "\r\n",
     ImsiAnswer::kImsi, std::string(31, '1')},
    {"echo line of 90", "AT+CIMI\r\r\n" + std::string(90, '1') + "\r\n",
     ImsiAnswer::kNothing, "untouched"},
    // Fewer than five characters from the first digit on.
    {"echo too short", "AT+CIMI\r\r\n12\r", ImsiAnswer::kRefused, "untouched"},
    {"echo no digit", "AT+CIMI\r\r\nabc\r\n\r\nOK\r\n1", ImsiAnswer::kRefused,
     "untouched"},
    // The first digit after the echo is taken, wherever it stands.
    {"echo letters before digits", "AT+CIMI\r\r\nab26201123\r\n\r\nOK\r\n",
     ImsiAnswer::kImsi, "26201123"},
    {"Huawei signal report alone", "\r\n^RSSI:19\r\n", ImsiAnswer::kImsi, ""},
    {"silent", "", ImsiAnswer::kImsi, ""},
};

// Holds no state; it lets the ordinary and the edge cases share one test body.
class ImsiParse : public ::testing::TestWithParam<ImsiCase> {};

TEST_P(ImsiParse, DigitsOfTheAnswer) {
  const ImsiCase &c = GetParam();
  // Kept in a named variable because the view filled below owns no characters, so what it refers
  // to must last until the final comparison.
  const TakenReply reply(c.reply, "AT+CIMI\r");
  // A marker no reply contains, which tells an output left alone from one set to empty.
  std::string_view imsi = "untouched";
  EXPECT_EQ(lib3g::parse_imsi(reply.text(), imsi), c.answer);
  EXPECT_EQ(imsi, c.imsi);
}

// These cases go through with_every_report first, while the edge cases below run exactly as
// written.
INSTANTIATE_TEST_SUITE_P(Replies, ImsiParse,
                         ::testing::ValuesIn(with_every_report(kImsiReplies)),
                         CaseName());
INSTANTIATE_TEST_SUITE_P(Edges, ImsiParse, ::testing::ValuesIn(kImsiEdges),
                         CaseName());

// ---- Growell operator answer

struct GrowellCase {
  std::string name;
  std::string reply;
  // False is expected both when the name is missing, even if "OK" is there, and when the name has
  // neither a line end nor an "OK".
  bool found;
  std::string operator_name;  // "untouched" when nothing is found
};
void PrintTo(const GrowellCase &c, std::ostream *os) { *os << c.name; }

// Spaces and hyphens belong to the name, as in "INDOSAT M3" and "mobile-8". As with the identity,
// 31 characters are kept, so 40 times "x" comes back as 31.
const std::vector<GrowellCase> kGrowellReplies = {
    {"Growell INDOSAT M3", "\r\n*GW*UIM:HSPN::INDOSAT M3\r\n\r\nOK\r\n", true,
     "INDOSAT M3"},
    {"Growell esia", "\r\n*GW*UIM:HSPN::esia\r\n\r\nOK\r\n", true, "esia"},
    {"Growell mobile-8", "\r\n*GW*UIM:HSPN::mobile-8\r\n\r\nOK\r\n", true,
     "mobile-8"},
    {"name of 40",
     "\r\n*GW*UIM:HSPN::" + std::string(40, 'x') + "\r\n\r\nOK\r\n", true,
     std::string(31, 'x')},
    {"ERROR", "\r\nERROR\r\n", false, "untouched"},
    {"OK without name", "\r\nOK\r\n", false, "untouched"},
};

// In "OK before the name" no "\r" follows the name, so the "\n" ends it. In "carriage return after
// OK" the first "\r" comes after "OK", so the "\n" and the "OK" become part of the expected name.
const std::vector<GrowellCase> kGrowellEdges = {
    {"Growell TELKOMFlexi line feeds only",
     "\r\n*GW*UIM:HSPN::TELKOMFlexi\n\nOK\n", true, "TELKOMFlexi"},
    {"no line end no OK", "\r\n*GW*UIM:HSPN::INDOSAT", false, "untouched"},
    // "OK" counts wherever it stands.
    {"OK before the name", "\r\nOK\r\n*GW*UIM:HSPN::esia\n", true, "esia"},
    // The name ends at the first "\r" after it, however far; at the first
    // "\n" only when no "\r" follows.
    {"carriage return after OK", "\r\n*GW*UIM:HSPN::esia\nOK\r\n", true,
     "esia\nOK"},
    {"silent", "", false, "untouched"},
};

class GrowellOperatorParse : public ::testing::TestWithParam<GrowellCase> {};

TEST_P(GrowellOperatorParse, NameAfterTheTag) {
  const GrowellCase &c = GetParam();
  // The command is given with its closing "\r", as in the identity test, though these replies hold
  // no echo of it.
  const TakenReply reply(c.reply, "AT*GW*UIM:HSPN?\r");
  std::string_view name = "untouched";
  EXPECT_EQ(lib3g::parse_growell_operator(reply.view(), name), c.found);
  // Compared after a failed parse too, so a parser that returns false but still writes to the name
  // fails here.
  EXPECT_EQ(name, c.operator_name);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, GrowellOperatorParse,
    ::testing::ValuesIn(with_every_report(kGrowellReplies)), CaseName());
INSTANTIATE_TEST_SUITE_P(Edges, GrowellOperatorParse,
                         ::testing::ValuesIn(kGrowellEdges), CaseName());

}  // namespace
