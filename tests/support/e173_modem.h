// A Huawei E173 on a pseudo-terminal whose SIM wants its PIN once: it
// answers "+CPIN: SIM PIN" until the PIN command comes, "+CPIN: READY"
// after it. Scripted as a 3gsim modem profile; every other "AT" command
// gets "OK", anything else silence.
#ifndef L3G_TEST_E173_MODEM_H
#define L3G_TEST_E173_MODEM_H

#include <memory>
#include <string>

#include "fakes.h"
#include "lib_3g.h"
#include "pty_modem.h"

namespace l3gtest {

// Scripts `pty` as that stick; the modem's "sim" turns "ready" when the PIN
// was sent.
inline std::shared_ptr<ProfileModem> script_e173_wanting_pin(
    PtyModem &pty, const std::string &pin) {
  return pty.play(
      "about   Huawei E173, SIM waiting for its PIN\n"
      "usb     12d1 1436\n"
      "port    ttyUSB0\n"
      "state   sim=pin\n"
      "on AT+CPIN=\"" +
      pin +
      "\"  set sim=ready reply OK\n"
      "on AT+CPIN?    when sim=pin reply +CPIN: SIM PIN | OK\n"
      "on AT+CPIN?    reply +CPIN: READY | OK\n"
      "on ATEI        reply Manufacturer: huawei | Model: E173 | "
      "Revision: 11.126.85.00.209 | OK\n"
      "on AT+CSQ      reply +CSQ: 17,99 | OK\n"
      "on AT+COPS?    reply +COPS: 0,0,\"Telkomsel\",2 | OK\n"
      "on AT+CFUN?    reply +CFUN: 1 | OK\n"
      "on AT+CRM?     reply ERROR\n"
      "on AT*         reply OK\n"
      "default        silent\n");
}

// A test with that stick plugged on a pseudo-terminal as both of its AT
// ports: the router's side set up for it (attached, its port links on
// ttyUSB0, the PIN "2580" configured, the AT debug log on) and the stick
// scripted as wanting that PIN.
class E173PtyTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    pty_ = plug_pty_modem(*fakes_, {"/dev/modem", "/dev/modem2"});
    ASSERT_NE(pty_, nullptr);
    attach_modem(0x12d1, 0x1436);
    write_file("/var/config/modem", "ttyUSB0\n");
    write_file("/var/config/modem2", "ttyUSB0\n");
    set_str(KEY_PIN_CODE, "2580");
    set_int(KEY_AT_DEBUG_LOG, 1);
    e173_ = script_e173_wanting_pin(*pty_, "2580");
  }
  void TearDown() override {
    pty_.reset();
    LibTest::TearDown();
  }
  std::unique_ptr<PtyModem> pty_;
  std::shared_ptr<ProfileModem>
      e173_;  // its "sim" state is "ready" once the PIN was taken
};

}  // namespace l3gtest

#endif  // L3G_TEST_E173_MODEM_H
