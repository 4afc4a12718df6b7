// The signal query's reply parsers, straight from captured replies: the
// signal-quality answer (tagged, untagged, the IPWireless card's four
// figures), the Sony Ericsson indicator answer and the radio state.
#include <gtest/gtest.h>

#include <optional>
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

// Put into the output before a parse. Rows that find nothing name it as their expected figure, so
// one comparison covers both a right figure and an output left alone.
constexpr int kUntouched = -77;

// ---- Signal quality

struct QualityCase {
  std::string name;
  std::string reply;
  // The parser's return value: whether the reply holds a figure, not whether the figure makes
  // sense.
  bool found;
  int raw;  // kUntouched when nothing is found
};
void PrintTo(const QualityCase &c, std::ostream *os) { *os << c.name; }

// Figures come out as the modem sent them: 99, 120 and even -3 are found and passed on
// unconverted. Sorting out what they mean is left to the query that calls the parser.
const std::vector<QualityCase> kQualityReplies = {
    {"Huawei E1550", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n", true, 15},
    {"Sierra MC8775 echo on", "AT+CSQ\r\r\n+CSQ: 12,99\r\n\r\nOK\r\n", true,
     12},
    {"Huawei E160 echo on", "AT+CSQ\r\r\n+CSQ: 15,99\r\n\r\nOK\r\n", true, 15},
    {"untagged", "\r\n21,99\r\n\r\nOK\r\n", true, 21},
    {"IPWireless", "\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n", true, 57},
    {"not measured", "\r\n+CSQ: 99,99\r\n\r\nOK\r\n", true, 99},
    {"TD-SCDMA 100 plus percent", "\r\n+CSQ: 120,99\r\n\r\nOK\r\n", true, 120},
    {"negative", "\r\n+CSQ: -3,99\r\n\r\nOK\r\n", true, -3},
    {"tag without figure", "\r\n+CSQ: ,99\r\n\r\nOK\r\n", false, kUntouched},
    {"OK alone", "\r\nOK\r\n", false, kUntouched},
    {"ERROR", "\r\nERROR\r\n", false, kUntouched},
};

// Replies whose offsets matter, as they stand.
const std::vector<QualityCase> kQualityEdges = {
    // The comma is the second character: no two characters before it.
    {"untagged at the start", "5,99\r\n\r\nOK\r\n", false, kUntouched},
    // The line end before a one-digit figure is read over as blank.
    {"untagged one digit", "\r\n5,99\r\n\r\nOK\r\n", true, 5},
    {"untagged letters", "\r\nab,99\r\n\r\nOK\r\n", false, kUntouched},
    {"untagged three digits", "\r\n123,99\r\n\r\nOK\r\n", true, 23},
    {"tag without the plus", "\r\nCSQ: 17,99\r\n\r\nOK\r\n", true, 17},
    {"Huawei E303 boot report alone", "\r\n^BOOT:20952457,0,0,0,72\r\n", false,
     kUntouched},
    {"empty", "", false, kUntouched},
};

// One body for two tables: captured replies, each with reports mixed in, and edge replies taken
// alone.
class SignalQualityParse : public ::testing::TestWithParam<QualityCase> {};

// An answer without a tag is read from the two characters before the first comma: "21,99" gives
// 21, and "123,99" gives 23 because the 1 lies outside those two.
TEST_P(SignalQualityParse, RawFigure) {
  const QualityCase &c = GetParam();
  const TakenReply reply(c.reply, "AT+CSQ\r");
  int raw = kUntouched;
  EXPECT_EQ(lib3g::parse_signal_quality(reply.text(), raw), c.found);
  EXPECT_EQ(raw, c.raw);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SignalQualityParse,
    ::testing::ValuesIn(with_every_report(kQualityReplies)), CaseName());
// These go in without reports, because text added in front would move the first comma or give a
// figure at the very start something to stand behind.
INSTANTIATE_TEST_SUITE_P(Edges, SignalQualityParse,
                         ::testing::ValuesIn(kQualityEdges), CaseName());

// ---- IPWireless quality figures

struct IpWirelessCase {
  std::string name;
  std::string reply;
  // True for any answer with the tag, even when the third and fourth figures are missing, so the
  // two flags below must be looked at as well.
  bool found;
  // Says whether third was read. Without it the figure in the row is a filler that is not
  // compared.
  bool has_third;
  int third;
  bool has_fourth;
  int fourth;
};
void PrintTo(const IpWirelessCase &c, std::ostream *os) { *os << c.name; }

// Figures are counted from the left: of "57,99,63,48" the parser hands over 63 and 48 and leaves
// out the first two. A shorter answer clears the flags from the right.
const std::vector<IpWirelessCase> kIpWirelessReplies = {
    {"IPWireless four figures", "\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n", true,
     true, 63, true, 48},
    {"three figures", "\r\n+CSQ: 57,99,63\r\n\r\nOK\r\n", true, true, 63, false,
     0},
    {"two figures", "\r\n+CSQ: 57,99\r\n\r\nOK\r\n", true, false, 0, false, 0},
    {"ERROR", "\r\nERROR\r\n", false, false, 0, false, 0},
};

// Reading stops at the first place that does not fit, and later figures are then lost: "57,,63,48"
// has no second figure, so 63 is not taken although it is there. With five figures, "1,2,3,4,5"
// gives 3 and 4 and the last one is ignored.
const std::vector<IpWirelessCase> kIpWirelessEdges = {
    // A blank after a comma is read over; one before it ends the figures.
    {"blank after a comma", "\r\n+CSQ: 57, 99, 63, 48\r\n", true, true, 63,
     true, 48},
    {"blank before a comma", "\r\n+CSQ: 57 ,99,63,48\r\n", true, false, 0,
     false, 0},
    {"second figure missing", "\r\n+CSQ: 57,,63,48\r\n", true, false, 0, false,
     0},
    {"five figures", "\r\n+CSQ: 1,2,3,4,5\r\n", true, true, 3, true, 4},
    {"empty", "", false, false, 0, false, 0},
};

class IpWirelessQualityParse : public ::testing::TestWithParam<IpWirelessCase> {
};

// Checks the flags first and a figure only where its flag is set, so the test does not fix what a
// found answer leaves in a figure it lacks.
TEST_P(IpWirelessQualityParse, ThirdAndFourthFigures) {
  const IpWirelessCase &c = GetParam();
  const TakenReply reply(c.reply, "AT+CSQ\r");
  lib3g::IpWirelessQuality quality;
  // Needed for the rows with found false, where neither figure may be written.
  quality.third = kUntouched;
  quality.fourth = kUntouched;
  // A wrong result ends the test here, since the checks below would compare figures that belong to
  // the other outcome.
  ASSERT_EQ(lib3g::parse_ipwireless_quality(reply.text(), quality), c.found);
  if (!c.found) {
    EXPECT_EQ(quality.third, kUntouched);
    EXPECT_EQ(quality.fourth, kUntouched);
    return;
  }
  EXPECT_EQ(quality.has_third, c.has_third);
  if (c.has_third) {
    EXPECT_EQ(quality.third, c.third);
  }
  EXPECT_EQ(quality.has_fourth, c.has_fourth);
  if (c.has_fourth) {
    EXPECT_EQ(quality.fourth, c.fourth);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, IpWirelessQualityParse,
    ::testing::ValuesIn(with_every_report(kIpWirelessReplies)), CaseName());
INSTANTIATE_TEST_SUITE_P(Edges, IpWirelessQualityParse,
                         ::testing::ValuesIn(kIpWirelessEdges), CaseName());

// ---- Indicator level

struct IndicatorCase {
  std::string name;
  std::string reply;
  // Needs two figures: "+CIND: 5" alone is not enough, because the level is the second one.
  bool found;
  int level;  // kUntouched when nothing is found
};
void PrintTo(const IndicatorCase &c, std::ostream *os) { *os << c.name; }

// The level is the figure after the first comma, so "5,3,1,0,0,0,1,0" gives 3 and the rest is not
// looked at.
const std::vector<IndicatorCase> kIndicatorReplies = {
    {"Sony Ericsson level 3", "\r\n+CIND: 5,3,1,0,0,0,1,0\r\n\r\nOK\r\n", true,
     3},
    {"Sony Ericsson level 5", "\r\n+CIND: 5,5,1,0,0,0,1,0\r\n\r\nOK\r\n", true,
     5},
    {"Sony Ericsson level 0", "\r\n+CIND: 5,0,0,0,0,0,1,0\r\n\r\nOK\r\n", true,
     0},
    // Out of range: the query, not the parser, refuses it.
    {"level 7", "\r\n+CIND: 5,7,0,0,0,0,1,0\r\n\r\nOK\r\n", true, 7},
    {"one figure", "\r\n+CIND: 5\r\n\r\nOK\r\n", false, kUntouched},
    {"OK alone", "\r\nOK\r\n", false, kUntouched},
    {"ERROR", "\r\nERROR\r\n", false, kUntouched},
};

// A blank may follow the comma but not come before it. The tag needs its plus here, whereas the
// signal quality and radio state parsers also accept replies without it.
const std::vector<IndicatorCase> kIndicatorEdges = {
    {"blank after the comma", "\r\n+CIND: 5, 4\r\n", true, 4},
    {"blank before the comma", "\r\n+CIND: 5 ,4\r\n", false, kUntouched},
    {"negative level", "\r\n+CIND: 5,-1\r\n", true, -1},
    {"tag without the plus", "\r\nCIND: 5,4\r\n", false, kUntouched},
};

class IndicatorLevelParse : public ::testing::TestWithParam<IndicatorCase> {};

// Compares the level in all rows, found or not, since a miss must leave kUntouched behind.
TEST_P(IndicatorLevelParse, SecondFigure) {
  const IndicatorCase &c = GetParam();
  const TakenReply reply(c.reply, "AT+CIND?\r");
  int level = kUntouched;
  EXPECT_EQ(lib3g::parse_indicator_level(reply.text(), level), c.found);
  EXPECT_EQ(level, c.level);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, IndicatorLevelParse,
    ::testing::ValuesIn(with_every_report(kIndicatorReplies)), CaseName());
INSTANTIATE_TEST_SUITE_P(Edges, IndicatorLevelParse,
                         ::testing::ValuesIn(kIndicatorEdges), CaseName());

// What the indicator answer is taken as: the indicators wherever "+CIND:"
// stands, a refusal for ERROR without it.
struct IndicatorKindCase {
  std::string name;
  std::string reply;
  lib3g::IndicatorAnswer kind;
};
void PrintTo(const IndicatorKindCase &c, std::ostream *os) { *os << c.name; }

const std::vector<IndicatorKindCase> kIndicatorKinds = {
    {"Sony Ericsson level 3", "\r\n+CIND: 5,3,1,0,0,0,1,0\r\n\r\nOK\r\n",
     lib3g::IndicatorAnswer::kIndicators},
    {"one figure", "\r\n+CIND: 5\r\n\r\nOK\r\n",
     lib3g::IndicatorAnswer::kIndicators},
    {"indicators then ERROR", "\r\n+CIND: 5,3\r\n\r\nERROR\r\n",
     lib3g::IndicatorAnswer::kIndicators},
    {"ERROR", "\r\nERROR\r\n", lib3g::IndicatorAnswer::kRefused},
    {"CME ERROR", "\r\n+CME ERROR: 10\r\n", lib3g::IndicatorAnswer::kRefused},
    {"OK alone", "\r\nOK\r\n", lib3g::IndicatorAnswer::kNeither},
    {"tag without the plus", "\r\nCIND: 5,4\r\n",
     lib3g::IndicatorAnswer::kNeither},
};

class IndicatorAnswerKind : public ::testing::TestWithParam<IndicatorKindCase> {
};

TEST_P(IndicatorAnswerKind, IndicatorsRefusalOrNeither) {
  const IndicatorKindCase &c = GetParam();
  const TakenReply reply(c.reply, "AT+CIND?\r");
  EXPECT_EQ(lib3g::indicator_answer(reply.view()), c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, IndicatorAnswerKind,
    ::testing::ValuesIn(with_every_report(kIndicatorKinds)), CaseName());

// ---- Whether a signal-quality answer holds the figure

struct HoldsQualityCase {
  std::string name;
  std::string reply;
  bool holds;
};
void PrintTo(const HoldsQualityCase &c, std::ostream *os) { *os << c.name; }

const std::vector<HoldsQualityCase> kHoldsQuality = {
    {"Huawei E1550", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n", true},
    {"untagged", "\r\n21,99\r\n\r\nOK\r\n", true},
    {"OK alone", "\r\nOK\r\n", true},
    {"tagged then ERROR", "\r\n+CSQ: 15,99\r\n\r\nERROR\r\n", true},
    {"ERROR", "\r\nERROR\r\n", false},
    {"CME ERROR", "\r\n+CME ERROR: 30\r\n", false},
};

class SignalQualityHeld : public ::testing::TestWithParam<HoldsQualityCase> {};

TEST_P(SignalQualityHeld, TaggedOrNoError) {
  const HoldsQualityCase &c = GetParam();
  const TakenReply reply(c.reply, "AT+CSQ\r");
  EXPECT_EQ(lib3g::holds_signal_quality(reply.view()), c.holds);
}

INSTANTIATE_TEST_SUITE_P(Replies, SignalQualityHeld,
                         ::testing::ValuesIn(with_every_report(kHoldsQuality)),
                         CaseName());

// ---- The published percentage

struct PercentCase {
  std::string name;
  int raw;
  bool ipwireless;
  bool published;
  int percent;  // when published
};
void PrintTo(const PercentCase &c, std::ostream *os) { *os << c.name; }

const std::vector<PercentCase> kPercentages = {
    {"zero of 31", 0, false, true, 0},
    {"15 of 31", 15, false, true, 48},
    {"30 of 31", 30, false, true, 96},
    {"31 is full", 31, false, true, 100},
    {"100 is full", 100, false, true, 100},
    {"99 not measured", 99, false, true, 0},
    {"TD-SCDMA 101", 101, false, true, 2},
    {"TD-SCDMA 120", 120, false, true, 21},
    {"TD-SCDMA 199", 199, false, true, 100},
    {"200 unknown", 200, false, false, 0},
    {"negative unknown", -3, false, false, 0},
    {"IPWireless 57 in percent", 57, true, true, 57},
    {"IPWireless 99 in percent", 99, true, true, 99},
    {"IPWireless 100 in percent", 100, true, true, 100},
    {"IPWireless TD-SCDMA 150", 150, true, true, 51},
    {"IPWireless 200 unknown", 200, true, false, 0},
    {"IPWireless negative unknown", -1, true, false, 0},
};

class SignalPercentage : public ::testing::TestWithParam<PercentCase> {};

TEST_P(SignalPercentage, OfTheRawFigure) {
  const PercentCase &c = GetParam();
  const std::optional<int> percent =
      lib3g::signal_percentage(c.raw, c.ipwireless);
  ASSERT_EQ(percent.has_value(), c.published);
  if (c.published) {
    EXPECT_EQ(*percent, c.percent);
  }
}

INSTANTIATE_TEST_SUITE_P(Figures, SignalPercentage,
                         ::testing::ValuesIn(kPercentages), CaseName());

// ---- Radio state

struct RadioStateCase {
  std::string name;
  std::string reply;
  // False when no number follows the tag, which keeps "no state" apart from state 0, the result of
  // the row with the echoed command.
  bool found;
  int state;  // kUntouched when nothing is found
};
void PrintTo(const RadioStateCase &c, std::ostream *os) { *os << c.name; }

// Any number is handed on as the state. In the echoed reply the command itself contains +CFUN
// followed by a question mark, and the parser still has to reach the 0 of the answer behind it.
const std::vector<RadioStateCase> kRadioStateReplies = {
    {"Sony Ericsson radio off", "\r\n+CFUN: 4\r\n\r\nOK\r\n", true, 4},
    {"Sony Ericsson radio on", "\r\n+CFUN: 1\r\n\r\nOK\r\n", true, 1},
    {"echo on", "AT+CFUN?\r\r\n+CFUN: 0\r\n\r\nOK\r\n", true, 0},
    {"OK alone", "\r\nOK\r\n", false, kUntouched},
    {"ERROR", "\r\nERROR\r\n", false, kUntouched},
};

// Neither the plus nor the blank after the colon is required: "CFUN:7" gives 7.
const std::vector<RadioStateCase> kRadioStateEdges = {
    {"tag without figure", "\r\n+CFUN: \r\n\r\nOK\r\n", false, kUntouched},
    {"tag without the plus", "\r\nCFUN:7\r\n", true, 7},
    {"silent", "", false, kUntouched},
};

class RadioStateParse : public ::testing::TestWithParam<RadioStateCase> {};

// The parser is the one RadioNumberParseTest calls with reply.view(). Here the view is made from
// the reply's text, so this way in is tested as well.
TEST_P(RadioStateParse, FigureAfterTheTag) {
  const RadioStateCase &c = GetParam();
  const TakenReply reply(c.reply, "AT+CFUN?\r");
  int state = kUntouched;
  EXPECT_EQ(lib3g::parse_cfun(lib3g::ReplyView(reply.text()), state), c.found);
  EXPECT_EQ(state, c.state);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, RadioStateParse,
    ::testing::ValuesIn(with_every_report(kRadioStateReplies)), CaseName());
INSTANTIATE_TEST_SUITE_P(Edges, RadioStateParse,
                         ::testing::ValuesIn(kRadioStateEdges), CaseName());

}  // namespace
