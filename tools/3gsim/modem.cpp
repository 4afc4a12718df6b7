#include "modem.h"

#include <cctype>

namespace sim3g {

Modem::Modem(const ModemProfile &modem_profile)
    : modem_profile_(modem_profile), vars_(modem_profile.state) {}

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
std::string Modem::expand(const Text &text, const std::string &port, int baud) const {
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
    a.note = "line at " + std::to_string(baud) + " baud, the modem listens at " +
             std::to_string(port.speed) + ": not understood";
    return a;
  }
  // The first rule in the modem profile's order answers, so a profile
  // writes its special cases (with "when") above the general rule. The unit
  // tests' fake modem (tests/support/fakes.cpp) tries the rule added last
  // first, compares exactly ("\r" and case) and leaves an unmatched command
  // silent; the README's profile format tells both.
  const std::string dev = port.device();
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
    if (a.note.empty()) a.note = a.by_default ? "no answer (default rule)" : "no answer";
    return a;
  }
  a.bytes = (echo ? command + "\r" : "") + with_reports(expand(rule->reply, dev, baud));
  return a;
}

std::string Modem::tool_ran(const std::string &line) {
  for (const ToolRule &t : modem_profile_.tool_rules)
    if (pattern_matches(t.pattern, line, false) && holds(t.when, "", 0))
      return apply(t.set);
  return "";
}

}  // namespace sim3g
