#include "modem.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

namespace sim3g {

Modem::Modem(const ModemProfile &modem_profile)
    : modem_profile_(modem_profile),
      vars_(modem_profile.state),
      sim_pin_(modem_profile.sim.pin) {}

namespace {

std::string upper(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "\"1234\"" or 1234 -> 1234; "\"12345678\",\"4321\"" -> the two codes.
std::vector<std::string> codes_of(const std::string &args) {
  std::vector<std::string> out;
  std::string code;
  for (char c : args) {
    if (c == '"') continue;
    if (c == ',') {
      out.push_back(code);
      code.clear();
      continue;
    }
    code += c;
  }
  out.push_back(code);
  return out;
}

// What a SIM's counters start from again once a code is right.
constexpr int kPinTriesFull = 3;
constexpr int kPukTriesFull = 10;

const char kRefused[] = "\r\n+CME ERROR: incorrect password\r\n";

}  // namespace

int Modem::count(const char *var) const {
  auto it = vars_.find(var);
  return it == vars_.end() ? 0 : std::atoi(it->second.c_str());
}

// A code sent with "AT+CPIN=": the SIM counts every wrong one.
std::string Modem::enter_code(const std::string &args, std::string &note) {
  const SimCard &card = modem_profile_.sim;
  const std::vector<std::string> codes = codes_of(args);
  std::string &state = vars_["sim"];
  if (state == "ready") return "\r\n+CME ERROR: operation not allowed\r\n";
  if (state == "blocked") return "\r\n+CME ERROR: SIM failure\r\n";
  // A wrong code takes one try of `var`; the last one moves the SIM on.
  const auto take_try = [&](const char *var, const char *then,
                            const std::string &what) {
    const int left = count(var) > 0 ? count(var) - 1 : 0;
    set_count(var, left);
    if (left == 0) state = then;
    note = "SIM: " + what + ", " + std::to_string(left) + " tries left" +
           (left == 0 ? std::string(": the SIM is now ") + then : "");
    return std::string(kRefused);
  };
  // A right code: the SIM is ready, its counters full again.
  const auto accept = [&](const std::string &what) {
    state = "ready";
    set_count("pintries", kPinTriesFull);
    set_count("puktries", kPukTriesFull);
    note = "SIM: " + what + ", ready";
    return std::string("\r\nOK\r\n");
  };
  if (state == "pin") {
    if (codes.size() == 1 && codes[0] == sim_pin_) return accept("PIN right");
    return take_try("pintries", "puk", "wrong PIN");
  }
  // Waiting for its PUK: whatever comes is taken as a PUK, a lone PIN too.
  if (codes.size() == 2 && codes[0] == card.puk && !codes[1].empty()) {
    sim_pin_ = codes[1];
    return accept("PUK right, new PIN set");
  }
  return take_try("puktries", "blocked", "taken as a wrong PUK");
}

bool Modem::sim_answer(const std::string &command, std::string &reply,
                       std::string &note) {
  const SimCard &card = modem_profile_.sim;
  if (!card.present) return false;
  const std::string cmd = upper(command);
  const std::string &state = vars_["sim"];
  if (cmd == "AT+CPIN?") {
    if (state == "blocked") {
      reply = "\r\n+CME ERROR: SIM failure\r\n";
    } else {
      reply = "\r\n+CPIN: " +
              std::string(state == "ready" ? "READY"
                          : state == "pin" ? "SIM PIN"
                                           : "SIM PUK") +
              "\r\n\r\nOK\r\n";
    }
    return true;
  }
  if (cmd.rfind("AT+CPIN=", 0) == 0) {
    reply = enter_code(command.substr(8), note);
    return true;
  }
  if (cmd.rfind("AT+CPINR", 0) == 0) {
    const bool pin = cmd == "AT+CPINR=\"SIM PIN\"";
    const bool puk = cmd == "AT+CPINR=\"SIM PUK\"";
    if (!card.tells_tries || (!pin && !puk)) {
      reply = "\r\nERROR\r\n";
    } else {
      reply = pin ? "\r\n+CPINR: SIM PIN," + std::to_string(count("pintries")) +
                        ",3\r\n\r\nOK\r\n"
                  : "\r\n+CPINR: SIM PUK," + std::to_string(count("puktries")) +
                        ",10\r\n\r\nOK\r\n";
    }
    return true;
  }
  // Huawei's own: "^CPIN: SIM PIN,3,10,3,10,3" (code, tries of that code,
  // PUK tries, PIN tries, PUK2 tries, PIN2 tries).
  if (cmd == "AT^CPIN?" && card.tells_tries &&
      modem_profile_.vendor == 0x12d1) {
    const std::string code = state == "ready" ? "READY"
                             : state == "pin" ? "SIM PIN"
                                              : "SIM PUK";
    const std::string asked = state == "ready" ? ""
                              : state == "pin"
                                  ? std::to_string(count("pintries"))
                                  : std::to_string(count("puktries"));
    reply = "\r\n^CPIN: " + code + "," + asked + "," +
            std::to_string(count("puktries")) + "," +
            std::to_string(count("pintries")) + ",10,3\r\n\r\nOK\r\n";
    return true;
  }
  if (cmd == "AT+CCID") {
    reply = card.iccid.empty() ? "\r\nERROR\r\n"
                               : "\r\n+CCID: " + card.iccid + "\r\n\r\nOK\r\n";
    return true;
  }
  return false;
}

bool Modem::holds(const std::vector<Condition> &when, const std::string &port,
                  int baud) const {
  for (const Condition &c : when) {
    std::string value;
    if (c.var == "port") {
      value = port;
    } else if (c.var == "speed") {
      value = std::to_string(baud);
    } else {
      auto it = vars_.find(c.var);
      if (it != vars_.end()) value = it->second;
    }
    if ((value == c.value) != c.equal) return false;
  }
  return true;
}

std::string Modem::apply(const std::vector<Assign> &set) {
  std::string done;
  for (const Assign &a : set) {
    vars_[a.var] = a.value;
    done += (done.empty() ? "" : " ") + a.var + "=" + a.value;
  }
  return done;
}

// A reply with the modem's variables put in ("+CFUN: {cfun}"); "{port}"
// and "{speed}" are the line's.
std::string Modem::expand(const Text &text, const std::string &port,
                          int baud) const {
  std::string out;
  for (const Piece &p : text) {
    if (!p.variable) {
      out += p.text;
    } else if (p.text == "port") {
      out += port;
    } else if (p.text == "speed") {
      out += std::to_string(baud);
    } else if (auto it = vars_.find(p.text); it != vars_.end()) {
      out += it->second;
    }
  }
  return out;
}

// Real sticks report signal and mode changes on their own ("^RSSI:17",
// "^MODE:5,4"); such a line often lands inside the answer to a command.
std::string Modem::with_reports(const std::string &answer) {
  ++replies_;
  std::string before, after;
  for (const Unsolicited &u : modem_profile_.unsolicited) {
    if (replies_ % u.every != 0) continue;
    (u.after ? after : before) += "\r\n" + u.text + "\r\n";
  }
  return before + answer + after;
}

Answer Modem::command(const Port &port, const std::string &command, int baud) {
  Answer a;
  if (port.silent) {
    a.silent = true;
    a.note = "the port stays silent";
    return a;
  }
  if (port.speed != 0 && baud != port.speed) {
    a.silent = true;
    a.note = "line at " + std::to_string(baud) +
             " baud, the modem listens at " + std::to_string(port.speed) +
             ": not understood";
    return a;
  }
  // The first rule in the modem profile's order answers, so a profile
  // writes its special cases (with "when") above the general rule. The
  // tests' scripted modems (tests/support/scripted_rules.h) try the rule
  // added last first, compare exactly ("\r" and case) and leave an
  // unmatched command silent; the README's profile format tells both.
  const std::string dev = port.device();
  // A counting SIM answers its own commands.
  std::string sim_reply;
  if (sim_answer(command, sim_reply, a.note)) {
    a.rule_line = modem_profile_.sim.line;
    const bool echo_on = vars_.count("echo") && vars_["echo"] == "1";
    a.bytes = (echo_on ? command + "\r" : "") + with_reports(sim_reply);
    return a;
  }
  const Rule *rule = &modem_profile_.fallback;
  for (const Rule &r : modem_profile_.rules) {
    if (pattern_matches(r.pattern, command, true) && holds(r.when, dev, baud)) {
      rule = &r;
      break;
    }
  }
  // The echo (ATE1) goes out before the state changes, as the modem echoes
  // while it reads.
  const bool echo = vars_.count("echo") && vars_["echo"] == "1";
  const std::string changes = apply(rule->set);
  if (!changes.empty()) a.note = changes;
  a.delay_ms = rule->delay_ms;
  a.rule_line = rule->line;
  a.by_default = rule == &modem_profile_.fallback;
  if (rule->silent) {
    a.silent = true;
    if (a.note.empty())
      a.note = a.by_default ? "no answer (default rule)" : "no answer";
    return a;
  }
  const std::string reply = expand(rule->reply, dev, baud);
  const size_t first = std::min(reply.find_first_not_of("\r\n"), reply.size());
  a.connect = reply.compare(first, 7, "CONNECT") == 0;
  a.bytes = (echo ? command + "\r" : "") + with_reports(reply);
  return a;
}

std::string Modem::tool_ran(const std::string &line) {
  for (const ToolRule &t : modem_profile_.tool_rules)
    if (pattern_matches(t.pattern, line, false) && holds(t.when, "", 0))
      return apply(t.set);
  return "";
}

}  // namespace sim3g
