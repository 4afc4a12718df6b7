// The connection open end to end, on the scripted modem and the virtual
// clock: what the modem hears, what the firmware's shell runs, what the
// store holds at the end, and how long the open sleeps.
#include <syslog.h>

#include <climits>
#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bringup/open_tables.h"
#include "case_names.h"
#include "device/families.h"
#include "fakes.h"
#include "lib_3g.h"

namespace {

using l3gtest::FakeModem;
using lib3g::UsbId;

// Runs open_3g_connection() from start to end for a table of modems, SIM states and market
// profiles. A Scenario holds both the arrangement and the expectations, and its defaults describe
// a successful open, so a row states just what differs. OpenTest::arrange() writes the files,
// store keys and modem replies before the call, and check() afterwards compares the result, the
// store, the order of events, the commands that must not be sent, the tools started and the time
// slept. Tests below the table cover what one open cannot show, such as the count of failed PINs
// over several opens, and the order of the quirk tables.
constexpr int kUnset = INT_MIN;  // the key holds nothing

// Replies of a healthy Huawei-style stick with a SIM that needs no PIN.
const char kCpinReady[] = "\r\n+CPIN: READY\r\n\r\nOK\r\n";
const char kCpinSimPin[] = "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n";
// For modems asked with "AT+CAD?" these take the place of the two "+CPIN" replies above: 0 makes
// the open treat the SIM as waiting for its PIN, 1 as ready.
const char kCadPinNeeded[] = "\r\n+CAD: 0\r\n\r\nOK\r\n";
const char kCadReady[] = "\r\n+CAD: 1\r\n\r\nOK\r\n";
// One refusal in its two forms: a modem reports errors as text or as a number, and 16 is the
// number for an incorrect password. The open has to recognise both.
const char kRejectedVerbose[] = "\r\n+CME ERROR: incorrect password\r\n";
const char kRejectedNumeric[] = "\r\n+CME ERROR: 16\r\n";

// One more modem reply. Rows leave the port empty unless the answer has to depend on it.
struct Rule {
  std::string command;
  std::string reply;
  std::string port;
};

// What the open leaves in the store.
struct Keys {
  // The defaults are the keys after a successful open with a ready SIM. kUnset demands that the
  // key is absent, which is not the same as holding 0.
  int state = 1;
  int init_done = 1;
  int error = 0;
  int sim = 1;
  int locked = kUnset;
  int monitor = 1;
  int fail_count = kUnset;
};

// The setters return the object, so a row is written as one chain. Those for store keys, modem
// rules and files add to what is there; the others replace the earlier value.
struct Scenario {
  explicit Scenario(std::string n) : name(std::move(n)) {}
  std::string name;
  // Arrangement.
  UsbId usb{0x12d1, 0x1436};  // Huawei E173; {0, 0}: no "/var/usbserial"
  UsbId card{0, 0};           // {0, 0}: no card record
  std::vector<std::pair<uint32_t, int>> ints;
  std::vector<std::pair<uint32_t, std::string>> strs;
  // The command that the replies in sim belong to. Modems with a PIN query of their own change
  // both together through query().
  std::string sim_query = "AT+CPIN?\r";
  // The last reply repeats when the SIM is asked more often than there are replies.
  // PinAcceptedSimStillWaiting relies on this: one reply, two queries, and the SIM still wants its
  // PIN.
  std::vector<std::string> sim{kCpinReady};  // its replies, in turn
  std::vector<Rule> rules;                   // more modem replies
  std::vector<std::pair<std::string, std::string>> files;
  // Expectations.
  int result = 0;
  Keys keys;
  // Events ("AT port command", "SLEEP n", "SHELL ...", "LOG ...") that must
  // appear in this order; others may come between them.
  std::vector<std::string> events;
  std::vector<std::string> never;              // command prefixes never sent
  std::vector<std::string> shell{"auto_apn"};  // the open's own commands
  int slept_s = -1;                            // -1: not checked

  Scenario &id(int v, int p) {
    usb = {v, p};
    return *this;
  }
  Scenario &card_id(int v, int p) {
    card = {v, p};
    return *this;
  }
  Scenario &profile(int p) {
    ints.push_back({KEY_MARKET_PROFILE, p});
    return *this;
  }
  Scenario &set(uint32_t key, int v) {
    ints.push_back({key, v});
    return *this;
  }
  // A quoted value such as "0000" selects this overload, and a plain 0 selects the one for int,
  // because it matches that exactly.
  Scenario &set(uint32_t key, std::string v) {
    strs.push_back({key, std::move(v)});
    return *this;
  }
  // The PIN is stored as text, so leading zeros survive.
  Scenario &pin(std::string p) { return set(KEY_PIN_CODE, std::move(p)); }
  Scenario &query(std::string q, std::vector<std::string> r) {
    sim_query = std::move(q);
    sim = std::move(r);
    return *this;
  }
  Scenario &answers(std::vector<std::string> r) {
    sim = std::move(r);
    return *this;
  }
  Scenario &on(std::string c, std::string r, std::string port = "") {
    rules.push_back({std::move(c), std::move(r), std::move(port)});
    return *this;
  }
  Scenario &file(std::string path, std::string content) {
    files.push_back({std::move(path), std::move(content)});
    return *this;
  }
  Scenario &returns(int r) {
    result = r;
    return *this;
  }
  Scenario &expect(Keys k) {
    keys = k;
    return *this;
  }
  Scenario &in_order(std::vector<std::string> e) {
    events = std::move(e);
    return *this;
  }
  Scenario &not_sent(std::vector<std::string> n) {
    never = std::move(n);
    return *this;
  }
  Scenario &runs(std::vector<std::string> s) {
    shell = std::move(s);
    return *this;
  }
  Scenario &sleeps(int s) {
    slept_s = s;
    return *this;
  }
};

void PrintTo(const Scenario &s, std::ostream *os) { *os << s.name; }

// The open ended early: opening state left, no completion.
Keys refused(int error, int sim) {
  // State 4 is what an open that ends early leaves. The completion and monitor keys are written at
  // the end of a full open, so here they must be absent.
  Keys k;
  k.state = 4;
  k.init_done = kUnset;
  k.error = error;
  k.sim = sim;
  k.monitor = kUnset;
  return k;
}

// Works on its own copy and returns it, so a row can change one key of a temporary: with(Keys{},
// &Keys::sim, 2) is a successful open without a SIM.
Keys with(Keys k, int Keys::*field, int value) {
  k.*field = value;
  return k;
}

// The firmware tools the open itself starts; the queries it calls run
// their own ("ls -al ...", "ln -sf ...").
bool is_open_tool(const std::string &command) {
  // The whole command is compared, so the same tool started with other arguments is not counted as
  // the open's own.
  for (const char *tool :
       {"auto_apn", "get_3g_status -d", "hotplug unload &", "wmc_tools -v"})
    if (command == tool) return true;
  return false;
}

// The first expected event not found in order, or "" when all were.
std::string missing_in_order(const std::vector<std::string> &events,
                             const std::vector<std::string> &expected) {
  // Each match moves the position past the event it used, so an event expected twice has to occur
  // twice. For the events A, B, A the list A, A is found, while B, B returns "B". Taking the
  // earliest match never spoils a later one.
  size_t at = 0;
  for (const std::string &want : expected) {
    while (at < events.size() && events[at] != want) ++at;
    if (at == events.size()) return want;
    ++at;
  }
  return "";
}

// Escapes each line with show(), so carriage returns and line feeds in commands stay visible in a
// failure message.
std::string joined(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out += "  " + l3gtest::show(l) + "\n";
  return out;
}

class OpenTest : public l3gtest::LibTest {
 protected:
  // The first rule accepts any command with OK, which is how PIN entries and radio switches
  // succeed without a rule of their own. The specific queries follow, and a row's rules are added
  // after these so that they can take their place.
  void healthy_modem() {
    modem().on("AT*", "\r\nOK\r\n");
    modem().on("ATEI\r",
               "\r\nManufacturer: huawei\r\nModel: E173\r\nRevision: "
               "11.126.85.00.209\r\n\r\nOK\r\n");
    modem().on("AT+CGMM\r", "\r\nE173\r\n\r\nOK\r\n");
    modem().on("AT+CSQ\r", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    modem().on("AT+COPS?\r", "\r\n+COPS: 0,0,\"Telkomsel\",2\r\n\r\nOK\r\n");
    modem().on("AT+CFUN?\r", "\r\n+CFUN: 1\r\n\r\nOK\r\n");
    // A GSM stick knows no CDMA data mode.
    modem().on("AT+CRM?\r", "\r\nERROR\r\n");
    // This subscriber number begins with 510 and 10, the pair that OperatorLockAllowsOwnSim locks
    // the device to.
    modem().on("AT+CIMI\r", "\r\n510100123456789\r\n\r\nOK\r\n");
  }

  // The order decides what a row can override: the default port links are written before the row's
  // files, and the healthy replies are set before the row's rules.
  void arrange(const Scenario &s) {
    char line[64];
    if (s.usb != UsbId{0, 0}) attach_modem(s.usb.vendor, s.usb.product);
    if (s.card != UsbId{0, 0}) {
      // The record is two hexadecimal numbers of four digits: {0x02f2, 0x0100} becomes "02f2
      // 0100".
      std::snprintf(line, sizeof line, "%04x %04x\n", s.card.vendor,
                    s.card.product);
      write_file("/var/config/card_id", line);
    }
    // Both port links name the same node (what the firmware's "ls" pipelines
    // left there; the fake shell does not run them).
    write_file("/var/config/modem", "ttyUSB0\n");
    write_file("/var/config/modem2", "ttyUSB0\n");
    for (const auto &kv : s.ints) set_int(kv.first, kv.second);
    for (const auto &kv : s.strs) set_str(kv.first, kv.second);
    for (const auto &f : s.files) write_file(f.first, f.second);
    healthy_modem();
    if (!s.sim.empty()) modem().on_seq(s.sim_query, s.sim);
    for (const Rule &r : s.rules) modem().on(r.command, r.reply, r.port);
  }

  // Turns an absent key into kUnset, so that one comparison covers both a wrong value and a key
  // that should not exist.
  int value(uint32_t key) const { return get_int(key).value_or(kUnset); }

  void check(const Scenario &s, int result) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(value(KEY_3G_STATE), s.keys.state);
    EXPECT_EQ(value(KEY_3G_INIT_DONE), s.keys.init_done);
    EXPECT_EQ(value(KEY_3G_ERROR_CODE), s.keys.error);
    EXPECT_EQ(value(KEY_SIM_STATUS), s.keys.sim);
    EXPECT_EQ(value(KEY_DEVICE_LOCKED), s.keys.locked);
    EXPECT_EQ(value(KEY_STATUS_MONITOR), s.keys.monitor);
    EXPECT_EQ(value(KEY_PIN_FAIL_COUNT), s.keys.fail_count);

    const std::vector<std::string> &events = fakes_->events;
    EXPECT_EQ(missing_in_order(events, s.events), "") << "events were:\n"
                                                      << joined(events);
    // The search looks at the start of a command alone. "AT+CPIN=" therefore forbids the PIN entry
    // but allows the query "AT+CPIN?", while "AT" forbids the modem to be addressed at all.
    for (const std::string &prefix : s.never) {
      for (const auto &e : modem().exchanges()) {
        EXPECT_NE(e.command.rfind(prefix, 0), 0u)
            << e.port << " " << l3gtest::show(e.command);
      }
    }

    // The filtered list has to match exactly, in order and number, so a tool started twice fails
    // as well.
    std::vector<std::string> tools;
    for (const std::string &c : fakes_->shell_commands)
      if (is_open_tool(c)) tools.push_back(c);
    EXPECT_EQ(tools, s.shell);
    if (s.slept_s >= 0) {
      EXPECT_EQ(fakes_->slept_us(), s.slept_s * 1000000LL);
    }

    // Every exchange of the open waits 1 s for the modem; the queries it
    // calls choose their own waits.
    for (const auto &e : modem().exchanges()) {
      // The check is limited to the setting commands, which the open sends itself; a plain query
      // may come from a function with another wait.
      if (e.command.rfind("AT+CPIN=", 0) == 0 ||
          e.command.rfind("AT+CFUN=", 0) == 0) {
        EXPECT_EQ(e.wait_seconds * 1000000 + e.wait_microseconds, 1000000);
      }
    }

    // No line shows a PIN.
    for (const auto &kv : s.strs) {
      // The digits are searched for anywhere in a line, so a new row needs a PIN that occurs in no
      // other log text. "6344", for instance, is part of kPinFailedLine.
      if (kv.first != KEY_PIN_CODE && kv.first != KEY_DEFAULT_PIN) continue;
      for (const auto &l : fakes_->logs) {
        EXPECT_EQ(l.line.find(kv.second), std::string::npos) << l.line;
      }
    }
  }

  // The store has to be complete before the call, and the keys are read once the open has
  // returned.
  void run(const Scenario &s) {
    arrange(s);
    check(s, open_3g_connection(handle()));
  }
};

// ---- The scenario table

const char kEnd0[] = "LOG init......end[0]\n";
// The closing line carries the result of the open. Placed last in a row's list, it also proves
// that the steps before it were finished by then.
const char kEndFail[] = "LOG init......end[-1]\n";
const char kPinFailedLine[] =
    "LOG lib_3g.c 6344 ---- Check PIN Failed,please input the right PIN "
    "code.";

std::vector<Scenario> scenarios() {
  std::vector<Scenario> all;
  // Takes the row by value because the setters return a reference to a temporary, which is gone at
  // the end of the statement; the copy is what the table keeps.
  auto add = [&all](Scenario s) { all.push_back(std::move(s)); };

  // ---- SIM stage
  add(Scenario("ReadySimOnPlainModem")
          .in_order({"AT /dev/modem AT+CPIN?\\r", "AT /dev/modem AT+CFUN?\\r",
                     "AT /dev/modem AT+CRM?\\r", "SHELL auto_apn", "SLEEP 2",
                     kEnd0})
          .not_sent({"AT+CPIN=", "AT+CFUN=", "AT+CRM="})
          .sleeps(2));
  // A missing SIM is recorded as status 2 but does not stop the open: the radio check and the APN
  // tool still run and the result is 0.
  add(Scenario("NoSim")
          .answers({"\r\n+CME ERROR: SIM not inserted\r\n"})
          .expect(with(Keys{}, &Keys::sim, 2))
          .in_order({"AT /dev/modem AT+CPIN?\\r",
                     "LOG lib_3g.c: open_3g_connection() SIM not inserted!! "
                     "Please check if SIM card is inserted",
                     "AT /dev/modem AT+CFUN?\\r", "SHELL auto_apn", kEnd0})
          .sleeps(2));
  // 10 is the numeric form of the report in the row above, so the same status has to come out.
  add(Scenario("NoSimNumericReport")
          .answers({"\r\n+CME ERROR: 10\r\n"})
          .expect(with(Keys{}, &Keys::sim, 2)));
  // With an empty reply the SIM status is not written, and the configured PIN is held back, so no
  // attempt is spent on a SIM in an unknown state.
  add(Scenario("SimStateUndeterminedEntersNoPin")
          .pin("1234")
          .answers({""})
          .expect(with(Keys{}, &Keys::sim, kUnset))
          .not_sent({"AT+CPIN="}));
  {
    // A PIN that is needed but missing or malformed is noted as error 1 with SIM status 0. The
    // open still completes and returns 0, unlike after a PIN the modem rejected.
    Keys k;
    k.sim = 0;
    k.error = 1;
    add(Scenario("PinNeededNoneConfigured")
            .answers({kCpinSimPin})
            .expect(k)
            .in_order({"AT /dev/modem AT+CPIN?\\r", "AT /dev/modem AT+CFUN?\\r",
                       "SHELL auto_apn", kEnd0})
            .not_sent({"AT+CPIN="})
            .sleeps(2));
    // A PIN that could end or extend the command is never sent.
    add(Scenario("PinWithQuoteNeverSent")
            .pin("12\";ATD1")
            .answers({kCpinSimPin})
            .expect(k)
            .in_order({"LOG PIN code is not 4 to 8 digits; not entered", kEnd0})
            .not_sent({"AT+CPIN="}));
    add(Scenario("PinTooShortNeverSent")
            .pin("12")
            .answers({kCpinSimPin})
            .expect(k)
            .not_sent({"AT+CPIN="}));
  }
  // The SIM is asked again 5 s after the entry, and that second answer decides the status. With
  // the 2 s at the end this makes 7 s.
  add(Scenario("PinAcceptedSimReadyAfterwards")
          .pin("1234")
          .answers({kCpinSimPin, kCpinReady})
          .in_order({"AT /dev/modem AT+CPIN?\\r",
                     "AT /dev/modem AT+CPIN=\"1234\"\\r", "SLEEP 5",
                     "AT /dev/modem AT+CPIN?\\r", "AT /dev/modem AT+CFUN?\\r",
                     "SHELL auto_apn", "SLEEP 2", kEnd0})
          .sleeps(7));
  {
    Keys k;
    k.sim = 0;
    // Error 10 sets this case apart from error 1: the modem accepted the PIN, but the SIM went on
    // asking for one.
    k.error = 10;
    add(Scenario("PinAcceptedSimStillWaiting")
            .pin("1234")
            .answers({kCpinSimPin})
            .expect(k)
            .in_order({"AT /dev/modem AT+CPIN=\"1234\"\\r", "SLEEP 5",
                       "AT /dev/modem AT+CPIN?\\r", kEnd0})
            .sleeps(7));
  }
  for (const char *reply : {kRejectedVerbose, kRejectedNumeric}) {
    // Comparing addresses is enough to pick the name, as the loop runs over those two arrays
    // themselves. A rejection ends the open at once: no radio query, no tool and no sleep follow.
    add(Scenario(reply == kRejectedVerbose ? "PinRejectedVerbose"
                                           : "PinRejectedNumeric")
            .pin("1234")
            .answers({kCpinSimPin})
            .on("AT+CPIN=\"1234\"\r", reply)
            .returns(-1)
            .expect(refused(1, 0))
            .in_order(
                {"AT /dev/modem AT+CPIN=\"1234\"\\r", kPinFailedLine, kEndFail})
            .not_sent({"AT+CFUN?"})
            .runs({})
            .sleeps(0));
  }
  {
    // Two failures are already on record, so the default PIN stays unused and the outcome is that
    // of a SIM whose PIN was never configured. The count itself is left at 2.
    Keys k;
    k.sim = 0;
    k.error = 1;
    k.fail_count = 2;
    add(Scenario("Profile11DefaultPinNotTriedAfterTwoFailures")
            .profile(11)
            .set(KEY_DEFAULT_PIN, "0000")
            .set(KEY_PIN_FAIL_COUNT, 2)
            .answers({kCpinSimPin})
            .expect(k)
            .not_sent({"AT+CPIN="}));
  }
  // An accepted PIN sets the count from 1 back to 0, so the failures counted are those in a row.
  add(Scenario("Profile12DefaultPinAcceptedResetsCount")
          .profile(12)
          .set(KEY_DEFAULT_PIN, "0000")
          .set(KEY_PIN_FAIL_COUNT, 1)
          .answers({kCpinSimPin, kCpinReady})
          .expect(with(Keys{}, &Keys::fail_count, 0))
          .in_order({"LOG Try default PIN Code",
                     "AT /dev/modem AT+CPIN=\"0000\"\\r", "SLEEP 5", kEnd0}));
  // The count was absent before and is 0 afterwards: under this profile an accepted configured PIN
  // writes it as well, not just the default one.
  add(Scenario("Profile12ConfiguredPinWinsOverDefault")
          .profile(12)
          .pin("4321")
          .set(KEY_DEFAULT_PIN, "0000")
          .answers({kCpinSimPin, kCpinReady})
          .expect(with(Keys{}, &Keys::fail_count, 0))
          .in_order({"AT /dev/modem AT+CPIN=\"4321\"\\r", kEnd0})
          .not_sent({"AT+CPIN=\"0000"}));
  // C-motech CNU-550 of the SkyLink PIN family: CHV1 state and entry.
  add(Scenario("Profile17Chv1Accepted")
          .profile(17)
          .id(0x16d8, 0x5543)
          .pin("1234")
          .query("AT$$CHV1?\r", {"\r\n$$CHV1: 1,0,1,1\r\n\r\nOK\r\n",
                                 "\r\n$$CHV1: 1,0,1,0\r\n\r\nOK\r\n"})
          .on("AT$$CHV1=1234\r", "$$CHV1: 1\r\n\r\nOK\r\n")
          .in_order({"AT /dev/modem AT$$CHV1?\\r",
                     "AT /dev/modem AT$$CHV1=1234\\r", "LOG Check PIN Success",
                     "SLEEP 5", "AT /dev/modem AT$$CHV1?\\r", kEnd0})
          .not_sent({"AT+CPIN"}));
  // The plain ERROR counts as a rejection and ends the open like a refused "AT+CPIN=", though with
  // a log line of its own.
  add(Scenario("Profile17Chv1Rejected")
          .profile(17)
          .id(0x16d8, 0x5543)
          .pin("1234")
          .query("AT$$CHV1?\r", {"\r\n$$CHV1: 1,0,1,1\r\n\r\nOK\r\n"})
          .on("AT$$CHV1=1234\r", "\r\nERROR\r\n")
          .returns(-1)
          .expect(refused(1, 0))
          .in_order({"AT /dev/modem AT$$CHV1=1234\\r",
                     "LOG Check PIN Failed,please input the right PIN code.",
                     kEndFail})
          .runs({}));
  // Profile 4 takes Novatel modems only.
  add(Scenario("Profile4RefusesHuawei")
          .profile(4)
          .id(0x12d1, 0x1001)
          .returns(-1)
          .expect(refused(0, kUnset))
          .in_order({kEndFail})
          .not_sent({"AT"})
          .runs({})
          .sleeps(0));
  // The same USB id passes without a card record in Profile4AcceptsNovatel, so the record is what
  // causes this refusal.
  add(Scenario("Profile4RefusesForeignCardRecord")
          .profile(4)
          .id(0x1410, 0x7001)
          .card_id(0x02f2, 0x0100)
          .returns(-1)
          .expect(refused(0, kUnset))
          .not_sent({"AT"})
          .runs({}));
  add(Scenario("Profile4AcceptsNovatel").profile(4).id(0x1410, 0x7001));

  // The AT port: the PIN entry and the radio switch go to it.
  struct PortCase {
    // The port named here is the one for the PIN entry and the radio switch; the radio query is
    // expected on /dev/modem in all four cases.
    const char *name;
    UsbId id;
    const char *port;
  };
  for (const PortCase &c :
       {PortCase{"PortModem2ForSierraBuiltIn", {0x1199, 0x68a3}, "/dev/modem2"},
        PortCase{"PortTtyAcm1", {0x230d, 0x0001}, "/dev/ttyACM1"},
        PortCase{"PortTtyUsb2ForSierraAc880", {0x1199, 0x6850}, "/dev/ttyUSB2"},
        PortCase{"PortModemForOthers", {0x12d1, 0x1436}, "/dev/modem"}}) {
    const std::string p = c.port;
    // The radio reports itself off, which forces the switch-on that shows the port. The sleeps are
    // 5 s after the PIN, 5 s after the switch and 2 s at the end.
    add(Scenario(c.name)
            .id(c.id.vendor, c.id.product)
            .pin("1234")
            .answers({kCpinSimPin, kCpinReady})
            .on("AT+CFUN?\r", "\r\n+CFUN: 0\r\n\r\nOK\r\n")
            .in_order({"AT " + p + " AT+CPIN=\"1234\"\\r", "SLEEP 5",
                       "AT /dev/modem AT+CFUN?\\r", "AT " + p + " AT+CFUN=1\\r",
                       "SLEEP 5", "SHELL auto_apn", kEnd0})
            .sleeps(12));
  }
  // Start-up quirks.
  add(Scenario("StartupResetOfHuaweiE1506")
          .id(0x12d1, 0x1506)
          .in_order({"AT /dev/modem2 ATZ\\r", "SLEEP 2",
                     "AT /dev/modem AT+CFUN=0\\r", "SLEEP 2",
                     "AT /dev/modem AT+CFUN=1\\r", "SLEEP 2",
                     "AT /dev/modem AT+CPIN?\\r",
                     // The radio stage sets its data mode all the same.
                     "AT /dev/modem2 AT+CRM=1\\r", "SLEEP 2",
                     "AT /dev/modem AT+CFUN?\\r", kEnd0})
          .sleeps(10));
  // The echo is switched off before the first query, and the radio is cycled only after the SIM
  // was asked. The monitor key stays absent for this modem.
  add(Scenario("StartupEchoOff")
          .id(0x1c9e, 0x9801)
          .expect(with(Keys{}, &Keys::monitor, kUnset))
          .in_order({"AT /dev/modem2 ATE0\\r", "SLEEP 2",
                     "LOG lib_3g.c: open_3g_connection()",
                     "AT /dev/modem AT+CPIN?\\r", "AT /dev/modem AT+CFUN=0\\r",
                     "SLEEP 2", "AT /dev/modem AT+CFUN=1\\r", "SLEEP 2",
                     "AT /dev/modem AT+CFUN?\\r", kEnd0})
          .sleeps(8));
  // The modem is started by a tool, and the SIM counts as ready although no PIN query was sent.
  add(Scenario("ToolStartedModemSkipsSimQuery")
          .id(0x1004, 0x61aa)
          .runs({"wmc_tools -v", "auto_apn"})
          .not_sent({"AT+CPIN"}));
  // Here the SIM is not asked either, but its status key stays absent.
  add(Scenario("IburstHasNoSimQuery")
          .id(0x0482, 0x0204)
          .expect(with(Keys{}, &Keys::sim, kUnset))
          .not_sent({"AT+CPIN"}));

  // ---- Radio stage
  add(Scenario("RadioResetLowPowerCycle")
          .id(0x106c, 0x3718)
          .in_order({"AT /dev/modem2 AT+CFUN=4\\r", "SLEEP 2",
                     "AT /dev/modem2 AT+CFUN=0\\r", "SLEEP 2",
                     "AT /dev/modem2 AT+CFUN=1\\r", "SLEEP 4",
                     "LOG check setting!!\n", "AT /dev/modem AT+CFUN?\\r",
                     kEnd0})
          .sleeps(10));
  add(Scenario("RadioResetRfOn")
          .id(0x201e, 0x1008)
          .in_order({"AT /dev/modem2 AT+RF=1\\r", "SLEEP 5",
                     "AT /dev/modem AT+CFUN?\\r", kEnd0})
          .sleeps(7));
  add(Scenario("RadioOnSecondaryPort")
          .id(0x0fce, 0xd103)
          .in_order({"AT /dev/modem2 AT+CFUN=1\\r", "SLEEP 2",
                     "AT /dev/modem AT+CFUN?\\r", kEnd0})
          .sleeps(4));
  // Getting a mode in the answer is what marks the modem; the ERROR of the healthy replies leads
  // to no setting. The change costs 2 s on top of the final 2 s.
  add(Scenario("EvdoModemGetsDataMode")
          .on("AT+CRM?\r", "\r\n+CRM: 2\r\n\r\nOK\r\n")
          .in_order({"AT /dev/modem AT+CRM?\\r",
                     "LOG THIS IS EVDO MODEM CARD!!\n",
                     "AT /dev/modem AT+CRM=1\\r", "SLEEP 2", kEnd0})
          .sleeps(4));
  // Read together with the two rows after it: this profile sends the preferred mode although the
  // switch is 0, while otherwise the switch has to be 1. The stored 1 becomes a 2 in the command.
  add(Scenario("Profile9AppliesPreferredModeWithSwitchOff")
          .profile(9)
          .id(0x19d2, 0x0073)
          .set(KEY_PREFER_MODE, 1)
          .set(KEY_PREFER_MODE_ENABLE, 0)
          .in_order({"AT /dev/modem AT+CRM?\\r",
                     "AT /dev/modem AT^PREFMODE=2\\r", "SHELL auto_apn",
                     kEnd0}));
  add(Scenario("SwitchOnAppliesPreferredMode")
          .id(0x19d2, 0x0073)
          .set(KEY_PREFER_MODE, 1)
          .set(KEY_PREFER_MODE_ENABLE, 1)
          .in_order({"AT /dev/modem AT^PREFMODE=2\\r", "SHELL auto_apn"}));
  add(Scenario("SwitchOffLeavesPreferredMode")
          .id(0x19d2, 0x0073)
          .set(KEY_PREFER_MODE, 1)
          .not_sent({"AT^PREFMODE"}));
  {
    // The lock is reported through its own key; the error code stays 0. The SIM had been found
    // ready before, hence status 1.
    Keys k = refused(0, 1);
    k.locked = 1;
    add(Scenario("OperatorLockRefusesForeignSim")
            .set(KEY_OPLOCK_ENABLE, 1)
            .set(KEY_OPLOCK_MCC(0), "510")
            .set(KEY_OPLOCK_MNC(0), "10")
            .on("AT+CIMI\r", "\r\n310260123456789\r\n\r\nOK\r\n")
            .returns(-1)
            .expect(k)
            .in_order({"AT /dev/modem2 AT+CIMI\\r",
                       "LOG This device is locked, please contact to the "
                       "carrier to unlock this device.",
                       kEndFail})
            .runs({}));
  }
  // The default subscriber number matches the stored pair, and an allowed SIM leaves the lock key
  // absent instead of writing 0.
  add(Scenario("OperatorLockAllowsOwnSim")
          .set(KEY_OPLOCK_ENABLE, 1)
          .set(KEY_OPLOCK_MCC(0), "510")
          .set(KEY_OPLOCK_MNC(0), "10")
          .in_order({"AT /dev/modem2 AT+CIMI\\r", "SHELL auto_apn", kEnd0}));
  {
    // IPWireless card whose port stays silent: the hot-plug handler takes
    // over and the open ends without its completion keys.
    Keys k = refused(0, 1);
    add(Scenario("IpWirelessCardSilentHandedToHotplug")
            .id(0, 0)
            .card_id(0x02f2, 0x0100)
            .file("/proc/ipw", "1\n")
            .on("AT\r", "", "/dev/modem")
            .expect(k)
            .in_order({"SLEEP 1", "AT /dev/modem ATH0\\r",
                       "AT /dev/modem AT\\r", "SHELL hotplug unload &", kEnd0})
            .runs({"hotplug unload &"})
            .sleeps(1));
  }
  {
    // No "/proc/ipw" yet: 15 tries 1 s apart, then 1 s before the hang-up
    // and 2 s at the end.
    std::vector<std::string> events(16, "SLEEP 1");
    // Added after the sixteen one-second sleeps, so the hang-up may not come before all of them
    // have been seen.
    for (const char *e : {"AT /dev/modem ATH0\\r", "AT /dev/modem AT\\r",
                          "SHELL auto_apn", kEnd0})
      events.push_back(e);
    add(Scenario("IpWirelessCardWaitedForThenCompletes")
            .id(0, 0)
            .card_id(0x02f2, 0x0200)
            .in_order(events)
            .sleeps(18));
  }
  // The detach follows the checks and comes before the APN tool, which has to find it done.
  add(Scenario("AfterCheckDetach")
          .id(0x0408, 0xea05)
          .in_order({"AT /dev/modem AT+CGATT=0\\r", "SHELL auto_apn", kEnd0}));
  // The extra command brings a 2 s pause of its own, so the total is 4 s instead of the usual 2 s.
  add(Scenario("AfterCheckSettle")
          .id(0x12d1, 0x1001)
          .in_order({"AT /dev/modem AT\\r", "SLEEP 2", "SHELL auto_apn",
                     "SLEEP 2", kEnd0})
          .sleeps(4));
  add(Scenario("ExceptionListModemHasNoStatusMonitor")
          .id(0x1edf, 0x6003)
          .expect(with(Keys{}, &Keys::monitor, kUnset))
          .not_sent({"AT+CPIN="}));
  // The row's files replace the equal links that arrange() wrote first. Two different nodes make
  // the open start the status tool, after the APN tool and before the final pause.
  add(Scenario("PortLinksDifferStartStatusTool")
          .file("/var/config/modem", "ttyUSB0\n")
          .file("/var/config/modem2", "ttyUSB2\n")
          .runs({"auto_apn", "get_3g_status -d"})
          .in_order(
              {"SHELL auto_apn", "SHELL get_3g_status -d", "SLEEP 2", kEnd0}));

  // ---- Market profiles 19 and 23
  add(Scenario("Profile19AnydataLeavesRadioAlone")
          .profile(19)
          .id(0x16d5, 0x6202)
          .in_order({"AT /dev/modem2 AT+CSQ\\r", "AT /dev/modem AT+CPIN?\\r",
                     "SHELL auto_apn", kEnd0})
          .not_sent({"AT+CFUN", "AT+CRM"}));
  // The same profile with the default stick goes through the radio query again, so the exception
  // above depends on the modem as well.
  add(Scenario("Profile19OtherModemAsUsual")
          .profile(19)
          .in_order({"AT /dev/modem AT+CPIN?\\r", "AT /dev/modem AT+CFUN?\\r",
                     kEnd0}));
  {
    // AnyDATA ADU-635WA: SkyLink name, diagnostic PIN entry.
    Keys k;
    k.state = 1;  // written by the diagnostic PIN entry
    // The hand-over ends the open before its completion keys are written, but unlike other early
    // ends it returns 0 and leaves state 1 instead of 4.
    k.init_done = kUnset;
    k.error = 1;
    k.sim = 0;
    k.monitor = kUnset;
    // The SIM is probed three times with a 2 s pause before each query, and one repeated reply
    // serves them all. Only then is the PIN handed over, by dialling instead of by an AT PIN
    // command.
    add(Scenario("Profile23SkyLinkHandedToDiagnosticPin")
            .profile(23)
            .id(0x16d5, 0x6502)
            .pin("1234")
            .query("AT+CAD?\r", {kCadPinNeeded})
            .on("ATD#777\r", "\r\nCONNECT\r\n")
            .expect(k)
            .in_order({"LOG vid=0x16d5 pid=0x6502\n", "LOG atcmd=AT+CAD?\r\n",
                       "SLEEP 2", "AT /dev/modem AT+CAD?\\r",
                       "LOG get_sim_status=0\n", "SLEEP 2",
                       "AT /dev/modem AT+CAD?\\r", "SLEEP 2",
                       "AT /dev/modem AT+CAD?\\r", "LOG get_sim_status=0\n",
                       "LOG vid=0x16d5 pid=0x6502\n",
                       "AT /dev/modem ATD#777\\r", kEnd0})
            .not_sent({"AT+CFUN", "AT+CRM", "AT+CPIN"})
            .runs({}));
  }
  {
    Keys k;
    k.sim = 0;
    k.error = 1;
    k.monitor = kUnset;
    // The same modem without a configured PIN is not handed over and completes. Its data mode is
    // set to 0, where EvdoModemGetsDataMode expects 1 for the same answer.
    add(Scenario("Profile23SkyLinkWithoutPinGetsItsDataMode")
            .profile(23)
            .id(0x16d5, 0x6502)
            .query("AT+CAD?\r", {kCadPinNeeded})
            .on("AT+CRM?\r", "\r\n+CRM: 2\r\n\r\nOK\r\n")
            .expect(k)
            .in_order({"LOG THIS IS EVDO MODEM CARD!!\n",
                       "AT /dev/modem AT+CRM=0\\r", "SLEEP 2", "SHELL auto_apn",
                       kEnd0})
            .not_sent({"ATD#777"}));
  }
  // The modem reports mode 0 and is given 2, so the value depends on the modem and is not fixed
  // for the profile.
  add(Scenario("Profile23CmotechDataMode")
          .profile(23)
          .id(0x16d8, 0x6803)
          .query("AT+CAD?\r", {kCadReady})
          .on("AT+CRM?\r", "\r\n+CRM: 0\r\n\r\nOK\r\n")
          .expect(with(Keys{}, &Keys::monitor, kUnset))
          .in_order({"AT /dev/modem AT+CRM=2\\r", kEnd0}));
  // The first three replies serve the probe, which keeps asking while the SIM waits; the fourth is
  // the state after the PIN entry.
  add(Scenario("Profile23PlainModemStandardProbeAndPin")
          .profile(23)
          .pin("1234")
          .answers({kCpinSimPin, kCpinSimPin, kCpinSimPin, kCpinReady})
          .in_order(
              {"LOG vid=0x12d1 pid=0x1436\n", "LOG atcmd=AT+CPIN?\r\n",
               "SLEEP 2", "AT /dev/modem AT+CPIN?\\r", "LOG get_sim_status=0\n",
               "SLEEP 2", "AT /dev/modem AT+CPIN?\\r", "SLEEP 2",
               "AT /dev/modem AT+CPIN?\\r", "AT /dev/modem AT+CPIN=\"1234\"\\r",
               "SLEEP 5", "LOG vid=0x12d1 pid=0x1436\n", "SLEEP 2",
               "AT /dev/modem AT+CPIN?\\r", "LOG get_sim_status=1\n",
               "AT /dev/modem AT+CFUN?\\r", "SHELL auto_apn", kEnd0})
          // 3 x 2 s probe, 5 s, 2 s probe, 2 s at the end; and 5 x 1 s of
          // the readiness check, as profile 23 has no name for this stick
          .sleeps(20));
  // The query and the entry come from different command families: the state is read with
  // "AT+CAD?", while the PIN goes out with "AT*SKT*PIN=".
  add(Scenario("Profile23Airplus650SktPin")
          .profile(23)
          .id(0x1edf, 0x6004)
          .pin("1234")
          .query("AT+CAD?\r",
                 {kCadPinNeeded, kCadPinNeeded, kCadPinNeeded, kCadReady})
          .in_order({"LOG atcmd=AT+CAD?\r\n",
                     "AT /dev/modem AT*SKT*PIN=1234\\r", "SLEEP 5",
                     "AT /dev/modem AT+CAD?\\r", kEnd0}));
  // Without a USB device list this id is taken for the kind with a data interface, which has its
  // own state query. The first figure of the reply turns from 1 to 0 once the PIN is in.
  add(Scenario("Profile23SelectDataInterfaceKind")
          .profile(23)
          .id(0x1edf, 0x6003)
          .pin("1234")
          .query("AT*SKT*PIN?\r", {"\r\n*SKT*PIN:1,3\r\n\r\nOK\r\n",
                                   "\r\n*SKT*PIN:1,3\r\n\r\nOK\r\n",
                                   "\r\n*SKT*PIN:1,3\r\n\r\nOK\r\n",
                                   "\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n"})
          .expect(with(Keys{}, &Keys::monitor, kUnset))
          .in_order({"LOG atcmd=AT*SKT*PIN?\r\n",
                     "AT /dev/modem AT*SKT*PIN=1234\\r", "SLEEP 5", kEnd0}));
  // The same id as in the row above. The device list now describes the other kind, and both the
  // state query and the PIN command change with it.
  add(Scenario("Profile23SelectPlainKind")
          .profile(23)
          .id(0x1edf, 0x6003)
          .pin("1234")
          .file("/proc/bus/usb/devices",
                "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=12  "
                "MxCh= 0\n"
                "D:  Ver= 1.10 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  "
                "1\n"
                "P:  Vendor=1edf ProdID=6003 Rev= 0.00\n"
                "S:  Manufacturer=Qualcomm, Incorporated\n"
                "S:  Product=Qualcomm CDMA Technologies MSM\n"
                "S:  SerialNumber=Modem Interface\n")
          .query("AT+CAD?\r",
                 {kCadPinNeeded, kCadPinNeeded, kCadPinNeeded, kCadReady})
          .expect(with(Keys{}, &Keys::monitor, kUnset))
          .in_order({"LOG atcmd=AT+CAD?\r\n", "AT /dev/modem AT$RWPIN=1234\\r",
                     "SLEEP 5", kEnd0}));
  // Both sources of the model name are silenced, as one alone would let the other supply it. The
  // refusal comes as error 3 before the SIM is asked.
  add(Scenario("Profile23NoModelNameRefused")
          .profile(23)
          .id(0x12d1, 0x1003)
          .on("ATEI\r", "")
          .on("AT+CGMM\r", FakeModem::kFail)
          .returns(-1)
          .expect(refused(3, kUnset))
          .in_order({"AT /dev/modem2 ATEI\\r", kEndFail})
          .not_sent({"AT+CPIN", "AT+CFUN"})
          .runs({}));
  // The first source answers without a model, so the name has to come from "AT+CGMM". That name,
  // not the id shared with the row above, brings the 5 s pause.
  add(Scenario("Profile23HuaweiE160PausesBeforeLock")
          .profile(23)
          .id(0x12d1, 0x1003)
          .on("ATEI\r", "\r\nOK\r\n")
          .on("AT+CGMM\r", "\r\nE160\r\n\r\nOK\r\n")
          .in_order(
              {"AT /dev/modem AT+CRM?\\r", "SLEEP 5", "SHELL auto_apn", kEnd0})
          // the probe's 2 s, the pause, the 2 s at the end
          .sleeps(9));
  return all;
}

class OpenScenarioTest : public OpenTest,
                         public ::testing::WithParamInterface<Scenario> {};

TEST_P(OpenScenarioTest, RunsTheRoadOfAConnection) { run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Open, OpenScenarioTest,
                         ::testing::ValuesIn(scenarios()),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                           // The row name becomes part of the test name, so it must be unique and
                           // made of letters, digits or underscores, without blanks.
                           return info.param.name;
                         });

// The default PIN of profiles 11 and 12 is tried twice in a row at most,
// whichever form the modem's rejection takes; the count survives the opens.
struct DefaultPinCase {
  const char *name;
  int profile;
  const char *rejection;
};

void PrintTo(const DefaultPinCase &c, std::ostream *os) { *os << c.name; }

class DefaultPinTest : public OpenTest,
                       public ::testing::WithParamInterface<DefaultPinCase> {};

TEST_P(DefaultPinTest, DefaultPinFailCountAcrossOpens) {
  const DefaultPinCase &c = GetParam();
  {
    Scenario s("DefaultPin");
    s.profile(c.profile)
        .set(KEY_DEFAULT_PIN, "0000")
        .set(KEY_PIN_FAIL_COUNT, 0)
        .answers({kCpinSimPin})
        .on("AT+CPIN=\"0000\"\r", c.rejection);
    // Drops the replies set so far, so that the PIN entry meets this case's rejection and nothing
    // older.
    modem().clear_rules();
    arrange(s);
    const char *entry = "AT+CPIN=\"0000\"\r";
    // Counted as a difference, so entries made before this point do not matter.
    const int before = modem().count(entry);
    // Each open reads the count its predecessor left in the store: 0 becomes 1, then 2. Nothing is
    // arranged again between the calls.
    EXPECT_EQ(open_3g_connection(handle()), -1);
    EXPECT_EQ(get_int(KEY_PIN_FAIL_COUNT), 1);
    EXPECT_EQ(open_3g_connection(handle()), -1);
    EXPECT_EQ(get_int(KEY_PIN_FAIL_COUNT), 2);
    EXPECT_EQ(modem().count(entry) - before, 2);
    // The third open no longer offers it and goes on without a PIN.
    EXPECT_EQ(open_3g_connection(handle()), 0);
    // The number of entries stands still at two, which shows that the PIN was withheld and not
    // tried a third time. Result 0 with error 1 is the outcome of a SIM without a configured PIN.
    EXPECT_EQ(modem().count(entry) - before, 2);
    EXPECT_EQ(get_int(KEY_PIN_FAIL_COUNT), 2);
    EXPECT_EQ(get_int(KEY_3G_ERROR_CODE), 1);
    EXPECT_EQ(get_int(KEY_3G_STATE), 1);
    // The rejected PIN must not show up in the log either, over all three opens.
    EXPECT_FALSE(fakes_->logged("0000"));
    set_int(KEY_3G_STATE, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, DefaultPinTest,
    ::testing::Values(
        DefaultPinCase{"profile 11 verbose rejection", 11, kRejectedVerbose},
        DefaultPinCase{"profile 12 numeric rejection", 12, kRejectedNumeric},
        DefaultPinCase{"profile 11 numeric rejection", 11, kRejectedNumeric},
        DefaultPinCase{"profile 12 verbose rejection", 12, kRejectedVerbose}),
    l3gtest::CaseName());

// A rejected PIN is not counted for the other profiles.
TEST_F(OpenTest, OtherProfilesKeepNoFailCount) {
  // The key has to be absent afterwards, not 0: this profile neither counts the rejection nor
  // creates the key. The error code is still set.
  arrange(Scenario("Rejected")
              .profile(2)
              .pin("1234")
              .answers({kCpinSimPin})
              .on("AT+CPIN=\"1234\"\r", kRejectedNumeric));
  EXPECT_EQ(open_3g_connection(handle()), -1);
  EXPECT_EQ(get_int(KEY_PIN_FAIL_COUNT), std::nullopt);
  EXPECT_EQ(get_int(KEY_3G_ERROR_CODE), 1);
}

// The quirk tables as data: the lists the open shares with other parts of
// the firmware, and where a first match decides, their order.
TEST(OpenTables, ListsHoldTheirModems) {
  const std::span<const UsbId> no_monitor = lib3g::kNoStatusMonitor;
  // Pinning the first and last entries catches a list that lost or gained a row at either end; the
  // loop below compares each pair once and so catches duplicates.
  EXPECT_EQ(no_monitor.front(), (UsbId{0x04e8, 0x6761}));
  EXPECT_EQ(no_monitor.back(), (UsbId{0x22de, 0x6801}));
  for (size_t i = 0; i < no_monitor.size(); ++i)
    for (size_t j = i + 1; j < no_monitor.size(); ++j)
      EXPECT_NE(no_monitor[i], no_monitor[j]);
  // Every diagnostic-PIN modem is a SkyLink-named one, so it has been
  // named and its SIM probed with "AT+CAD?" before the PIN is handed over.
  for (const UsbId &id : lib3g::kDiagnosticPin)
    EXPECT_TRUE(lib3g::in_table(lib3g::kSkyLinkNamed, id));
  // The two kinds of 0x1edf:0x6003 are told apart before the catch-all row.
  EXPECT_EQ(lib3g::kSkyLinkPinCommands[0].kind, lib3g::Kind::kDataInterface);
  // The ends are pinned because the order of the rows counts: where several rows could fit a
  // modem, the first one wins.
  const std::span<const lib3g::ScriptRow> resets = lib3g::kRadioResets;
  EXPECT_EQ(resets.front().id, (UsbId{0x05c6, 0x9000}));
  EXPECT_EQ(resets.back().id, (UsbId{0x201e, 0x1001}));
}

}  // namespace
