// The open never spends a SIM try the user did not ask for: no PIN to a
// SIM that waits for its PUK, no PIN that this SIM refused before (also
// after a power cut), none with fewer than two tries left. The SIM here
// counts its tries as a real one does.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fakes.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "stack_scan.h"

namespace {

// A SIM with counters behind "AT+CPIN?", "AT+CPIN=", "AT^CPIN?" and
// "AT+CCID": the PIN tries fall with each wrong PIN, the PUK follows the
// last one.
struct CountingSim {
  std::string pin = "1234";
  std::string iccid = "89441000303303300000";
  int pin_tries = 3;
  int puk_tries = 10;
  bool ready = false;
  bool tells_tries = true;
  int entries = 0;  // PINs received

  std::string cpin() const {
    if (ready) return "\r\n+CPIN: READY\r\n\r\nOK\r\n";
    if (pin_tries == 0) return "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n";
    return "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n";
  }
  std::string enter(const std::string &command) {
    ++entries;
    if (ready || pin_tries == 0)
      return "\r\n+CME ERROR: operation not allowed\r\n";
    if (command == "AT+CPIN=\"" + pin + "\"\r") {
      ready = true;
      pin_tries = 3;
      return "\r\nOK\r\n";
    }
    --pin_tries;
    return "\r\n+CME ERROR: incorrect password\r\n";
  }
  std::string tries() const {
    if (!tells_tries) return "\r\nERROR\r\n";
    char line[96];
    std::snprintf(line, sizeof line,
                  "\r\n^RSSI:19\r\n\r\n^CPIN: %s,%d,%d,%d,10,3\r\n\r\nOK\r\n",
                  ready       ? "READY"
                  : pin_tries ? "SIM PIN"
                              : "SIM PUK",
                  pin_tries ? pin_tries : puk_tries, puk_tries, pin_tries);
    return line;
  }
};

class PinGuardOpenTest : public l3gtest::LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    attach_modem(0x12d1, 0x1001);  // Huawei E1550
    write_file("/var/config/modem", "ttyUSB0\n");
    write_file("/var/config/modem2", "ttyUSB0\n");
    modem().on("AT*", "\r\nOK\r\n");
    modem().on("AT+CFUN?\r", "\r\n+CFUN: 1\r\n\r\nOK\r\n");
    modem().on("AT+CRM?\r", "\r\nERROR\r\n");
    modem().on("AT+CSQ\r", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    modem().on("AT+COPS?\r", "\r\n+COPS: 0,0,\"Vodafone\",2\r\n\r\nOK\r\n");
    modem().on("AT+CGMM\r", "\r\nE1550\r\n\r\nOK\r\n");
    modem().on("AT+CGSN\r", "\r\n353333023333334\r\n\r\nOK\r\n");
    modem().on_fn("AT+CPIN?\r",
                  [this](const l3gtest::Exchange &) { return sim.cpin(); });
    modem().on_fn("AT+CPIN=*", [this](const l3gtest::Exchange &e) {
      return sim.enter(e.command);
    });
    modem().on_fn("AT^CPIN?\r",
                  [this](const l3gtest::Exchange &) { return sim.tries(); });
    modem().on_fn("AT+CCID\r", [this](const l3gtest::Exchange &) {
      return "\r\n+CCID: " + sim.iccid + "\r\n\r\nOK\r\n";
    });
  }

  int key(uint32_t k) { return get_int(k).value_or(-1000); }

  // What a power cut may take: every status key (not synced), and the
  // temporaries of writers that died. The settings are on the medium.
  void power_cut() {
    const char *dir = std::getenv("VARSTORE_DIR");
    ASSERT_NE(dir, nullptr);
    DIR *d = opendir(dir);
    ASSERT_NE(d, nullptr);
    std::vector<std::string> gone;
    while (dirent *e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const unsigned long id = std::strtoul(name.c_str(), nullptr, 16);
      if (name[0] == '.' || (id & lib3g::tooling::kStatusKeyBit) != 0)
        gone.push_back(name);
    }
    closedir(d);
    for (const std::string &name : gone)
      std::remove((std::string(dir) + "/" + name).c_str());
    ASSERT_FALSE(lib3g::tooling::is_status_key(KEY_PIN_REFUSED));
  }

  CountingSim sim;
};

TEST_F(PinGuardOpenTest, ASimWaitingForItsPukGetsNoPinInTwentyOpens) {
  sim.pin_tries = 0;
  set_str(KEY_PIN_CODE, "1234");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(open_3g_connection(handle()), -1);
  EXPECT_EQ(sim.entries, 0);
  EXPECT_EQ(modem().count("AT+CPIN=\"1234\"\r"), 0);
  EXPECT_EQ(key(KEY_SIM_STATUS), 0);  // PIN or PUK needed, as ever
  EXPECT_EQ(key(KEY_3G_ERROR_CODE), 1);
  EXPECT_EQ(key(KEY_SIM_LOCK), LIB3G_SIM_LOCK_PUK);
  EXPECT_EQ(key(KEY_SIM_PUK_TRIES), 10);
  EXPECT_EQ(key(KEY_SIM_PIN_WITHHELD), LIB3G_PIN_WITHHELD_PUK);
  EXPECT_TRUE(fakes_->logged("SIM waits for its PUK"));
}

TEST_F(PinGuardOpenTest, ASimWaitingForItsPukWithNoPinConfiguredGoesOnAsEver) {
  sim.pin_tries = 0;
  EXPECT_EQ(open_3g_connection(handle()), 0);
  EXPECT_EQ(sim.entries, 0);
  EXPECT_EQ(key(KEY_3G_ERROR_CODE), 1);
  EXPECT_EQ(key(KEY_SIM_PIN_WITHHELD), LIB3G_PIN_WITHHELD_PUK);
}

TEST_F(PinGuardOpenTest, ARefusedPinIsSentOnceAcrossOpensAndAPowerCut) {
  set_str(KEY_PIN_CODE, "9999");
  EXPECT_EQ(open_3g_connection(handle()), -1);
  EXPECT_EQ(sim.entries, 1);
  EXPECT_EQ(sim.pin_tries, 2);
  // The record holds digests, never the PIN.
  const std::string record = get_str(KEY_PIN_REFUSED).value_or("");
  EXPECT_EQ(record.rfind("1 ", 0), 0u) << record;
  EXPECT_EQ(record.find("9999"), std::string::npos) << record;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(open_3g_connection(handle()), -1);
  power_cut();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(open_3g_connection(handle()), -1);
  EXPECT_EQ(sim.entries, 1);
  EXPECT_EQ(sim.pin_tries, 2);  // tries left, not PUK
  EXPECT_EQ(key(KEY_SIM_PIN_WITHHELD), LIB3G_PIN_WITHHELD_REFUSED);
  EXPECT_EQ(key(KEY_SIM_PIN_TRIES), 2);
  EXPECT_TRUE(fakes_->logged("this SIM refused this PIN before"));

  // The user sets the right PIN: the next open enters it and succeeds.
  set_str(KEY_PIN_CODE, "1234");
  EXPECT_EQ(open_3g_connection(handle()), 0);
  EXPECT_EQ(sim.entries, 2);
  EXPECT_TRUE(sim.ready);
  EXPECT_EQ(key(KEY_SIM_STATUS), 1);
  EXPECT_EQ(key(KEY_SIM_PIN_WITHHELD), LIB3G_PIN_WITHHELD_NO);
  EXPECT_EQ(get_str(KEY_PIN_REFUSED), "");
}

TEST_F(PinGuardOpenTest, AnotherSimGetsThePinThatTheFirstRefused) {
  set_str(KEY_PIN_CODE, "9999");
  EXPECT_EQ(open_3g_connection(handle()), -1);
  EXPECT_EQ(open_3g_connection(handle()), -1);
  EXPECT_EQ(sim.entries, 1);
  sim = CountingSim{};
  sim.pin = "9999";
  sim.iccid = "89441000303303300001";
  EXPECT_EQ(open_3g_connection(handle()), 0);
  EXPECT_EQ(sim.entries, 1);
  EXPECT_TRUE(sim.ready);
}

// Without an ICCID the modem's USB ID and IMEI name the SIM.
TEST_F(PinGuardOpenTest, WithoutAnIccidTheModemsIdentityKeepsTheRecord) {
  modem().on("AT+CCID\r", "\r\nERROR\r\n");
  modem().on("AT^ICCID?\r", "\r\nERROR\r\n");
  modem().on("AT+CRSM=*", "\r\nERROR\r\n");
  set_str(KEY_PIN_CODE, "9999");
  for (int i = 0; i < 5; ++i) open_3g_connection(handle());
  EXPECT_EQ(sim.entries, 1);
  EXPECT_EQ(modem().count("AT+CGSN\r"), 5);
}

TEST_F(PinGuardOpenTest, OneTryLeftGetsNoPinAndUnknownTriesDoNotBlock) {
  set_str(KEY_PIN_CODE, "1234");
  sim.pin_tries = 1;
  EXPECT_EQ(open_3g_connection(handle()), -1);
  EXPECT_EQ(sim.entries, 0);
  EXPECT_EQ(key(KEY_SIM_PIN_WITHHELD), LIB3G_PIN_WITHHELD_FEW_TRIES);
  EXPECT_EQ(key(KEY_SIM_PIN_TRIES), 1);
  EXPECT_TRUE(fakes_->logged("SIM has 1 PIN tries left: no PIN entered"));
  // An old stick that cannot tell its tries.
  sim.tells_tries = false;
  modem().on("AT+CPINR*", "\r\nERROR\r\n");
  EXPECT_EQ(open_3g_connection(handle()), 0);
  EXPECT_EQ(sim.entries, 1);
  EXPECT_EQ(key(KEY_SIM_PIN_TRIES), -1);
  EXPECT_TRUE(sim.ready);
}

// Profiles 11 and 12 keep their two tries of the default PIN, within the
// tries left.
TEST_F(PinGuardOpenTest, TheDefaultPinKeepsItsOwnCount) {
  set_int(KEY_MARKET_PROFILE, 12);
  set_str(KEY_DEFAULT_PIN, "0000");
  for (int i = 0; i < 4; ++i) open_3g_connection(handle());
  EXPECT_EQ(sim.entries, 2);
  EXPECT_EQ(key(KEY_PIN_FAIL_COUNT), 2);
  EXPECT_EQ(sim.pin_tries, 1);
}

TEST_F(PinGuardOpenTest, AnOpenLeavesNoCopyOfThePinOnTheStack) {
  sim.pin = "58213947";
  set_str(KEY_PIN_CODE, "58213947");
  int result = -5;
  const int h = handle();
  EXPECT_FALSE(l3gtest::left_on_stack([&] { result = open_3g_connection(h); },
                                      "58213947", 512 * 1024));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(sim.ready);
}

}  // namespace
