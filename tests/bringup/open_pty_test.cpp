// The whole open over a real pseudo-terminal and the real AT transport: a
// Huawei-style stick whose SIM wants a PIN, answering on both of its ports.
// Only the clock stays virtual; every exchange waits on the port for real.
#include <syslog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fakes.h"
#include "e173_modem.h"
#include "lib_3g.h"
#include "pty_modem.h"

namespace {

using l3gtest::PtyCommand;
using l3gtest::PtyModem;
using l3gtest::PtyReply;

using OpenPtyTest = l3gtest::E173PtyTest;

TEST_F(OpenPtyTest, PinEnteredAndModemHandedOver) {
  PtyModem &pty = *pty_;
  EXPECT_EQ(open_3g_connection(handle()), 0);

  EXPECT_EQ(e173_->state("sim"), "ready");
  EXPECT_EQ(get_int(KEY_3G_STATE), 1);
  EXPECT_EQ(get_int(KEY_3G_INIT_DONE), 1);
  EXPECT_EQ(get_int(KEY_SIM_STATUS), 1);
  EXPECT_EQ(get_int(KEY_3G_ERROR_CODE), 0);
  EXPECT_EQ(get_int(KEY_STATUS_MONITOR), 1);
  EXPECT_EQ(get_str(KEY_CARD_MODEL_NAME), "E173");

  // What the modem heard, in order, on its ports.
  const std::vector<std::string> heard = pty.command_texts();
  const std::vector<std::string> road = {"AT+CPIN?\r", "AT+CPIN=\"2580\"\r",
                                         "AT+CPIN?\r", "AT+CFUN?\r",
                                         "AT+CRM?\r"};
  size_t at = 0;
  for (const std::string &c : heard)
    if (at < road.size() && c == road[at]) ++at;
  EXPECT_EQ(at, road.size());
  EXPECT_NE(std::find(fakes_->shell_commands.begin(),
                      fakes_->shell_commands.end(), "auto_apn"),
            fakes_->shell_commands.end());
  // The PIN went to the modem and nowhere else: the transport's debug
  // lines show the entry masked.
  EXPECT_TRUE(fakes_->logged("AT+CPIN=****"));
  EXPECT_FALSE(fakes_->logged("2580"));
  EXPECT_FALSE(exists("/tmp/atcmd_lock"));
  EXPECT_EQ(fakes_->slept_us(), 7000000);  // 5 s after the PIN, 2 s at the end
}

}  // namespace
