// The bring-up's reply parsers, read straight from captured replies.
#include "bringup/parse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>

#include "case_names.h"
#include "core/reply.h"
#include "fakes.h"
#include "lib_3g.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::with_reports;

// Takes a captured reply for parsing as the open does after its exchange.
struct Taken {
  char buffer[LIB3G_REPLY_SIZE] = {};
  std::string_view text;
  Taken(const std::string &reply, const char *command) {
    std::memcpy(buffer, reply.data(),
                std::min(reply.size(), sizeof buffer - 1));
    text = lib3g::take_reply(buffer, command);
  }
};

struct PinEntryCase {
  const char *name;     // the device, and what it said
  const char *command;  // the entry that was answered
  const char *reply;
  bool chv1_accepted;
  bool rejected;
};

void PrintTo(const PinEntryCase &c, std::ostream *os) { *os << c.name; }

const PinEntryCase kPinEntryCases[] = {
    {"SkyLink CHV1 stick, PIN taken", "AT$$CHV1=1234\r",
     "$$CHV1: 1\r\n\r\nOK\r\n", true, false},
    {"SkyLink CHV1 stick, PIN taken, no OK", "AT$$CHV1=1234\r", "$$CHV1: 1",
     true, false},
    // Only an answer that starts with the record counts: an echo in front
    // of it, or the usual line end, hides it.
    {"SkyLink CHV1 stick, echoed", "AT$$CHV1=1234\r",
     "AT$$CHV1=1234\r\r\n$$CHV1: 1\r\n\r\nOK\r\n", false, false},
    {"SkyLink CHV1 stick, framed", "AT$$CHV1=1234\r",
     "\r\n$$CHV1: 1\r\n\r\nOK\r\n", false, false},
    {"SkyLink CHV1 stick, PIN refused", "AT$$CHV1=1234\r",
     "$$CHV1: 0\r\n\r\nOK\r\n", false, false},
    {"Huawei E1550 PIN taken", "AT+CPIN=\"1234\"\r", "\r\nOK\r\n", false,
     false},
    {"Huawei E1550 wrong PIN, verbose", "AT+CPIN=\"1234\"\r",
     "\r\n+CME ERROR: incorrect password\r\n", false, true},
    {"ZTE MF627 wrong PIN, numeric", "AT+CPIN=\"1234\"\r",
     "\r\n+CME ERROR: 16\r\n", false, true},
    {"Huawei E160 wrong PIN, echoed", "AT+CPIN=\"1234\"\r",
     "AT+CPIN=\"1234\"\r\r\n+CME ERROR: incorrect password\r\n", false, true},
    {"Sierra SIM busy", "AT+CPIN=\"1234\"\r", "\r\n+CME ERROR: SIM busy\r\n",
     false, false},
    {"plain ERROR", "AT+CPIN=\"1234\"\r", "\r\nERROR\r\n", false, false},
    {"AirPlus MCD-650 SKT entry taken", "AT*SKT*PIN=1234\r", "\r\nOK\r\n",
     false, false},
    {"silent modem", "AT+CPIN=\"1234\"\r", "", false, false},
};

class PinEntryParseTest : public ::testing::TestWithParam<PinEntryCase> {};

TEST_P(PinEntryParseTest, JudgesTheAnswer) {
  const PinEntryCase &c = GetParam();
  for (const auto &variant : with_reports(c.reply)) {
    SCOPED_TRACE(variant.label + ": " + l3gtest::show(variant.reply));
    const Taken taken(variant.reply, c.command);
    const lib3g::PinEntryAnswer answer = lib3g::judge_pin_entry(taken.text);
    EXPECT_EQ(answer.chv1_accepted, c.chv1_accepted);
    EXPECT_EQ(answer.rejected, c.rejected);
  }
}

INSTANTIATE_TEST_SUITE_P(Devices, PinEntryParseTest,
                         ::testing::ValuesIn(kPinEntryCases),
                         l3gtest::CaseName());

}  // namespace
