#include <cstdio>
#include <string>
#include <vector>

#include "fakes.h"
#include "lib_3g.h"
#include "status_query_fixture.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::FakeModem;
using l3gtest::with_reports;
using Strings = std::vector<std::string>;

constexpr int kUnset = -77;  // stands in the store when nothing is published

class SignalTest : public l3gtest::StatusQueryTest {
 protected:
  void SetUp() override {
    StatusQueryTest::SetUp();
    attach_modem(0x12d1, 0x1001);
  }
  void ipwireless_card() {
    write_file("/var/config/card_id", "2f2 100\n");
    write_file("/proc/ipw", "1\n");
  }
};

TEST_F(SignalTest, ConvertsTheRawFigureByCardKind) {
  struct Case {
    const char *reply;
    bool ipwireless;
    int published;  // kUnset: nothing published
    int returned;
  } cases[] = {
      {"\r\n+CSQ: 15,99\r\n\r\nOK\r\n", false, 48, 48},
      {"\r\n+CSQ: 0,99\r\n\r\nOK\r\n", false, 0, 0},
      {"\r\n+CSQ: 1,99\r\n\r\nOK\r\n", false, 3, 3},
      {"\r\n+CSQ: 30,99\r\n\r\nOK\r\n", false, 96, 96},
      {"\r\n+CSQ: 31,99\r\n\r\nOK\r\n", false, 100, 100},
      {"\r\n+CSQ: 99,99\r\n\r\nOK\r\n", false, 0, 0},
      {"\r\n+CSQ: 100,99\r\n\r\nOK\r\n", false, 100, 100},
      {"\r\n+CSQ: 101,99\r\n\r\nOK\r\n", false, 2, 2},
      {"\r\n+CSQ: 120,99\r\n\r\nOK\r\n", false, 21, 21},
      {"\r\n+CSQ: 199,99\r\n\r\nOK\r\n", false, 100, 100},
      {"\r\n+CSQ: 200,99\r\n\r\nOK\r\n", false, kUnset, 200},
      {"\r\n+CSQ: -3,99\r\n\r\nOK\r\n", false, kUnset, -3},
      {"\r\n+CSQ: ,99\r\n\r\nOK\r\n", false, kUnset, -1},
      // Sierra MC8775 echoes the command.
      {"AT+CSQ\r\r\n+CSQ: 12,99\r\n\r\nOK\r\n", false, 38, 38},
      // Untagged answers: the two characters before the first comma.
      {"\r\n21,99\r\n\r\nOK\r\n", false, 67, 67},
      {"5,99\r\n\r\nOK\r\n", false, kUnset, -1},
      {"\r\nOK\r\n", false, kUnset, -1},
      // IPWireless reports percent already.
      {"\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n", true, 57, 57},
      {"\r\n+CSQ: 99,99\r\n\r\nOK\r\n", true, 99, 99},
      {"\r\n+CSQ: 100,99\r\n\r\nOK\r\n", true, 100, 100},
      {"\r\n+CSQ: 150,99\r\n\r\nOK\r\n", true, 51, 51},
      {"\r\n+CSQ: 200,99\r\n\r\nOK\r\n", true, kUnset, 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(l3gtest::show(c.reply) + (c.ipwireless ? " ipw" : ""));
    next_case();
    remove(rooted("/var/config/card_id").c_str());
    if (c.ipwireless) ipwireless_card();
    set_int(KEY_SIGNAL_STRENGTH, kUnset);
    modem().on("AT+CSQ\r", c.reply, "/dev/modem2");
    modem().on("AT\r", "\r\nOK\r\n", "/dev/ttyIPWp8");
    EXPECT_EQ(get_3g_signal_strength(handle(), 2, 500000), c.returned);
    EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), c.published);
    const Strings csq = {"/dev/modem2 AT+CSQ\\r 2,500000"};
    const Strings ipw = {"/dev/ttyIPWp8 AT\\r 1,0",
                         "/dev/modem2 AT+CSQ\\r 2,500000"};
    EXPECT_EQ(calls(), c.ipwireless ? ipw : csq);
  }
}

TEST_F(SignalTest, UnsolicitedReportsDoNotChangeTheFigure) {
  const char *captured[] = {
      "\r\n+CSQ: 15,99\r\n\r\nOK\r\n",        // Huawei E1550
      "AT+CSQ\r\r\n+CSQ: 15,99\r\n\r\nOK\r\n",  // Huawei E160, echo on
      "\r\n15,99\r\n\r\nOK\r\n",              // untagged
  };
  for (const char *reply : captured) {
    for (const auto &variant : with_reports(reply)) {
      SCOPED_TRACE(l3gtest::show(reply) + " " + variant.label);
      set_int(KEY_SIGNAL_STRENGTH, kUnset);
      modem().on("AT+CSQ\r", variant.reply);
      EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), 48);
      EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), 48);
    }
  }
}

TEST_F(SignalTest, LoneBootReportIsNoSignal) {
  // Huawei E303 sent its boot report within the wait and nothing else;
  // the two characters before its first comma are no signal figure.
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  modem().on("AT+CSQ\r", "\r\n^BOOT:20952457,0,0,0,72\r\n");
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), -1);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), kUnset);
}

TEST_F(SignalTest, RefusedQueryIsAskedAgainOnThePrimaryPort) {
  struct Case {
    const char *second_reply;
    int returned;
    int published;
  } cases[] = {
      {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n", 64, 64},
      {"\r\nERROR\r\n", -1, 0},
      {"\r\n+CME ERROR: 30\r\n", -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(l3gtest::show(c.second_reply));
    next_case();
    set_int(KEY_SIGNAL_STRENGTH, kUnset);
    modem().on("AT+CSQ\r", "\r\nERROR\r\n");
    modem().on("AT+CSQ?\r", c.second_reply);
    EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), c.returned);
    EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), c.published);
    EXPECT_EQ(calls(), (Strings{"/dev/modem2 AT+CSQ\\r 1,0",
                                "/dev/modem AT+CSQ?\\r 1,0"}));
  }
}

TEST_F(SignalTest, SilentModemLeavesThePublishedFigure) {
  for (const std::string &reply : {std::string(), FakeModem::kFail}) {
    next_case();
    set_int(KEY_SIGNAL_STRENGTH, 55);
    modem().on("AT+CSQ\r", reply);
    EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), 55);
    EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), 55);
    EXPECT_EQ(calls(), Strings{"/dev/modem2 AT+CSQ\\r 1,0"});
  }
}

TEST_F(SignalTest, SilentModemWithNothingPublishedGivesMinusOne) {
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), -1);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), std::nullopt);
}

TEST_F(SignalTest, SomeModemsAnswerOnlyOnThePrimaryPort) {
  attach_modem(0x1edf, 0x6003);
  modem().on("AT+CSQ\r", "\r\n+CSQ: 31,99\r\n\r\nOK\r\n", "/dev/modem");
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), 100);
  EXPECT_EQ(calls(), Strings{"/dev/modem AT+CSQ\\r 1,0"});
}

TEST_F(SignalTest, SonyEricssonIndicatorLevel) {
  struct Case {
    const char *cind;
    const char *cfun;
    int returned;
    int published;
    Strings calls;
  } cases[] = {
      {"\r\n+CIND: 5,3,1,0,0,0,1,0\r\n\r\nOK\r\n", "", 60, 60,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      {"\r\n+CIND: 5,5,1,0,0,0,1,0\r\n\r\nOK\r\n", "", 100, 100,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      // Level 0 with the radio off: it is switched on.
      {"\r\n+CIND: 5,0,0,0,0,0,1,0\r\n\r\nOK\r\n", "\r\n+CFUN: 4\r\n\r\nOK\r\n",
       0, 0,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0", "/dev/modem AT+CFUN?\\r 1,0",
        "/dev/modem AT+CFUN=1\\r 1,0"}},
      {"\r\n+CIND: 5,0,0,0,0,0,1,0\r\n\r\nOK\r\n", "\r\n+CFUN: 1\r\n\r\nOK\r\n",
       0, 0, {"/dev/ttyUSB1 AT+CIND?\\r 3,0", "/dev/modem AT+CFUN?\\r 1,0"}},
      {"\r\n+CIND: 5,7,0,0,0,0,1,0\r\n\r\nOK\r\n", "", 0, kUnset,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      {"\r\n+CIND: 5\r\n\r\nOK\r\n", "", 0, kUnset,
       {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      {"\r\nERROR\r\n", "", -1, 0, {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
      {"\r\nOK\r\n", "", -1, kUnset, {"/dev/ttyUSB1 AT+CIND?\\r 3,0"}},
  };
  attach_modem(0x0fce, 0xd0cf);
  // The card file of a data card is not looked at on this path.
  write_file("/var/config/card_id", "2f2 100\n");
  write_file("/proc/ipw", "0\n");
  for (const Case &c : cases) {
    SCOPED_TRACE(l3gtest::show(c.cind) + " / " + l3gtest::show(c.cfun));
    next_case();
    set_int(KEY_SIGNAL_STRENGTH, kUnset);
    modem().on("AT+CIND?\r", c.cind, "/dev/ttyUSB1");
    modem().on("AT+CFUN?\r", c.cfun, "/dev/modem");
    modem().on("AT+CFUN=1\r", "\r\nOK\r\n", "/dev/modem");
    EXPECT_EQ(get_3g_signal_strength(handle(), 3, 0), c.returned);
    EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), c.published);
    EXPECT_EQ(calls(), c.calls);
  }
  next_case();
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  modem().on("AT+CIND?\r", FakeModem::kFail);
  EXPECT_EQ(get_3g_signal_strength(handle(), 3, 0), -1);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), kUnset);
}

TEST_F(SignalTest, IpWirelessCardNotReadyIsNotAsked) {
  ipwireless_card();
  write_file("/proc/ipw", "0\n");
  set_int(KEY_SIGNAL_STRENGTH, kUnset);
  EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), -1);
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(fakes_->shell_commands.empty());
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), kUnset);
}

TEST_F(SignalTest, IpWirelessSecondaryPortFollowsTheAnsweringPort) {
  struct Case {
    bool p8_answers;
    bool status_file;
    const char *link;
  } cases[] = {
      {true, true, "ln -sf /dev/ttyIPWp8 /var/dev/modem2"},
      {false, true, "ln -sf /dev/ttyIPWp0 /var/dev/modem2"},
      // Without the driver's status file the card is asked all the same.
      {true, false, "ln -sf /dev/ttyIPWp8 /var/dev/modem2"},
  };
  for (const Case &c : cases) {
    next_case();
    ipwireless_card();
    if (!c.status_file) remove(rooted("/proc/ipw").c_str());
    if (c.p8_answers) modem().on("AT\r", "\r\nOK\r\n", "/dev/ttyIPWp8");
    modem().on("AT+CSQ\r", "\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n");
    EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), 57) << c.link;
    EXPECT_EQ(fakes_->shell_commands, Strings{c.link});
    EXPECT_EQ(calls(), (Strings{"/dev/ttyIPWp8 AT\\r 1,0",
                                "/dev/modem2 AT+CSQ\\r 1,0"}));
  }
}

TEST_F(SignalTest, IburstSignalComesFromTheWirelessTools) {
  const std::string pipeline =
      "iwconfig ib0 | grep \"Signal\" | awk -F ' ' '{print $4}' | "
      "awk -F \"[:=]\" '{print $2}' | awk -F '/' '{print $1}' > "
      "/var/config/3g_signal_strength ";
  struct Case {
    bool by_card;        // card ID, else USB ID
    const char *output;  // nullptr: the file is not written
    int value;
  } cases[] = {
      {true, "63\n", 63},
      {false, "40\n", 40},
      {true, "", -1},  // no "Signal" line: empty file, -1 published
      {true, nullptr, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.output ? l3gtest::show(c.output) : "no file");
    next_case();
    remove(rooted("/var/config/3g_signal_strength").c_str());
    set_int(KEY_SIGNAL_STRENGTH, kUnset);
    if (c.by_card) {
      attach_modem(0x12d1, 0x1001);
      write_file("/var/config/card_id", "2e3 2\n");
    } else {
      remove(rooted("/var/config/card_id").c_str());
      attach_modem(0x0482, 0x0204);
    }
    fakes_->shell_handler = [&](const std::string &) {
      if (c.output) write_file("/var/config/3g_signal_strength", c.output);
      return 0;
    };
    EXPECT_EQ(get_3g_signal_strength(handle(), 1, 0), c.value);
    EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), c.output ? c.value : kUnset);
    EXPECT_EQ(fakes_->shell_commands, Strings{pipeline});
    EXPECT_TRUE(calls().empty());
  }
}

TEST_F(SignalTest, IpWirelessQualityFigures) {
  struct Case {
    std::string reply;
    int result;
    int third;
    int fourth;
  } cases[] = {
      {"\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n", 0, 63, 48},
      {"\r\n^RSSI:19\r\n\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n", 0, 63, 48},
      {"\r\n+CSQ: 57,99,63\r\n\r\nOK\r\n", 0, 63, -5},
      {"\r\n+CSQ: 57,99\r\n\r\nOK\r\n", 0, -5, -5},
      {"\r\nERROR\r\n", -1, -5, -5},
      {"", -1, -5, -5},
      {FakeModem::kFail, -1, -5, -5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(l3gtest::show(c.reply));
    next_case();
    modem().on("AT+CSQ\r", c.reply);
    int third = -5, fourth = -5;
    EXPECT_EQ(get_ipwireless_signal_quality(&third, &fourth), c.result);
    EXPECT_EQ(third, c.third);
    EXPECT_EQ(fourth, c.fourth);
    EXPECT_EQ(calls(), Strings{"/dev/modem2 AT+CSQ\\r 1,0"});
  }
}

}  // namespace
