// 3gctl at and send_ATcmd: the reply's lines, its final result code and
// the reports after it, from replies real modems sent.
#include "lib_3g_tooling.h"

#include <gtest/gtest.h>

#include "case_names.h"

#include <string>
#include <vector>

namespace {

using lib3g::tooling::AtReply;
using lib3g::tooling::split_at_reply;

struct ReplyCase {
  const char *name;
  const char *reply;
  std::vector<std::string> lines;
  const char *final_code;
  bool error;
  std::vector<std::string> after = {};  // after the final result code
};

// GoogleTest finds this overload through the argument's namespace and prints the case name on a
// failure instead of the raw bytes of the struct.
void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.name; }

class AtReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(AtReplyTest, LinesAndFinalCode) {
  const ReplyCase &c = GetParam();
  const AtReply r = split_at_reply(c.reply);
  std::vector<std::string> lines;
  for (size_t i = 0; i < r.count; ++i) lines.emplace_back(r.lines[i]);
  EXPECT_EQ(lines, c.lines);
  std::vector<std::string> after;
  for (size_t i = 0; i < r.after_count; ++i) after.emplace_back(r.after[i]);
  EXPECT_EQ(after, c.after);
  EXPECT_EQ(std::string(r.final_code), c.final_code);
  EXPECT_EQ(r.error, c.error);
  EXPECT_FALSE(r.cut);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AtReplyTest,
    ::testing::Values(
        ReplyCase{"HuaweiE1550Csq",
                  "\r\n+CSQ: 25,99\r\n\r\nOK\r\n",
                  {"+CSQ: 25,99"},
                  "OK",
                  false},
        ReplyCase{"E1550Ati",
                  "\r\nManufacturer: huawei\r\nModel: E1550\r\nRevision: "
                  "11.608.12.00.00\r\n\r\nOK\r\n",
                  {"Manufacturer: huawei", "Model: E1550",
                   "Revision: 11.608.12.00.00"},
                  "OK",
                  false},
        ReplyCase{"EchoedCommand",
                  "AT+CSQ\r\r\n+CSQ: 17,99\r\n\r\nOK\r\n",
                  {"AT+CSQ", "+CSQ: 17,99"},
                  "OK",
                  false},
        ReplyCase{"PlainError", "\r\nERROR\r\n", {}, "ERROR", true},
        ReplyCase{"CmeError",
                  "\r\n+CME ERROR: SIM not inserted\r\n",
                  {},
                  "+CME ERROR: SIM not inserted",
                  true},
        ReplyCase{
            "CmsError", "\r\n+CMS ERROR: 500\r\n", {}, "+CMS ERROR: 500", true},
        ReplyCase{"HuaweiUnsupported",
                  "\r\nCOMMAND NOT SUPPORT\r\n",
                  {},
                  "COMMAND NOT SUPPORT",
                  true},
        // A Huawei stick slips its unsolicited reports around the answer.
        // Only what came before the final code is the answer.
        ReplyCase{"UnsolicitedAfterError",
                  "ATXYZ\r\r\n^RSSI:17\r\n\r\nERROR\r\n\r\n^BOOT:12345678,0,0,"
                  "0,6\r\n",
                  {"ATXYZ", "^RSSI:17"},
                  "ERROR",
                  true,
                  {"^BOOT:12345678,0,0,0,6"}},
        ReplyCase{"E1550CsqThenBoot",
                  "AT+CSQ\r\r\n+CSQ: 17,99\r\n\r\nOK\r\n\r\n"
                  "^BOOT:12345678,0,0,0,6\r\n^RSSI:17\r\n",
                  {"AT+CSQ", "+CSQ: 17,99"},
                  "OK",
                  false,
                  {"^BOOT:12345678,0,0,0,6", "^RSSI:17"}},
        ReplyCase{
            "NoFinalCode", "\r\n+CSQ: 25,99\r\n", {"+CSQ: 25,99"}, "", false},
        ReplyCase{
            "NoCrlfAtEnd", "\r\n+CFUN: 1\r\n\r\nOK", {"+CFUN: 1"}, "OK", false},
        // "OKAY" and "ERRORS" are text, not result codes.
        ReplyCase{"LookAlikes",
                  "\r\nOKAY\r\nERRORS\r\n",
                  {"OKAY", "ERRORS"},
                  "",
                  false},
        ReplyCase{"Empty", "", {}, "", false},
        ReplyCase{"OnlyLineEnds", "\r\n\r\n", {}, "", false}),
    l3gtest::CaseName());

// The one judge of final result codes, the library's and the tools': each
// line as a modem sends it (line end taken off).
struct LineCase {
  const char *line;
  lib3g::tooling::FinalResult result;
  bool refusal;
};

TEST(FinalResultOf, EachCodeAndItsLookAlikes) {
  using lib3g::tooling::FinalResult;
  const LineCase cases[] = {
      {"OK", FinalResult::kOk, false},
      {"ERROR", FinalResult::kError, true},
      {"+CME ERROR: 10", FinalResult::kCmeError, true},
      {"+CME ERROR: SIM not inserted", FinalResult::kCmeError, true},
      {"+CMS ERROR: 500", FinalResult::kCmsError, true},
      {"COMMAND NOT SUPPORT", FinalResult::kCommandNotSupport, true},
      {"CONNECT", FinalResult::kConnect, false},
      {"CONNECT 7200000", FinalResult::kConnect, false},
      {"NO CARRIER", FinalResult::kNoCarrier, false},
      {"BUSY", FinalResult::kBusy, false},
      {"NO ANSWER", FinalResult::kNoAnswer, false},
      {"NO DIALTONE", FinalResult::kNoDialtone, false},
      // Text that only looks like a code.
      {"OKAY", FinalResult::kNone, false},
      {"ERRORS", FinalResult::kNone, false},
      {"+CPIN: ERROR READING", FinalResult::kNone, false},
      {"ok", FinalResult::kNone, false},
      {"NO CARRIER AT ALL", FinalResult::kNone, false},
      {"", FinalResult::kNone, false},
  };
  for (const LineCase &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(lib3g::tooling::final_result_of(c.line), c.result);
    EXPECT_EQ(lib3g::tooling::is_refusal(c.result), c.refusal);
  }
}

TEST(AtReply, ManyLinesAreCutAndSaySo) {
  std::string reply;
  for (int i = 0; i < 70; ++i) reply += "\r\n+CMGL: " + std::to_string(i);
  reply += "\r\n\r\nOK\r\n";
  const AtReply r = split_at_reply(reply);
  EXPECT_EQ(r.count, AtReply::kMaxLines);
  EXPECT_TRUE(r.cut);
  EXPECT_EQ(std::string(r.lines[0]), "+CMGL: 0");
  EXPECT_EQ(std::string(r.final_code), "OK");
}

// The plain output: one line each, as they came, without the CRs and the
// blank lines ("AT+CSQ^M^M" was printed as it came).
TEST(AtReply, PrintedWithoutCarriageReturnsOrBlankLines) {
  char *text = nullptr;
  size_t size = 0;
  std::FILE *out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  lib3g::tooling::print_at_reply(
      out, "AT+CSQ\r\r\n+CSQ: 17,99\r\n\r\nOK\r\n\r\n^BOOT:1,0,0,0,6\r\n");
  std::fclose(out);
  EXPECT_EQ(std::string(text, size),
            "AT+CSQ\n+CSQ: 17,99\nOK\n^BOOT:1,0,0,0,6\n");
  std::free(text);
}

}  // namespace
