// The simulated router's own parts: the umockdev script codec, modem profile
// text, the scripted modem's answers, and the faults a session plays.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// Each test hands profile or recording text to the simulator's parsers and checks the result or
// the exact start of the error. Where answers matter, the parsed profile is turned into a modem
// that is asked commands directly, with no terminal in between. The last two tests go the whole
// way: a fixture parses a profile, opens its ports, builds a sandbox around them and runs a shell
// script against the device path while a tick callback injects the fault. Modem state carries over
// from one command to the next, so the order of commands inside a test is part of what it checks.
struct Codec {
  const char *script;
  // A string rather than a char pointer, since the decoded bytes may contain NUL.
  std::string bytes;
};

TEST(UmockdevScript, DecodesAndEncodesCaretEscapes) {
  // A caret and a letter stand for the control byte 0x40 below the letter: ^M is 0x4d - 0x40 =
  // 0x0d, ^@ is 0 and ^Z is 0x1a. The caret's own escape is outside that rule. The NUL row gives
  // its length, as the string would otherwise end before its first byte.
  const Codec cases[] = {
      {"AT+CSQ^M", "AT+CSQ\r"},
      {"^M^J+CSQ: 21,99^M^J^M^JOK^M^J", "\r\n+CSQ: 21,99\r\n\r\nOK\r\n"},
      {"^`RSSI:21", "^RSSI:21"},           // the caret itself
      {"^@^Z", std::string("\0\x1a", 2)},  // NUL and Ctrl-Z
      {"AT+COPS=3,1 x", "AT+COPS=3,1 x"},  // blanks stay
  };
  // Both directions use the same rows, so every row has to be in the one spelling the encoder
  // produces; an alternative spelling that only decodes would fail the second check.
  for (const Codec &c : cases) {
    EXPECT_EQ(sim3g::script_decode(c.script), c.bytes) << c.script;
    EXPECT_EQ(sim3g::script_encode(c.bytes), c.script) << c.script;
  }
}

TEST(UmockdevScript, ParsesOperationsAndStopsAtQ) {
  std::string error;
  // Six lines give three operations: the comment is skipped, Q ends the script, and the write
  // after it is dropped without an error.
  auto ops = sim3g::parse_script(
      "# recorded\nf 5 -\nw 0 AT^M\nr 120 ^M^JOK^M^J\nQ\nw 0 never^M\n", error);
  ASSERT_TRUE(ops) << error;
  ASSERT_EQ(ops->size(), 3u);
  EXPECT_EQ((*ops)[0].op, 'f');
  EXPECT_EQ((*ops)[0].value, 5);
  EXPECT_EQ((*ops)[1].data, "AT\r");
  EXPECT_EQ((*ops)[2].value, 120);
  EXPECT_EQ((*ops)[2].data, "\r\nOK\r\n");

  // The first line is valid, yet the whole parse fails: a bad line yields no partial list. The
  // error starts with the line's number, counted from 1.
  EXPECT_FALSE(sim3g::parse_script("w 0 AT^M\nx 1 what\n", error));
  EXPECT_EQ(error.substr(0, 2), "2:");
  // The second field has to be a number, even where the rest of the line is well formed.
  EXPECT_FALSE(sim3g::parse_script("r soon ^M\n", error));
}

TEST(UmockdevScript, FuzzAllowsAShareOfDifferentBytes) {
  EXPECT_TRUE(sim3g::script_write_matches("AT+CSQ\r", "AT+CSQ\r", 0));
  EXPECT_FALSE(sim3g::script_write_matches("AT+CSQ\r", "AT+CSQ?", 0));
  // The two commands are 15 bytes long and differ in the 4 PIN digits, 4/15 or about 27 percent:
  // within an allowance of 30, beyond one of 20.
  EXPECT_TRUE(sim3g::script_write_matches("AT+CPIN=\"1234\"\r",
                                          "AT+CPIN=\"9999\"\r", 30));
  EXPECT_FALSE(sim3g::script_write_matches("AT+CPIN=\"1234\"\r",
                                           "AT+CPIN=\"9999\"\r", 20));
  // The allowance covers differing bytes only, not a differing length: 3 bytes against 4 fail even
  // at 50.
  EXPECT_FALSE(sim3g::script_write_matches("AT\r", "AT\r\r", 50));
}

TEST(ModemProfileText, FirmwareProgramsRealUnlessAskedForStandIns) {
  std::string error;
  auto plain = sim3g::parse_modem_profile("port ttyUSB0\n", "p", ".", error);
  ASSERT_TRUE(plain) << error;
  EXPECT_FALSE(plain->stand_in_firmware);
  auto stand_in = sim3g::parse_modem_profile("port ttyUSB0\ntools stand-in\n",
                                             "p", ".", error);
  ASSERT_TRUE(stand_in) << error;
  EXPECT_TRUE(stand_in->stand_in_firmware);
  // The later of two tools lines wins, so a repeated one is no error here, unlike a repeated port.
  auto back =
      sim3g::parse_modem_profile("port ttyUSB0\ntools stand-in\ntools real\n",
                                 "p", ".", error);
  ASSERT_TRUE(back) << error;
  EXPECT_FALSE(back->stand_in_firmware);
}

struct BadProfile {
  const char *text;
  // Only the start of the message is compared, so a row may stop before the part of the wording it
  // does not care about.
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
      // Escapes the modem could not mean.
      {"port ttyUSB0\non AT reply \\q\n", "2: unknown escape \\q"},
      {"port ttyUSB0\non AT reply \\x2\n", "2: \\x takes two hex digits"},
      {"port ttyUSB0\non AT raw \\xZZ\n",
       "2: \\x takes two hex digits, as in \\x1a, not '\\xZZ'"},
      {"port ttyUSB0\non AT reply \\x2 | OK\n", "2: \\x takes two hex digits"},
      {"port ttyUSB0\non AT raw OK\\\n", "2: a \\ at the end escapes nothing"},
      {"port ttyUSB0\nstore KEY_NETWORK_NAME voda\\q\n", "2: unknown escape"},
      // Directives that stop short.
      {"port ttyUSB0\non AT+CSQ reply\n", "2: reply takes the answer's lines"},
      {"port ttyUSB0\non AT+CSQ reply # signal\n",
       "2: reply takes the answer's lines"},
      {"port ttyUSB0\non AT+CSQ raw\n", "2: raw takes the bytes"},
      {"port ttyUSB0\ndefault reply\n", "2: reply takes the answer's lines"},
      {"port ttyUSB0\non AT set reply OK\n", "2: set takes VAR=VALUE"},
      {"port ttyUSB0\non AT when set a=1 reply OK\n",
       "2: when takes VAR=VALUE"},
      {"port ttyUSB0\non AT after 10 after 20 reply OK\n",
       "2: after given twice"},
      {"port ttyUSB0\nstore KEY_PIN_CODE\n",
       "2: store KEY_PIN_CODE takes a value"},
      {"port ttyUSB0\nstore KEY_3G_STATE\n",
       "2: store KEY_3G_STATE takes a value (a number)"},
      {"port ttyUSB0\nstate\n", "2: state takes VAR=VALUE"},
      {"port ttyUSB0\nstate sim\n", "2: state takes VAR=VALUE, not 'sim'"},
      {"port ttyUSB0\nexpect KEY_3G_STATE\n",
       "2: expect KEY_3G_STATE takes a value"},
      {"port ttyUSB0\nexpect KEY_3G_STATE up\n",
       "2: expect KEY_3G_STATE takes a number"},
      {"port ttyUSB0\nexpect tool\n", "2: expect tool PATTERN"},
      {"port ttyUSB0\ntools fake\n", "2: tools takes real or stand-in"},
      {"port ttyUSB0\ntools stand-in now\n", "2: tools takes real or stand-in"},
      // Keys: the same words as store.
      {"port ttyUSB0\nexpect KEY_NO_SUCH 1\n", "2: unknown key 'KEY_NO_SUCH'"},
      // A slip in a key name is named with the key it was meant to be.
      {"port ttyUSB0\nstore KEY_PIN_COD 9472\n",
       "2: unknown key 'KEY_PIN_COD': did you mean 'KEY_PIN_CODE'?"},
      {"port ttyUSB0\nexpect KEY_Sim_Stat 1\n",
       "2: unknown key 'KEY_Sim_Stat': did you mean 'KEY_SIM_STATUS'?"},
      // What would only fail at the run is found by the check.
      {"port ttyUSB0 speed 12345\n", "1: speed takes a line speed: 1200, "},
      {"port ttyUSB0 speed 0\n", "1: speed takes a line speed"},
      {"port ttyUSB0\nrun sh ./nope.sh\n",
       "2: run names ./nope.sh, but there is no file ./nope.sh"},
      {"port ttyUSB0\nnetwork ./nope.sh -v\n", "2: network names ./nope.sh"},
      {"port ttyUSB0\nexpect no KEY_3G_STATE 1\n",
       "2: expect no takes tool, at or file"},
      {"port ttyUSB0\nexpect frobnicate\n",
       "2: expect takes exit, KEY_..., tool, at or file"},
      // Variables: each tested or shown is set somewhere, names exactly.
      {"port ttyUSB0\non AT+CFUN? reply +CFUN: {nosuchvar} | OK\n",
       "2: no variable 'nosuchvar': no state or set line"},
      {"port ttyUSB0\non AT when sim=pin reply OK\n", "2: no variable 'sim'"},
      {"port ttyUSB0\nstate Sim=pin\non AT+CPIN? when sim=pin reply OK\n",
       "3: no variable 'sim': did you mean 'Sim' (line 2)? variable names are "
       "compared exactly"},
      {"port ttyUSB0\nstate Sim=pin\non AT+CPIN=1 set sim=ready reply OK\n",
       "3: variable 'sim' differs from 'Sim' (line 2) only in case"},
      {"port ttyUSB0\ntool modem * when Sim=1 set x=1\nstate sim=pin x=0\n",
       "2: no variable 'Sim': did you mean 'sim' (line 3)?"},
      {"port ttyUSB0\non AT set port=x reply OK\n",
       "2: 'port' is the line's own"},
      {"port ttyUSB0\non AT reply {cfun\n", "2: { takes a variable name"},
      {"port ttyUSB0\non AT reply a}b\n", "2: a } without its {"},
  };
  for (const BadProfile &c : cases) {
    // Fresh for each row, so that a message left by the row before cannot pass for this one's.
    std::string error;
    EXPECT_FALSE(sim3g::parse_modem_profile(c.text, "t", ".", error)) << c.text;
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // prefix test.
    EXPECT_EQ(error.rfind(c.error_start, 0), 0u) << c.text << " -> " << error;
  }
}

// What a profile's texts become: a "#" after a blank starts a comment, one
// inside a word ("ATD#777") or escaped is text; "{var}" is the modem's or
// the line's value and "\{" a brace.
TEST(ModemProfileText, CommentsEscapesAndVariables) {
  std::string error;
  auto p = sim3g::parse_modem_profile(
      "port ttyUSB0   # the AT port\n"
      "state cfun=1\n"
      "on AT+CSQ   reply +CSQ: 17,99 | OK   # a good signal\n"
      "on ATD#777  reply CONNECT\n"
      "on AT+CUSD* reply +CUSD: 0,\"\\#100\\# \\{x\\}\",15 | OK\n"
      "on AT+CFUN? raw \\r\\n+CFUN: {cfun} {port} {speed}\\r\\n\n"
      "store KEY_NETWORK_NAME \"\"\n"
      "expect KEY_CARD_MODEL_NAME E1550\\tx   # the model\n",
      "t", ".", error);
  ASSERT_TRUE(p) << error;
  sim3g::Modem modem(*p);
  const sim3g::Port &usb0 = *p->port_named("ttyUSB0");
  // Each part between the bars is framed by its own CR LF before and after, hence the doubled pair
  // between the signal line and OK.
  EXPECT_EQ(modem.command(usb0, "AT+CSQ", 9600).bytes,
            "\r\n+CSQ: 17,99\r\n\r\nOK\r\n");
  EXPECT_EQ(modem.command(usb0, "ATD#777", 9600).bytes, "\r\nCONNECT\r\n");
  // The star in the rule takes the "=1", and the escaped # and braces arrive as plain characters.
  EXPECT_EQ(modem.command(usb0, "AT+CUSD=1", 9600).bytes,
            "\r\n+CUSD: 0,\"#100# {x}\",15\r\n\r\nOK\r\n");
  // A raw answer gets no framing beyond what it spells out. {cfun} comes from the state line,
  // {port} is the full device path and {speed} the speed of this very command, so the same port
  // answers at 9600 above and 115200 here.
  EXPECT_EQ(modem.command(usb0, "AT+CFUN?", 115200).bytes,
            "\r\n+CFUN: 1 /dev/ttyUSB0 115200\r\n");
  ASSERT_EQ(p->store.size(), 1u);
  EXPECT_EQ(p->store[0].text, "");
  ASSERT_EQ(p->expects.size(), 1u);
  // \t has become a tab, and the blanks before the comment are not part of the value.
  EXPECT_EQ(p->expects[0].value, "E1550\tx");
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
  // The usb ids are read as hexadecimal without a 0x prefix.
  EXPECT_EQ(p->vendor, 0x12d1);
  EXPECT_EQ(p->product, 0x1001);
  ASSERT_NE(p->port_for("/dev/modem2"), nullptr);
  // The lookup goes by the path the firmware opens, here the alias, and gives the port's own name;
  // a path no port line declares gives null.
  EXPECT_EQ(p->port_for("/dev/modem2")->name, "ttyUSB2");
  EXPECT_EQ(p->port_for("/dev/modem2")->speed, 115200);
  EXPECT_EQ(p->port_for("/dev/ttyUSB1"), nullptr);
  // The text keeps its newline, and neither marker line is part of it.
  EXPECT_EQ(p->files.at("/proc/ipw"), "1\n");
  ASSERT_EQ(p->store.size(), 2u);
  // The key decides the type, not the look of the value: the PIN stays text although it is all
  // digits, while the market profile becomes a number.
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

// One row of a running conversation with a single modem. Rows cannot be reordered or removed
// alone, since each may depend on state and on the reply count left by those before it.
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
  // The ^RSSI line precedes replies 2, 4, 6 and 8, counted over both ports; the silent row at the
  // wrong speed does not count. The lower-case command with a wrong PIN still matches, falls
  // through to the wildcard rule and leaves sim=pin, so the right PIN works next. ATE1 itself is
  // not echoed, as echo is set by its own rule; the command after it is.
  const Step steps[] = {
      {"ttyUSB0", "AT+CPIN?", 57600, "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"},
      {"ttyUSB0", "at+cpin=\"9999\"", 57600,
       "\r\n^RSSI:17\r\n\r\n+CME ERROR: incorrect password\r\n"},
      {"ttyUSB0", "AT+CPIN=\"1234\"", 57600, "\r\nOK\r\n"},
      {"ttyUSB0", "AT+CPIN?", 57600,
       "\r\n^RSSI:17\r\n\r\n+CPIN: READY\r\n\r\nOK\r\n"},
      {"ttyUSB2", "AT+CSQ", 57600, ""},  // not understood at this speed
      {"ttyUSB2", "AT+CSQ", 115200, "\r\n+CSQ: 17,99\r\n\r\nOK\r\n"},
      {"ttyUSB0", "AT+CSQ", 57600,
       "\r\n^RSSI:17\r\n\r\nERROR\r\n"},  // not on this port
      {"ttyUSB0", "ATD#777", 57600, "\r\nERROR\r\n"},
      {"ttyUSB0", "ATE1", 57600, "\r\n^RSSI:17\r\n\r\nOK\r\n"},
      {"ttyUSB0", "AT+CGMI", 57600,
       "AT+CGMI\r\r\nhuawei | HUAWEI\r\n\r\nOK\r\n"},
  };
  for (const Step &s : steps) {
    const sim3g::Answer a =
        modem.command(std::string(s.port) == "ttyUSB0" ? usb0 : usb2, s.command,
                      s.baud);
    // Silence is a flag of its own, checked apart from the bytes.
    EXPECT_EQ(a.silent, s.reply.empty()) << s.command;
    EXPECT_EQ(a.bytes, s.reply) << s.command << " at " << s.baud;
  }
  EXPECT_EQ(modem.state().at("sim"), "ready");
  EXPECT_EQ(modem.command(usb0, "AT+CGMI", 57600).delay_ms, 300);

  // Which line answered: a rule's, or the default for a command no rule
  // was written for.
  const sim3g::Answer ruled = modem.command(usb2, "AT+CSQ", 115200);
  // The AT+CSQ rule is the 11th line of kPinStick, so a line added above it there changes this
  // number.
  EXPECT_EQ(ruled.rule_line, 11);
  EXPECT_FALSE(ruled.by_default);
  const sim3g::Answer unknown = modem.command(usb0, "AT^SYSINFO", 57600);
  EXPECT_TRUE(unknown.by_default);
  // Profile lines count from 1, which leaves 0 to mean that no rule answered.
  EXPECT_EQ(unknown.rule_line, 0);

  // The diagnostic PIN frames arrive through the firmware's modem tool.
  EXPECT_EQ(modem.tool_ran("auto_apn"), "");
  // The result is the assignment the matching tool line made, or an empty string when none
  // matches, as for auto_apn above. The same dial command was answered with ERROR before this ran.
  EXPECT_EQ(modem.tool_ran("modem -v 0x16d5 -p 0x6502 -m 0x06 -M d200007bfc7e"),
            "pin=entered");
  // A search instead of a comparison, because echo is on by now and the command comes back ahead
  // of the reply.
  EXPECT_NE(modem.command(usb0, "ATD#777", 57600).bytes.find("CONNECT"),
            std::string::npos);
}

// A recording is read with its profile, so that a missing or broken one
// is a fault of the profile, reported at the port that replays it.
TEST(ModemProfileFile, ReadsTheRecordingsOfItsPorts) {
  const std::string dir = testing::TempDir() + "/sim3g-recording";
  std::filesystem::create_directories(dir);
  // The stream is a temporary, closed at the end of its statement, so the text is on disk before
  // the returned path is loaded.
  auto write = [&](const std::string &name, const std::string &text) {
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  write("signal.script", "w 0 AT+CSQ^M\nr 20 ^M^J+CSQ: 21,99^M^J^M^JOK^M^J\n");
  write("broken.script", "w 0 AT^M\nx 1 what\n");
  std::string error;
  // The recording is named without a directory and is found beside the profile, not in the working
  // directory.
  auto good = sim3g::load_modem_profile(write("good.profile",
                                              "port ttyUSB0\nport ttyUSB2 "
                                              "replay signal.script\n"),
                                        error);
  ASSERT_TRUE(good) << error;
  ASSERT_EQ(good->ports[1].script.size(), 2u);
  EXPECT_EQ(good->ports[1].script[0].data, "AT+CSQ\r");

  const std::string missing =
      write("missing.profile",
            "port ttyUSB0\n\nport ttyUSB2 replay gone.script\n");
  EXPECT_FALSE(sim3g::load_modem_profile(missing, error));
  EXPECT_EQ(error, missing + ":3: cannot read the recording " + dir +
                       "/gone.script: No such file or directory");

  const std::string broken =
      write("broken.profile", "port ttyUSB2 replay broken.script\n");
  EXPECT_FALSE(sim3g::load_modem_profile(broken, error));
  // A fault inside the recording is reported with the recording's own path and line, 2 here,
  // although the profile has a single line.
  EXPECT_EQ(error.rfind(dir + "/broken.script:2: not an r, w, f or Q line", 0),
            0u)
      << error;

  EXPECT_FALSE(sim3g::load_modem_profile(dir + "/none.profile", error));
  EXPECT_EQ(error,
            "cannot read " + dir + "/none.profile: No such file or directory");
  // On Linux a directory can be opened for reading and fails only at the read, so this covers the
  // read's error rather than the open's.
  EXPECT_FALSE(sim3g::load_modem_profile(dir, error));
  EXPECT_EQ(error, "cannot read " + dir + ": Is a directory");
  std::filesystem::remove_all(dir);
}

constexpr char kOnePortStick[] = R"(about one port
tools   stand-in
port    ttyUSB2 as /dev/modem2
on AT+CSQ   reply +CSQ: 17,99 | OK
on AT       reply OK
)";

// A router with the one-port stick, its ports open and its files laid out.
class SimulatedRouter : public ::testing::Test {
 protected:
  // The order matters: the session needs the parsed profile and a working sandbox, and the sandbox
  // is laid out last because it takes the terminals that open_ports created. A failed ASSERT here
  // keeps the test body from running on a half-built router.
  void SetUp() override {
    profile = sim3g::parse_modem_profile(kOnePortStick, "one", ".", error);
    ASSERT_TRUE(profile) << error;
    ASSERT_TRUE(sandbox.ok()) << error;
    session = std::make_unique<sim3g::Session>(*profile, sandbox);
    ASSERT_TRUE(session->open_ports(error) &&
                sandbox.build(*profile, session->ptys(), error))
        << error;
  }
  // Reads in binary and to the end, so NUL and CR bytes survive. A file that was never written
  // reads as empty, which the comparisons then report.
  std::string contents(const char *name) const {
    std::ifstream in(sandbox.root() + "/3gsim/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)),
                       std::istreambuf_iterator<char>());
  }

  // Declared before the sandbox, whose initializer takes it; members are initialized in this
  // order. The session comes last and is therefore destroyed before the profile and sandbox it was
  // built from.
  std::string error;
  std::optional<sim3g::ModemProfile> profile;
  sim3g::Sandbox sandbox{error};
  std::unique_ptr<sim3g::Session> session;
};

TEST_F(SimulatedRouter, ModemPulledOutMidReplyVanishesAndComesBack) {
  sim3g::Session &session = *this->session;
  // Set before the run, so that the first reply is the one cut short.
  session.unplug_mid_reply();
  session.on_tick([&session](double t) {
    std::string why;
    // Waiting past half a second gives the script time to see the hang-up and find the port gone.
    // If the port were back before that check, the script would exit with 3. Once replugged, the
    // condition is false and later ticks do nothing.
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
  // Exit status 0 means the script passed its check that the port had vanished and got through the
  // second exchange.
  EXPECT_EQ(session.run({"sh", "-c", script}, std::getenv("PATH"), 20, error),
            0)
      << error;
  // The first 11 of the 21 bytes of "\r\n+CSQ: 17,99\r\n\r\nOK\r\n".
  EXPECT_EQ(contents("half"), "\r\n+CSQ: 17,");
  EXPECT_EQ(contents("again"), "\r\nOK\r\n");
  EXPECT_FALSE(session.unplugged());
  std::vector<std::string> notes;
  for (const sim3g::Event &e : session.events())
    if (e.kind == '!') notes.push_back(e.text);
  // Exact equality also shows that the fault fired once: the reply on the fresh port did not
  // trigger another unplugging.
  EXPECT_EQ(notes, (std::vector<std::string>{"unplugged", "plugged back"}));
}

TEST_F(SimulatedRouter, InjectedBytesReachThePortAsTheyStand) {
  sim3g::Session &session = *this->session;
  // 13 bytes with a NUL in second place, hence the explicit length. The 0xff, NUL and CR are bytes
  // that a terminal not in raw mode could alter or act on.
  const std::string noise("\xff\x00\r\n^RSSI:9\r\n", 13);
  bool sent = false;
  // The delay lets the shell open the port first, and the flag limits the noise to one injection
  // however many ticks follow. It is captured by reference, so it has to outlive the run below.
  session.on_tick([&](double t) {
    if (!sent && t > 0.2) session.inject("ttyUSB2", noise);
    sent = sent || t > 0.2;
  });
  const std::string script =
      R"(head -c 13 < "$LIB3G_ROOT/dev/ttyUSB2" > "$LIB3G_ROOT/3gsim/heard")";
  // head ends only after 13 bytes, so a dropped byte would keep the script from finishing instead
  // of giving a short file.
  EXPECT_EQ(session.run({"sh", "-c", script}, std::getenv("PATH"), 20, error),
            0)
      << error;
  EXPECT_EQ(contents("heard"), noise);
}

}  // namespace
