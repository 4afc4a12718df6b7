// A Huawei E173 on a pseudo-terminal whose SIM wants its PIN once: it
// answers "+CPIN: SIM PIN" until the PIN command comes, "+CPIN: READY"
// after it.
#ifndef L3G_TEST_E173_MODEM_H
#define L3G_TEST_E173_MODEM_H

#include <atomic>
#include <memory>
#include <string>

#include "pty_modem.h"

namespace l3gtest {

// Scripts `pty` as that stick; the flag turns true when the PIN was sent.
inline std::shared_ptr<std::atomic<bool>> script_e173_wanting_pin(
    PtyModem &pty, const std::string &pin) {
  auto entered = std::make_shared<std::atomic<bool>>(false);
  pty.on("AT*", "\r\nOK\r\n");
  pty.on("ATEI\r",
         "\r\nManufacturer: huawei\r\nModel: E173\r\nRevision: "
         "11.126.85.00.209\r\n\r\nOK\r\n");
  pty.on("AT+CSQ\r", "\r\n+CSQ: 17,99\r\n\r\nOK\r\n");
  pty.on("AT+COPS?\r", "\r\n+COPS: 0,0,\"Telkomsel\",2\r\n\r\nOK\r\n");
  pty.on("AT+CFUN?\r", "\r\n+CFUN: 1\r\n\r\nOK\r\n");
  pty.on("AT+CRM?\r", "\r\nERROR\r\n");
  pty.on_fn("AT+CPIN=\"" + pin + "\"\r", [entered](const PtyCommand &) {
    entered->store(true);
    PtyReply r;
    r.chunks = {"\r\nOK\r\n"};
    return r;
  });
  pty.on_fn("AT+CPIN?\r", [entered](const PtyCommand &) {
    PtyReply r;
    r.chunks = {entered->load() ? "\r\n+CPIN: READY\r\n\r\nOK\r\n"
                                : "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"};
    return r;
  });
  return entered;
}

}  // namespace l3gtest

#endif  // L3G_TEST_E173_MODEM_H
