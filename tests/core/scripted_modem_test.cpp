// The tests' scripted modems playing a 3gsim modem profile: the profile's
// rules, state and counting SIM answer behind the port it names, rules a
// test adds later answer first, and a reply slower than the exchange's
// wait is not heard.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes.h"

namespace {

using l3gtest::FakeModem;

constexpr char kProfile[] =
    "about   a stick whose SIM wants 1234\n"
    "port    ttyUSB0 as /dev/modem\n"
    "port    ttyUSB2 as /dev/modem2\n"
    "state   cfun=0\n"
    "sim     1234 12345678\n"
    "on AT+CFUN=1   set cfun=1 reply OK\n"
    "on AT+CFUN?    reply +CFUN: {cfun} | OK\n"
    "on AT+CSQ      when port=/dev/ttyUSB2 reply +CSQ: 20,99 | OK\n"
    "on AT+CGMM     after 3000 reply E1550 | OK\n";

std::string ask(FakeModem &modem, const std::string &port,
                const std::string &command, int seconds = 1) {
  char reply[4096];
  const int n = modem.exchange(port, command, reply, seconds, 0, 0);
  return n < 0 ? FakeModem::kFail : std::string(reply, n > 0 ? n : 0);
}

TEST(ScriptedModemTest, APlayedProfileAnswersWithItsRulesStateAndSim) {
  FakeModem modem;
  const auto stick = modem.play(kProfile);
  ASSERT_NE(stick, nullptr);
  EXPECT_EQ(ask(modem, "/dev/modem", "AT+CFUN?\r"),
            "\r\n+CFUN: 0\r\n\r\nOK\r\n");
  EXPECT_EQ(ask(modem, "/dev/modem", "AT+CFUN=1\r"), "\r\nOK\r\n");
  EXPECT_EQ(stick->state("cfun"), "1");
  // The SIM counts a wrong PIN and takes the right one.
  EXPECT_EQ(ask(modem, "/dev/modem2", "AT+CPIN?\r"),
            "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
  EXPECT_EQ(ask(modem, "/dev/modem2", "AT+CPIN=\"9999\"\r"),
            "\r\n+CME ERROR: incorrect password\r\n");
  EXPECT_EQ(stick->state("pintries"), "2");
  EXPECT_EQ(ask(modem, "/dev/modem2", "AT+CPIN=\"1234\"\r"), "\r\nOK\r\n");
  EXPECT_EQ(stick->state("sim"), "ready");
  // The port's own rule, the profile's default elsewhere.
  EXPECT_EQ(ask(modem, "/dev/modem2", "AT+CSQ\r"),
            "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  EXPECT_EQ(ask(modem, "/dev/modem", "AT+CSQ\r"), "\r\nERROR\r\n");
}

TEST(ScriptedModemTest, ATestsLaterRuleAnswersFirstAndASlowReplyIsNotHeard) {
  FakeModem modem;
  ASSERT_NE(modem.play(kProfile), nullptr);
  modem.on("AT+CFUN?\r", "\r\n+CFUN: 4\r\n\r\nOK\r\n");
  EXPECT_EQ(ask(modem, "/dev/modem", "AT+CFUN?\r"),
            "\r\n+CFUN: 4\r\n\r\nOK\r\n");
  EXPECT_EQ(ask(modem, "/dev/modem", "AT+CGMM\r", 1), "");
  EXPECT_EQ(ask(modem, "/dev/modem", "AT+CGMM\r", 5),
            "\r\nE1550\r\n\r\nOK\r\n");
}

}  // namespace
