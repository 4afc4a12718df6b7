/*
 * Feeds modem replies with unsolicited reports mixed in to take_reply and compares what is left
 * with the bare answer. Each table row goes through take, which builds a fresh buffer per call.
 * The last test bypasses that helper because it needs a buffer with no terminator in it.
 */
#include "core/reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "case_names.h"

namespace {

struct Case {
  const char *name;
  const char *command;
  std::string raw;
  std::string parsed;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// raw must be shorter than LIB3G_REPLY_SIZE, as memcpy checks nothing; the zeroed rest then ends
// the text. Returning a string copies the result, since a view into the local buffer would dangle.
std::string take(const std::string &raw, const char *command) {
  char reply[LIB3G_REPLY_SIZE] = {};
  std::memcpy(reply, raw.data(), raw.size());
  return std::string(lib3g::take_reply(reply, command));
}

class TakeReplyTest : public ::testing::TestWithParam<Case> {};

TEST_P(TakeReplyTest, DropsUnsolicitedReportsAroundTheAnswer) {
  const Case &c = GetParam();
  EXPECT_EQ(take(c.raw, c.command), c.parsed);
}

const std::string kCsq = "\r\n+CSQ: 17,99\r\n\r\nOK\r\n";
const std::string kCimi = "AT+CIMI\r\r\n262011234567890\r\n\r\nOK\r\n";

// A report without a frame loses just its own line: ^SRVST:2 and one line end, 10 bytes. A report
// stays if the command asked for it or if it starts mid-line.
INSTANTIATE_TEST_SUITE_P(
    Replies, TakeReplyTest,
    ::testing::Values(
        Case{"Huawei E1550, report before", "AT+CSQ\r",
             "\r\n^RSSI:19\r\n" + kCsq, kCsq},
        Case{"Huawei E1550, report after", "AT+CSQ\r",
             kCsq + "\r\n^BOOT:20952457,0,0,0,72\r\n", kCsq},
        Case{"Huawei E303, boot report alone", "AT+CSQ\r",
             "\r\n^BOOT:20952457,0,0,0,72\r\n", ""},
        Case{"Huawei E160, inside the echo", "AT+CIMI\r",
             "AT+CIMI\r\r\n^RSSI:19\r\n\r\n262011234567890\r\n\r\nOK\r\n",
             kCimi},
        Case{"Huawei E160, two reports", "AT+CSQ\r",
             "\r\n^MODE:5,4\r\n\r\n^DSFLOWRPT:0000,0,0,0,0,0,0\r\n" + kCsq,
             kCsq},
        Case{"ZTE MF627, report not framed", "AT+CSQ\r",
             "\r\n+CSQ: 17,99\r\n^SRVST:2\r\n\r\nOK\r\n", kCsq},
        Case{"Huawei, asked for the report itself", "AT^HCSQ?\r",
             "\r\n^HCSQ: \"WCDMA\",30,30,58\r\n\r\nOK\r\n",
             "\r\n^HCSQ: \"WCDMA\",30,30,58\r\n\r\nOK\r\n"},
        Case{"Sierra, nothing to drop", "AT+CGMM\r", "\r\nMC8775\r\n\r\nOK\r\n",
             "\r\nMC8775\r\n\r\nOK\r\n"},
        Case{"not at a line start", "AT+CSQ\r", "\r\n+CSQ: 17,99 ^RSSI:3\r\n",
             "\r\n+CSQ: 17,99 ^RSSI:3\r\n"}),
    l3gtest::CaseName());

TEST(TakeReply, UnterminatedFullBufferStaysInBounds) {
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 'x', sizeof reply);
  // Copies 11 characters without the literal's NUL, so the buffer holds no zero byte.
  std::memcpy(reply, "\r\n^RSSI:5\r\n", 11);
  const std::string_view parsed = lib3g::take_reply(reply, "AT+CSQ\r");
  EXPECT_EQ(parsed.size(), sizeof reply - 11);
  EXPECT_EQ(parsed.find_first_not_of('x'), std::string_view::npos);
}

}  // namespace
