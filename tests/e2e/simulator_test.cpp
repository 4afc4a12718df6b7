// The simulated router's own parts: the umockdev script codec, modem profile
// text, the scripted modem's answers, and the faults a session plays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modem.h"
#include "modem_profile.h"
#include "sandbox.h"
#include "script.h"
#include "session.h"

namespace {

struct Codec {
  const char *script;
  std::string bytes;
};

TEST(UmockdevScript, DecodesAndEncodesCaretEscapes) {
  const Codec cases[] = {
      {"AT+CSQ^M", "AT+CSQ\r"},
      {"^M^J+CSQ: 21,99^M^J^M^JOK^M^J", "\r\n+CSQ: 21,99\r\n\r\nOK\r\n"},
      {"^`RSSI:21", "^RSSI:21"},           // the caret itself
      {"^@^Z", std::string("\0\x1a", 2)},  // NUL and Ctrl-Z
      {"AT+COPS=3,1 x", "AT+COPS=3,1 x"},  // blanks stay
  };
  for (const Codec &c : cases) {
    EXPECT_EQ(sim3g::script_decode(c.script), c.bytes) << c.script;
    EXPECT_EQ(sim3g::script_encode(c.bytes), c.script) << c.script;
  }
}

TEST(UmockdevScript, ParsesOperationsAndStopsAtQ) {
  std::string error;
  auto ops = sim3g::parse_script(
      "# recorded\nf 5 -\nw 0 AT^M\nr 120 ^M^JOK^M^J\nQ\nw 0 never^M\n", error);
  ASSERT_TRUE(ops) << error;
  ASSERT_EQ(ops->size(), 3u);
  EXPECT_EQ((*ops)[0].op, 'f');
  EXPECT_EQ((*ops)[0].value, 5);
  EXPECT_EQ((*ops)[1].data, "AT\r");
  EXPECT_EQ((*ops)[2].value, 120);
  EXPECT_EQ((*ops)[2].data, "\r\nOK\r\n");

  EXPECT_FALSE(sim3g::parse_script("w 0 AT^M\nx 1 what\n", error));
  EXPECT_EQ(error.substr(0, 2), "2:");
  EXPECT_FALSE(sim3g::parse_script("r soon ^M\n", error));
}

TEST(UmockdevScript, FuzzAllowsAShareOfDifferentBytes) {
  EXPECT_TRUE(sim3g::script_write_matches("AT+CSQ\r", "AT+CSQ\r", 0));
  EXPECT_FALSE(sim3g::script_write_matches("AT+CSQ\r", "AT+CSQ?", 0));
  EXPECT_TRUE(sim3g::script_write_matches("AT+CPIN=\"1234\"\r", "AT+CPIN=\"9999\"\r", 30));
  EXPECT_FALSE(sim3g::script_write_matches("AT+CPIN=\"1234\"\r", "AT+CPIN=\"9999\"\r", 20));
  EXPECT_FALSE(sim3g::script_write_matches("AT\r", "AT\r\r", 50));
}

struct BadProfile {
  const char *text;
  const char *error_start;
};

TEST(ModemProfileText, NamesTheLineOfAMistake) {
  const BadProfile cases[] = {
      {"port ttyUSB0\nfrobnicate\n", "2: unknown directive"},
      {"usb 12d1\nport ttyUSB0\n", "1: usb takes"},
      {"port ttyUSB0\nport ttyUSB0\n", "2: port ttyUSB0 twice"},
      {"port ttyUSB0 as /var/modem\n", "1: 'as' takes"},
      {"port ttyUSB0 as /dev/ttyUSB0\n", "1: /dev/ttyUSB0 is the port itself"},
      {"port ttyUSB0\nfile /proc/ipw <<END\n1\n", "2: file text not closed"},
      {"port ttyUSB0\nstore KEY_NOTHING 1\n", "2: unknown key"},
      {"port ttyUSB0\non AT+CSQ\n", "2: a rule ends with"},
      {"usb 12d1 1001\n", "1: the profile has no port"},
  };
  for (const BadProfile &c : cases) {
    std::string error;
    EXPECT_FALSE(sim3g::parse_modem_profile(c.text, "t", ".", error)) << c.text;
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.text << " -> " << error;
  }
}

TEST(ModemProfileText, ReadsPortsFilesStoreAndOutcome) {
  std::string error;
  auto p = sim3g::parse_modem_profile(
      "about a stick\nusb 12d1 1001\n"
      "port ttyUSB0 as /dev/modem\nport ttyUSB2 as /dev/modem2 speed 115200\n"
      "file /proc/ipw <<END\n1\nEND\n"
      "store KEY_PIN_CODE 1234\nstore KEY_MARKET_PROFILE 23\n"
      "expect KEY_3G_STATE 1\nexpect no tool auto_apn\n",
      "t", ".", error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->vendor, 0x12d1);
  EXPECT_EQ(p->product, 0x1001);
  ASSERT_NE(p->port_for("/dev/modem2"), nullptr);
  EXPECT_EQ(p->port_for("/dev/modem2")->name, "ttyUSB2");
  EXPECT_EQ(p->port_for("/dev/modem2")->speed, 115200);
  EXPECT_EQ(p->port_for("/dev/ttyUSB1"), nullptr);
  EXPECT_EQ(p->files.at("/proc/ipw"), "1\n");
  ASSERT_EQ(p->store.size(), 2u);
  EXPECT_FALSE(p->store[0].is_int);
  EXPECT_EQ(p->store[0].text, "1234");
  EXPECT_EQ(p->store[1].number, 23);
  ASSERT_EQ(p->expects.size(), 2u);
  EXPECT_EQ(p->expects[1].kind, sim3g::Expect::Kind::kNoTool);
}

// A stick whose SIM waits for its PIN, that answers only at 115200 on its
// second port, reports its signal level every second reply and echoes
// once ATE1 arrived.
constexpr const char *kPinStick =
    "usb 12d1 1001\n"
    "port ttyUSB0 as /dev/modem\n"
    "port ttyUSB2 as /dev/modem2 speed 115200\n"
    "state sim=pin\n"
    "unsolicited 2 ^RSSI:17\n"
    "on AT+CPIN?  when sim=pin reply +CPIN: SIM PIN | OK\n"
    "on AT+CPIN?  reply +CPIN: READY | OK\n"
    "on AT+CPIN=\"1234\" when sim=pin set sim=ready reply OK\n"
    "on AT+CPIN=* reply +CME ERROR: incorrect password\n"
    "on ATE1      set echo=1 reply OK\n"
    "on AT+CSQ    when port=/dev/ttyUSB2 reply +CSQ: 17,99 | OK\n"
    "on ATD#777   when pin=entered reply CONNECT\n"
    "on AT+CGMI   after 300 reply huawei \\| HUAWEI | OK\n"
    "tool modem -v 0x16d5 * set pin=entered\n";

struct Step {
  const char *port;
  const char *command;
  int baud;
  std::string reply;  // "" for silence
};

TEST(ScriptedModem, AnswersByStateSpeedAndPort) {
  std::string error;
  auto p = sim3g::parse_modem_profile(kPinStick, "pin", ".", error);
  ASSERT_TRUE(p) << error;
  sim3g::Modem modem(*p);
  const sim3g::Port &usb0 = *p->port_named("ttyUSB0");
  const sim3g::Port &usb2 = *p->port_named("ttyUSB2");
  const Step steps[] = {
      {"ttyUSB0", "AT+CPIN?", 57600, "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"},
      {"ttyUSB0", "at+cpin=\"9999\"", 57600, "\r\n^RSSI:17\r\n\r\n+CME ERROR: incorrect password\r\n"},
      {"ttyUSB0", "AT+CPIN=\"1234\"", 57600, "\r\nOK\r\n"},
      {"ttyUSB0", "AT+CPIN?", 57600, "\r\n^RSSI:17\r\n\r\n+CPIN: READY\r\n\r\nOK\r\n"},
      {"ttyUSB2", "AT+CSQ", 57600, ""},  // not understood at this speed
      {"ttyUSB2", "AT+CSQ", 115200, "\r\n+CSQ: 17,99\r\n\r\nOK\r\n"},
      {"ttyUSB0", "AT+CSQ", 57600, "\r\n^RSSI:17\r\n\r\nERROR\r\n"},  // not on this port
      {"ttyUSB0", "ATD#777", 57600, "\r\nERROR\r\n"},
      {"ttyUSB0", "ATE1", 57600, "\r\n^RSSI:17\r\n\r\nOK\r\n"},
      {"ttyUSB0", "AT+CGMI", 57600, "AT+CGMI\r\r\nhuawei | HUAWEI\r\n\r\nOK\r\n"},
  };
  for (const Step &s : steps) {
    const sim3g::Answer a =
        modem.command(std::string(s.port) == "ttyUSB0" ? usb0 : usb2, s.command, s.baud);
    EXPECT_EQ(a.silent, s.reply.empty()) << s.command;
    EXPECT_EQ(a.bytes, s.reply) << s.command << " at " << s.baud;
  }
  EXPECT_EQ(modem.state().at("sim"), "ready");
  EXPECT_EQ(modem.command(usb0, "AT+CGMI", 57600).delay_ms, 300);

  // The diagnostic PIN frames arrive through the firmware's modem tool.
  EXPECT_EQ(modem.tool_ran("auto_apn"), "");
  EXPECT_EQ(modem.tool_ran("modem -v 0x16d5 -p 0x6502 -m 0x06 -M d200007bfc7e"), "pin=entered");
  EXPECT_NE(modem.command(usb0, "ATD#777", 57600).bytes.find("CONNECT"), std::string::npos);
}

constexpr char kOnePortStick[] = R"(about one port
port    ttyUSB2 as /dev/modem2
on AT+CSQ   reply +CSQ: 17,99 | OK
on AT       reply OK
)";

// A router with the one-port stick, its ports open and its files laid out.
class SimulatedRouter : public ::testing::Test {
 protected:
  void SetUp() override {
    profile = sim3g::parse_modem_profile(kOnePortStick, "one", ".", error);
    ASSERT_TRUE(profile) << error;
    ASSERT_TRUE(sandbox.ok()) << error;
    session = std::make_unique<sim3g::Session>(*profile, sandbox);
    ASSERT_TRUE(session->open_ports(error) && sandbox.build(*profile, session->ptys(), error))
        << error;
  }
  std::string contents(const char *name) const {
    std::ifstream in(sandbox.root() + "/3gsim/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::string error;
  std::optional<sim3g::ModemProfile> profile;
  sim3g::Sandbox sandbox{error};
  std::unique_ptr<sim3g::Session> session;
};

TEST_F(SimulatedRouter, ModemPulledOutMidReplyVanishesAndComesBack) {
  sim3g::Session &session = *this->session;
  session.unplug_mid_reply();
  session.on_tick([&session](double t) {
    std::string why;
    if (session.unplugged() && t > 0.5) {
      EXPECT_TRUE(session.replug(why)) << why;
    }
  });
  // The program reads until the line hangs up, finds the port gone, waits
  // for it and asks again on the fresh one.
  const std::string script = R"(
    port=$LIB3G_ROOT/dev/ttyUSB2
    exec 3<>"$port"
    printf 'AT+CSQ\r' >&3
    cat <&3 > "$LIB3G_ROOT/3gsim/half"
    [ -e "$port" ] && exit 3
    exec 3>&-
    while [ ! -e "$port" ]; do sleep 0.05; done
    exec 3<>"$port"
    printf 'AT\r' >&3
    head -c 6 <&3 > "$LIB3G_ROOT/3gsim/again"
  )";
  EXPECT_EQ(session.run({"sh", "-c", script}, std::getenv("PATH"), 20, error), 0) << error;
  // The first 11 of the 21 bytes of "\r\n+CSQ: 17,99\r\n\r\nOK\r\n".
  EXPECT_EQ(contents("half"), "\r\n+CSQ: 17,");
  EXPECT_EQ(contents("again"), "\r\nOK\r\n");
  EXPECT_FALSE(session.unplugged());
  std::vector<std::string> notes;
  for (const sim3g::Event &e : session.events())
    if (e.kind == '!') notes.push_back(e.text);
  EXPECT_EQ(notes, (std::vector<std::string>{"unplugged", "plugged back"}));
}

TEST_F(SimulatedRouter, InjectedBytesReachThePortAsTheyStand) {
  sim3g::Session &session = *this->session;
  const std::string noise("\xff\x00\r\n^RSSI:9\r\n", 13);
  bool sent = false;
  session.on_tick([&](double t) {
    if (!sent && t > 0.2) session.inject("ttyUSB2", noise);
    sent = sent || t > 0.2;
  });
  const std::string script =
      R"(head -c 13 < "$LIB3G_ROOT/dev/ttyUSB2" > "$LIB3G_ROOT/3gsim/heard")";
  EXPECT_EQ(session.run({"sh", "-c", script}, std::getenv("PATH"), 20, error), 0) << error;
  EXPECT_EQ(contents("heard"), noise);
}

}  // namespace
