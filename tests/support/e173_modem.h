// A Huawei E173 on a pseudo-terminal whose SIM wants its PIN once: it
// answers "+CPIN: SIM PIN" until the PIN command comes, "+CPIN: READY"
// after it.
#ifndef L3G_TEST_E173_MODEM_H
#define L3G_TEST_E173_MODEM_H

#include <atomic>
#include <memory>
#include <string>

#include "fakes.h"
#include "lib_3g.h"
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
    pin_entered_ = script_e173_wanting_pin(*pty_, "2580");
  }
  void TearDown() override {
    pty_.reset();
    LibTest::TearDown();
  }
  std::unique_ptr<PtyModem> pty_;
  std::shared_ptr<std::atomic<bool>> pin_entered_;  // the PIN was sent
};

}  // namespace l3gtest

#endif  // L3G_TEST_E173_MODEM_H
