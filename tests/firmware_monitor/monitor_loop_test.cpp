// The status monitor's refresh and loop against the scripted modem and the
// virtual clock: what the modem is asked, on which port and with which
// wait, the keys published, the pauses between refreshes, and what
// happens while the modem is unplugged.
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"
#include "status_monitor.h"

namespace {

using l3gtest::LibTest;

// A Huawei E1550 on a UMTS network, SIM ready.
void script_e1550(l3gtest::FakeModem &m) {
  m.on("AT+CSQ\r", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n")
      .on("AT+COPS?\r", "\r\n+COPS: 0,1,\"vodafone ES\",2\r\n\r\nOK\r\n")
      .on("AT+CIMI\r", "\r\n214011234567890\r\n\r\nOK\r\n")
      .on("AT+CREG?\r", "\r\n+CREG: 0,1\r\n\r\nOK\r\n")
      .on("AT+CPIN?\r", "\r\n+CPIN: READY\r\n\r\nOK\r\n");
}

// The hooks on the fakes' virtual clock: every wait is recorded; the
// monitor is asked to stop at the wait numbered stop_at_wait, and the
// modem is plugged in from the look numbered plugged_from.
struct Harness {
  l3gtest::Fakes *fakes = nullptr;
  std::vector<unsigned> waits;
  size_t stop_at_wait = 1000;
  int looks = 0;
  int plugged_from = 0;
  int stop_after_exchanges = -1;
  bool link_up = false;
  std::vector<std::string> logs;

  monitor::Hooks hooks() {
    return monitor::Hooks{
        [](void *c, unsigned s) {
          auto *h = static_cast<Harness *>(c);
          h->waits.push_back(s);
          h->fakes->now_us += static_cast<long long>(s) * 1000000;
          return h->waits.size() >= h->stop_at_wait;
        },
        [](void *c) {
          auto *h = static_cast<Harness *>(c);
          return h->stop_after_exchanges >= 0 &&
                 static_cast<int>(h->fakes->modem.exchanges().size()) >=
                     h->stop_after_exchanges;
        },
        [](void *c) {
          auto *h = static_cast<Harness *>(c);
          return h->looks++ >= h->plugged_from;
        },
        [](void *c) { return static_cast<Harness *>(c)->link_up; },
        [](void *c, int, const char *line) {
          static_cast<Harness *>(c)->logs.push_back(line);
        },
        this};
  }
};

class MonitorLoop : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    attach_modem(0x12d1, 0x1001);
    h_.fakes = fakes_.get();
  }
  Harness h_;
};

TEST_F(MonitorLoop, OneRefreshAsksEachFigureOnceAndPublishesIt) {
  script_e1550(modem());
  const monitor::Snapshot s = monitor::refresh(handle(), h_.hooks());
  EXPECT_TRUE(s.complete);
  EXPECT_EQ(modem().commands(),
            (std::vector<std::string>{
                "/dev/modem2 AT+CSQ\\r", "/dev/modem2 AT+COPS?\\r",
                // The library reads the IMSI: some networks are named from it.
                "/dev/modem2 AT+CIMI\\r", "/dev/modem2 AT+CREG?\\r",
                "/dev/modem AT+CPIN?\\r"}));
  // The signal query waits half a second: the shared port is held for
  // the whole wait.
  const l3gtest::Exchange &csq = modem().exchanges().front();
  EXPECT_EQ(csq.wait_seconds, 0);
  EXPECT_EQ(csq.wait_microseconds, 500000);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), 20 * 100 / 31);
  EXPECT_EQ(get_str(KEY_NETWORK_NAME), "vodafone ES");
  EXPECT_EQ(get_int(KEY_SERVICE_TYPE), 2);
  EXPECT_EQ(get_int(KEY_VOICE_REG_STATUS), 1);
  EXPECT_EQ(get_int(KEY_SIM_STATUS), 1);
  EXPECT_EQ(get_int(KEY_SIM_LOCK), LIB3G_SIM_LOCK_READY);
  // The monitor never sends the PIN and never rewrites the open's error.
  EXPECT_EQ(modem().count("AT+CPIN=*"), 0);
  EXPECT_FALSE(get_int(KEY_3G_ERROR_CODE).has_value());
}

TEST_F(MonitorLoop, RunningLinkKeepsTheSimQueryOffTheDataPort) {
  script_e1550(modem());
  set_int(KEY_SIM_STATUS, 1);
  h_.link_up = true;
  const monitor::Snapshot s = monitor::refresh(handle(), h_.hooks());
  EXPECT_TRUE(s.complete);
  EXPECT_FALSE(s.sim_asked);
  // pppd owns "/dev/modem": nothing goes there; the rest is asked as ever.
  for (const l3gtest::Exchange &e : modem().exchanges())
    EXPECT_EQ(e.port, "/dev/modem2") << e.command;
  EXPECT_EQ(modem().count("AT+CSQ\r"), 1);
  EXPECT_EQ(modem().count("AT+CREG?\r"), 1);
  EXPECT_EQ(get_int(KEY_SIM_STATUS), 1);
}

// A SIM waiting for a code: the tries are refreshed (Huawei's own query),
// nothing is entered; a link that came up meanwhile has the data port.
TEST_F(MonitorLoop, ASimWaitingForItsPukHasItsTriesRefreshed) {
  script_e1550(modem());
  modem().on("AT+CPIN?\r", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
  modem().on("AT^CPIN?\r", "\r\n^CPIN: SIM PUK,7,7,0,10,3\r\n\r\nOK\r\n");
  monitor::refresh(handle(), h_.hooks());
  EXPECT_EQ(get_int(KEY_SIM_LOCK), LIB3G_SIM_LOCK_PUK);
  EXPECT_EQ(get_int(KEY_SIM_PIN_TRIES), 0);
  EXPECT_EQ(get_int(KEY_SIM_PUK_TRIES), 7);
  EXPECT_EQ(modem().count("AT+CPIN=*"), 0);
  EXPECT_EQ(modem().count("AT^CPIN?\r"), 1);
  modem().on("AT^CPIN?\r", "\r\n^CPIN: SIM PUK,0,0,0,10,3\r\n\r\nOK\r\n");
  monitor::refresh(handle(), h_.hooks());
  EXPECT_EQ(get_int(KEY_SIM_LOCK), LIB3G_SIM_LOCK_BLOCKED);
}

struct SimCase {
  std::string name;
  std::string reply;
  int expected;  // KEY_SIM_STATUS afterwards; 7: the preset left alone
};
void PrintTo(const SimCase &c, std::ostream *os) { *os << c.name; }

class MonitorSim : public MonitorLoop,
                   public ::testing::WithParamInterface<SimCase> {};

TEST_P(MonitorSim, PinStateBecomesTheShownSimStatus) {
  const SimCase &c = GetParam();
  set_int(KEY_SIM_STATUS, 7);
  modem().on("AT+CPIN?\r", c.reply);
  monitor::refresh(handle(), h_.hooks());
  EXPECT_EQ(get_int(KEY_SIM_STATUS), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, MonitorSim,
    ::testing::Values(SimCase{"ready", "\r\n+CPIN: READY\r\n\r\nOK\r\n", 1},
                      SimCase{"pin", "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n", 0},
                      SimCase{"puk", "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n", 0},
                      SimCase{"no_sim", "\r\n+CME ERROR: 10\r\n", 2},
                      // Undetermined: the last known status stays.
                      SimCase{"silent", "", 7}),
    l3gtest::CaseName());

TEST_F(MonitorLoop, RefreshesEveryIntervalUntilStopped) {
  script_e1550(modem());
  monitor::Options o;
  o.interval = 30;
  h_.stop_at_wait = 3;
  EXPECT_EQ(monitor::run(handle(), o, h_.hooks()), 3u);
  EXPECT_EQ(h_.waits, (std::vector<unsigned>{30, 30, 30}));
  EXPECT_EQ(modem().count("AT+CSQ\r"), 3);
  EXPECT_EQ(modem().count("AT+CPIN?\r"), 3);
  // Nothing between the refreshes but the waits: the library itself
  // slept nowhere.
  EXPECT_TRUE(fakes_->sleeps_us.empty());
}

TEST_F(MonitorLoop, DefaultIntervalIsTwentySeconds) {
  script_e1550(modem());
  h_.stop_at_wait = 1;
  monitor::run(handle(), monitor::Options{}, h_.hooks());
  EXPECT_EQ(h_.waits, (std::vector<unsigned>{20}));
}

TEST_F(MonitorLoop, UnpluggedModemIsWaitedForWithoutExchanges) {
  script_e1550(modem());
  h_.plugged_from = 3;  // three looks find no port
  h_.stop_at_wait = 4;
  monitor::Options o;
  o.interval = 60;
  EXPECT_EQ(monitor::run(handle(), o, h_.hooks()), 1u);
  // Three looks five seconds apart, then one refresh and its wait.
  EXPECT_EQ(h_.waits, (std::vector<unsigned>{5, 5, 5, 60}));
  EXPECT_EQ(modem().exchanges().size(), 5u);
  EXPECT_EQ(modem().exchanges().front().at_us, 15LL * 1000000);
  EXPECT_EQ(h_.logs.front(), "the modem is gone; waiting for it");
  EXPECT_EQ(h_.logs[1], "the modem is back");
}

TEST_F(MonitorLoop, ShortIntervalLooksForTheModemAsOften) {
  h_.plugged_from = 1000;
  h_.stop_at_wait = 2;
  monitor::Options o;
  o.interval = 2;
  EXPECT_EQ(monitor::run(handle(), o, h_.hooks()), 0u);
  EXPECT_EQ(h_.waits, (std::vector<unsigned>{2, 2}));
  EXPECT_TRUE(modem().exchanges().empty());
  // Said once, not at every look.
  EXPECT_EQ(h_.logs,
            (std::vector<std::string>{"the modem is gone; waiting for it"}));
}

TEST_F(MonitorLoop, StopBetweenTwoQueriesEndsTheRefresh) {
  script_e1550(modem());
  h_.stop_after_exchanges = 1;
  EXPECT_EQ(monitor::run(handle(), monitor::Options{}, h_.hooks()), 0u);
  EXPECT_EQ(modem().commands(),
            (std::vector<std::string>{"/dev/modem2 AT+CSQ\\r"}));
  EXPECT_TRUE(h_.waits.empty());
}

TEST_F(MonitorLoop, OnceWithoutModemEndsAtOnce) {
  h_.plugged_from = 1000;
  monitor::Options o;
  o.refreshes = 1;
  EXPECT_EQ(monitor::run(handle(), o, h_.hooks()), 0u);
  EXPECT_TRUE(h_.waits.empty());
  EXPECT_TRUE(modem().exchanges().empty());
}

TEST_F(MonitorLoop, OnceRefreshesOnceWithoutWaiting) {
  script_e1550(modem());
  monitor::Options o;
  o.refreshes = 1;
  EXPECT_EQ(monitor::run(handle(), o, h_.hooks()), 1u);
  EXPECT_TRUE(h_.waits.empty());
  EXPECT_EQ(modem().count("AT+CSQ\r"), 1);
}

TEST(MonitorSimStatus, OnlyKnownPinStatesArePublished) {
  EXPECT_EQ(monitor::sim_status_for(1), 1);
  EXPECT_EQ(monitor::sim_status_for(0), 0);
  EXPECT_EQ(monitor::sim_status_for(-1), 2);
  EXPECT_EQ(monitor::sim_status_for(-99), -1);
  EXPECT_EQ(monitor::absent_pause(60), monitor::kAbsentCheck);
  EXPECT_EQ(monitor::absent_pause(1), 1u);
}

}  // namespace
