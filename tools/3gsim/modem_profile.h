// A modem profile: everything 3gsim needs to play one modem on a simulated
// router. Modem profiles are text files (tools/3gsim/profiles/*.profile),
// one directive a line; the README's "Profile format" describes them.
#ifndef SIM3G_MODEM_PROFILE_H
#define SIM3G_MODEM_PROFILE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fault.h"
#include "script.h"

namespace sim3g {

// A reply as the profile wrote it: bytes, and the modem's variables that
// are put in when it is sent ("+CFUN: {cfun}").
struct Piece {
  bool variable = false;
  std::string text;  // the bytes, or the variable's name
};
using Text = std::vector<Piece>;

// "var=value" or "var!=value" on the modem's state. The pseudo variables
// "port" (the device the command came in on, "/dev/ttyUSB0") and "speed"
// (the line speed in baud) are also there to test.
struct Condition {
  std::string var;
  bool equal = true;
  std::string value;
};

struct Assign {
  std::string var;
  std::string value;
};

// One command pattern and what the modem does about it.
struct Rule {
  std::string
      pattern;  // the command without its "\r"; a final '*' takes any rest
  std::vector<Condition> when;
  std::vector<Assign> set;
  bool silent = false;
  Text reply;  // sent back, with the variables' values put in
  int delay_ms = 0;
  int line = 0;  // 0: the built-in default answer
};

// A firmware tool run that changes the modem ("modem -v ... -M ..." frames).
struct ToolRule {
  std::string pattern;  // over "NAME ARGS"; a final '*' takes any rest
  std::vector<Condition> when;
  std::vector<Assign> set;
  int line = 0;
};

// One serial port of the modem: a pseudo-terminal at /dev/NAME, with the
// router's links that lead to it.
struct Port {
  std::string name;                // "ttyUSB0"
  int line = 0;                    // of the profile
  std::vector<std::string> links;  // "/dev/modem", "/dev/modem2"
  int speed = 0;                   // baud it understands; 0: any
  bool silent = false;
  std::string replay;  // umockdev script (path) the port plays instead of rules
  std::vector<ScriptOp> script;  // the recording, read with the profile
  std::string device() const { return "/dev/" + name; }
};

// An unsolicited report that the modem slips into every Nth reply.
struct Unsolicited {
  int every = 1;
  bool after = false;  // after the answer rather than before it
  std::string text;    // the report line, without line ends
};

struct StoreValue {
  uint32_t key = 0;
  std::string name;
  bool is_int = true;
  int32_t number = 0;
  std::string text;
};

// The outcome a run must reach.
struct Expect {
  enum class Kind {
    kExit,
    kKey,
    kKeyUnset,
    kTool,
    kNoTool,
    kAt,
    kNoAt,
    kFile,
    kNoFile
  };
  Kind kind = Kind::kExit;
  uint32_t key = 0;
  std::string subject;  // key name, port, path
  std::string value;    // value (escapes resolved), pattern
  std::string text;     // the directive as written, for the report
  int line = 0;
  int times = -1;  // kAt: how often exactly; -1 at least once
};

// A SIM that counts its tries, as a real one does: each wrong PIN takes a
// PIN try and the last one turns it to PUK; each wrong PUK (and a PIN sent
// to a SIM waiting for its PUK counts as one) takes a PUK try and the last
// one blocks it. It answers "AT+CPIN?", "AT+CPIN=", "AT+CPINR=" and
// "AT+CCID" itself and keeps the variables sim (ready, pin, puk, blocked),
// pintries and puktries for the rules.
struct SimCard {
  bool present = false;
  std::string pin;
  std::string puk;
  int pin_tries = 3;
  int puk_tries = 10;
  std::string state = "pin";  // ready, pin, puk, blocked
  std::string iccid;          // "": "AT+CCID" is refused
  bool tells_tries = true;    // false: "AT+CPINR" is refused (an old stick)
  int line = 0;
};

// A fault the profile plays at a set time of the run.
struct PlannedFault {
  FaultSpec spec;
  double at = 0;  // seconds after the command started
  int line = 0;
};

// The built-in network side of "network pppd": the operator's pppd in a
// network namespace of its own, so that the link's addresses never meet
// the host's (and a ping to the peer cannot take a short cut over
// loopback). pppd answers the router's LCP echoes by itself.
extern const std::vector<std::string> kNetworkPppd;

struct ModemProfile {
  std::string name;
  std::string about;
  std::string dir;  // where the modem profile file lives (replay scripts)
  int vendor = 0;
  int product = 0;
  bool has_usb = false;
  std::vector<Port> ports;
  std::map<std::string, std::string> files;  // absolute path -> content
  std::vector<StoreValue> store;
  std::map<std::string, std::string> state;
  std::vector<Rule> rules;
  Rule fallback;  // unmatched commands
  std::vector<ToolRule> tool_rules;
  std::map<std::string, std::string> tool_output;  // tool -> what it prints
  std::vector<std::string> modules{"usbserial", "option"};
  std::vector<Unsolicited> unsolicited;
  SimCard sim;
  std::vector<std::string> command{"3gctl", "open"};
  std::vector<Expect> expects;
  // The firmware programs (auto_apn, get_3g_status, 3g-action,
  // send_ATcmd) run for real unless the profile asks for stand-ins that
  // only log their run ("tools stand-in").
  bool stand_in_firmware = false;
  // What answers a call: after a "CONNECT" the port is in data mode and its
  // bytes go to and come from this command's stdin and stdout. Empty: the
  // port stays in command mode after "CONNECT".
  std::vector<std::string> network;
  std::vector<PlannedFault> faults;  // in the order of their times
  // 3gsim plays udev: lib3g-hotplug is run for each interface as the stick
  // comes (at the start, after an unplug or a USB reset) and goes.
  bool udev = false;

  const Port *port_named(const std::string &name) const;
  // The port a router path ("/dev/modem2", "/dev/ttyUSB2") leads to.
  const Port *port_for(const std::string &path) const;
};

// Parses modem profile text. On error returns nullopt and fills `error` with
// "LINE: message" (what was wrong and what was expected).
std::optional<ModemProfile> parse_modem_profile(const std::string &text,
                                                const std::string &name,
                                                const std::string &dir,
                                                std::string &error);
// Reads a profile file and the recordings its ports replay. On error the
// message starts with "FILE:LINE: ".
std::optional<ModemProfile> load_modem_profile(const std::string &path,
                                               std::string &error);

// Backslash escapes of modem profile texts: \r \n \t \0 \xHH \\ \| \#
// \{. Any other escape, a \x without two hex digits and a final lone
// backslash are refused, with the reason in `why`.
bool unescape(const std::string &text, std::string &out, std::string &why);
// Whether a command (or tool line) matches a pattern: equal, or, for a
// pattern ending in '*', beginning with what goes before it.
bool pattern_matches(const std::string &pattern, const std::string &text,
                     bool ignore_case);

}  // namespace sim3g

#endif  // SIM3G_MODEM_PROFILE_H
