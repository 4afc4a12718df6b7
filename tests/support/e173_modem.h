// A Huawei E173 on a pseudo-terminal whose SIM wants its PIN once: it
// answers "+CPIN: SIM PIN" until the PIN command comes, "+CPIN: READY"
// after it. Scripted as a 3gsim modem profile; every other "AT" command
// gets "OK", anything else silence.
#ifndef L3G_TEST_E173_MODEM_H
#define L3G_TEST_E173_MODEM_H

#include <memory>
#include <string>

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
      "on AT+CPIN=\"" + pin + "\"  set sim=ready reply OK\n"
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

}  // namespace l3gtest

#endif  // L3G_TEST_E173_MODEM_H
