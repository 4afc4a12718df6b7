// The reply view, its lines, fields and final result code; the one
// exchange helper; the writer that appends.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/exchange.h"
#include "core/reply.h"
#include "core/text.h"
#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"

namespace {

using lib3g::FinalResult;
using lib3g::ReplyFields;
using lib3g::ReplyView;

struct FinalCase {
  const char *name;
  const char *reply;
  FinalResult result;
  bool error_anywhere;
  bool ok_anywhere;
};

void PrintTo(const FinalCase &c, std::ostream *os) { *os << c.name; }

class FinalResultTest : public ::testing::TestWithParam<FinalCase> {};

TEST_P(FinalResultTest, LastResultLineAndTheWordJudgement) {
  const FinalCase &c = GetParam();
  const ReplyView view(c.reply);
  EXPECT_EQ(view.final_result(), c.result);
  EXPECT_EQ(view.error_anywhere(), c.error_anywhere);
  EXPECT_EQ(view.ok_anywhere(), c.ok_anywhere);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FinalResultTest,
    ::testing::Values(
        // Huawei E1550
        FinalCase{"CsqOk", "\r\n+CSQ: 15,99\r\n\r\nOK\r\n", FinalResult::kOk,
                  false, true},
        FinalCase{"EchoedOk", "AT\r\r\nOK\r\n", FinalResult::kOk, false, true},
        FinalCase{"PlainError", "\r\nERROR\r\n", FinalResult::kError, true,
                  false},
        // ZTE MF627 with "AT+CMEE=1"
        FinalCase{"CmeNumeric", "\r\n+CME ERROR: 10\r\n",
                  FinalResult::kCmeError, true, false},
        FinalCase{"CmeVerbose", "\r\n+CME ERROR: incorrect password\r\n",
                  FinalResult::kCmeError, true, false},
        FinalCase{"CmsError", "\r\n+CMS ERROR: 330\r\n", FinalResult::kCmsError,
                  true, false},
        FinalCase{"ConnectWithRate", "\r\nCONNECT 7200000\r\n",
                  FinalResult::kConnect, false, false},
        FinalCase{"NoCarrier", "\r\nNO CARRIER\r\n", FinalResult::kNoCarrier,
                  false, false},
        // Huawei E1550 to a command it does not know: a final result code
        // that holds neither word.
        FinalCase{"HuaweiUnsupported", "\r\nCOMMAND NOT SUPPORT\r\n",
                  FinalResult::kCommandNotSupport, false, false},
        // The last final result code is the answer's.
        FinalCase{"ConnectThenNoCarrier", "\r\nCONNECT\r\n\r\nNO CARRIER\r\n",
                  FinalResult::kNoCarrier, false, false},
        // Cut off before the final result code.
        FinalCase{"CutShort", "\r\n+CSQ: 15,99\r\n", FinalResult::kNone, false,
                  false},
        FinalCase{"Empty", "", FinalResult::kNone, false, false},
        // An answer that only mentions the word is judged by it, as the
        // firmware always has, but it is no final result code.
        FinalCase{"WordInsideALine", "\r\n+CPIN: ERROR READING\r\n",
                  FinalResult::kNone, true, false}),
    l3gtest::CaseName());

// The echo ends in "\r\r\n" and a blank line stands before "OK"; neither yields an empty entry, so
// three lines come back from this text.
TEST(ReplyLines, SkipsEmptyLinesAndLineEnds) {
  const ReplyView view("AT+CSQ\r\r\n+CSQ: 15,99\r\n\r\nOK\r\n");
  lib3g::ReplyLines lines = view.lines();
  std::vector<std::string> seen;
  std::string_view line;
  while (lines.next(line)) seen.emplace_back(line);
  EXPECT_EQ(seen, (std::vector<std::string>{"AT+CSQ", "+CSQ: 15,99", "OK"}));
}

// The rest starts right behind the tag, so the blank before "0,1" is kept, and it ends before the
// "\r". A tag that is absent gives false.
TEST(ReplyView, LineAfterStopsAtTheLineEnd) {
  const ReplyView view("\r\n+CREG: 0,1\r\n\r\nOK\r\n");
  std::string_view rest;
  ASSERT_TRUE(view.line_after("+CREG:", rest));
  EXPECT_EQ(rest, " 0,1");
  EXPECT_FALSE(view.line_after("+CGREG:", rest));
}

// A ReplyFields object is a cursor: each successful call moves past one field, so the order of the
// calls must follow the order of the fields.
TEST(ReplyFields, NumbersAndQuotedOrBareStrings) {
  // "+COPS: 0,0,\"Vodafone\",2" after its tag (Huawei E1550).
  ReplyFields cops(" 0,0,\"vodafone ES\",2");
  // Starting at -1 makes the expected zeros meaningful, since an untouched variable would fail the
  // comparison.
  int mode = -1, format = -1, act = -1;
  std::string_view name;
  ASSERT_TRUE(cops.next_number(mode));
  ASSERT_TRUE(cops.next_number(format));
  ASSERT_TRUE(cops.next_string(name));
  ASSERT_TRUE(cops.next_number(act));
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(format, 0);
  // The quotes are stripped and the blank inside the name is kept.
  EXPECT_EQ(name, "vodafone ES");
  EXPECT_EQ(act, 2);
  EXPECT_FALSE(cops.next_number(act));

  // "^SYSINFO:2,3,0,5,1,,4" (Huawei): an empty field is skipped.
  ReplyFields sysinfo("2,3,0,5,1,,4");
  int figure = 0;
  // Reads 2, 3, 0, 5 and 1, which leaves the cursor at the empty sixth field.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(sysinfo.next_number(figure));
  // A failed number read leaves the cursor where it was. The string read that follows can
  // therefore take the empty field, and the next number is 4; had the failure consumed the field,
  // the string would have been "4".
  EXPECT_FALSE(sysinfo.next_number(figure));
  std::string_view bare;
  ASSERT_TRUE(sysinfo.next_string(bare));
  EXPECT_EQ(bare, "");
  ASSERT_TRUE(sysinfo.next_number(figure));
  EXPECT_EQ(figure, 4);
  EXPECT_FALSE(sysinfo.next_string(bare));

  // An open quote that never closes is no string.
  ReplyFields open_quote(" \"Vodafo");
  EXPECT_FALSE(open_quote.next_string(name));
}

// Of the 8 bytes one is kept for the terminator, so after "ab" there is room for "cdefg". A plain
// BoundedWriter on the same buffer starts at its beginning and replaces the text.
TEST(BoundedWriter, AppendingToGoesOnAfterTheTextThere) {
  char buf[8] = "ab";
  lib3g::BoundedWriter::appending_to(buf, sizeof buf).append("cdefghij");
  EXPECT_STREQ(buf, "abcdefg");
  lib3g::BoundedWriter(buf, sizeof buf).append("x");
  EXPECT_STREQ(buf, "x");
}

class AskTest : public l3gtest::LibTest {};

TEST_F(AskTest, FailedSilentAnsweredAndTheReplyWithoutReports) {
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 'G', sizeof reply);
  fakes_->modem.on("AT+CSQ\r", "\r\n^RSSI:19\r\n\r\n+CSQ: 15,99\r\n\r\nOK\r\n");
  const lib3g::Answer answered =
      lib3g::ask("/dev/modem2", "AT+CSQ\r", reply, {1, 0});
  EXPECT_TRUE(answered.answered());
  EXPECT_GT(answered.count, 0);
  EXPECT_EQ(answered.reply.text(), "\r\n+CSQ: 15,99\r\n\r\nOK\r\n");
  EXPECT_EQ(answered.final_result, FinalResult::kOk);
  ASSERT_EQ(fakes_->modem.exchanges().size(), 1u);
  EXPECT_EQ(fakes_->modem.commands()[0], "/dev/modem2 AT+CSQ\\r");
  EXPECT_EQ(fakes_->modem.exchanges()[0].wait_seconds, 1);

  // An unmatched command meets silence.
  const lib3g::Answer silent =
      lib3g::ask("/dev/modem2", "AT+CFUN?\r", reply, {0, 300000});
  EXPECT_TRUE(silent.silent());
  EXPECT_TRUE(silent.reply.empty());
  EXPECT_EQ(silent.final_result, FinalResult::kNone);
  EXPECT_EQ(fakes_->modem.exchanges()[1].wait_microseconds, 300000);

  fakes_->modem.on("AT+CGMM\r", l3gtest::FakeModem::kFail);
  const lib3g::Answer failed =
      lib3g::ask("/dev/modem", "AT+CGMM\r", reply, {1, 0});
  EXPECT_TRUE(failed.failed());
  EXPECT_EQ(failed.count, -1);

  // The report after the refusal is gone before the answer is judged.
  fakes_->modem.on("AT+CPIN?\r",
                   "\r\n+CME ERROR: 10\r\n\r\n^BOOT:12345678,0,0,0,6\r\n");
  const lib3g::Answer refused =
      lib3g::ask("/dev/modem", "AT+CPIN?\r", reply, {1, 0});
  EXPECT_EQ(refused.final_result, FinalResult::kCmeError);
}

}  // namespace
