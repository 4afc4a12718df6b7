#include "core/reply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct Case {
  const char *device;
  const char *command;
  std::string raw;
  std::string parsed;
};

std::string take(const std::string &raw, const char *command) {
  char reply[LIB3G_REPLY_SIZE] = {};
  std::memcpy(reply, raw.data(), raw.size());
  return std::string(lib3g::take_reply(reply, command));
}

TEST(TakeReply, DropsUnsolicitedReportsAroundTheAnswer) {
  const std::string csq = "\r\n+CSQ: 17,99\r\n\r\nOK\r\n";
  const std::string cimi = "AT+CIMI\r\r\n262011234567890\r\n\r\nOK\r\n";
  const Case cases[] = {
      {"Huawei E1550, report before", "AT+CSQ\r",
       "\r\n^RSSI:19\r\n" + csq, csq},
      {"Huawei E1550, report after", "AT+CSQ\r",
       csq + "\r\n^BOOT:20952457,0,0,0,72\r\n", csq},
      {"Huawei E303, boot report alone", "AT+CSQ\r",
       "\r\n^BOOT:20952457,0,0,0,72\r\n", ""},
      {"Huawei E160, inside the echo", "AT+CIMI\r",
       "AT+CIMI\r\r\n^RSSI:19\r\n\r\n262011234567890\r\n\r\nOK\r\n", cimi},
      {"Huawei E160, two reports", "AT+CSQ\r",
       "\r\n^MODE:5,4\r\n\r\n^DSFLOWRPT:0000,0,0,0,0,0,0\r\n" + csq, csq},
      {"ZTE MF627, report not framed", "AT+CSQ\r",
       "\r\n+CSQ: 17,99\r\n^SRVST:2\r\n\r\nOK\r\n", csq},
      {"Huawei, asked for the report itself", "AT^HCSQ?\r",
       "\r\n^HCSQ: \"WCDMA\",30,30,58\r\n\r\nOK\r\n",
       "\r\n^HCSQ: \"WCDMA\",30,30,58\r\n\r\nOK\r\n"},
      {"Sierra, nothing to drop", "AT+CGMM\r", "\r\nMC8775\r\n\r\nOK\r\n",
       "\r\nMC8775\r\n\r\nOK\r\n"},
      {"not at a line start", "AT+CSQ\r", "\r\n+CSQ: 17,99 ^RSSI:3\r\n",
       "\r\n+CSQ: 17,99 ^RSSI:3\r\n"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(take(c.raw, c.command), c.parsed) << c.device;
}

TEST(TakeReply, UnterminatedFullBufferStaysInBounds) {
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 'x', sizeof reply);
  std::memcpy(reply, "\r\n^RSSI:5\r\n", 11);
  const std::string_view parsed = lib3g::take_reply(reply, "AT+CSQ\r");
  EXPECT_EQ(parsed.size(), sizeof reply - 11);
  EXPECT_EQ(parsed.find_first_not_of('x'), std::string_view::npos);
}

}  // namespace
