// The scripted modem: the state a modem profile gives it, the rules that
// answer its commands, and the firmware tool runs that change it. One Modem
// stands behind all the ports of a modem profile, so that a PIN entered on
// one port unlocks the SIM for the others, as on a real stick.
#ifndef SIM3G_MODEM_H
#define SIM3G_MODEM_H

#include <map>
#include <string>
#include <vector>

#include "modem_profile.h"

namespace sim3g {

struct Answer {
  bool silent = false;
  std::string bytes;
  int delay_ms = 0;
  std::string note;  // why the modem stayed silent, for the transcript
  int rule_line =
      -1;  // the profile line of the rule that answered; 0: built-in
  bool by_default = false;  // the answer came from the default rule
  bool connect = false;     // the reply is "CONNECT ...": a call begins
};

class Modem {
 public:
  explicit Modem(const ModemProfile &modem_profile);

  // A complete command (without its "\r") arrived on `port` while the line
  // was set to `baud`.
  Answer command(const Port &port, const std::string &command, int baud);
  // A firmware tool ran ("modem -v 0x16d5 ..."); returns the assignments
  // made, for the transcript ("sim=ready"), or "".
  std::string tool_ran(const std::string &line);

  const std::map<std::string, std::string> &state() const { return vars_; }
  // Changes the state from outside, as time passing changes a real stick
  // (a SIM that stops being busy a few seconds after power-up).
  void set_state(const std::string &var, const std::string &value) {
    vars_[var] = value;
  }

 private:
  bool holds(const std::vector<Condition> &when, const std::string &port,
             int baud) const;
  std::string apply(const std::vector<Assign> &set);
  std::string expand(const Text &text, const std::string &port, int baud) const;
  std::string with_reports(const std::string &answer);
  // The SIM's own answer to a command it handles; false for the others.
  bool sim_answer(const std::string &command, std::string &reply,
                  std::string &note);
  std::string enter_code(const std::string &args, std::string &note);
  int count(const char *var) const;
  void set_count(const char *var, int n) { vars_[var] = std::to_string(n); }

  const ModemProfile &modem_profile_;
  std::map<std::string, std::string> vars_;
  long replies_ = 0;
  std::string sim_pin_;  // the SIM's PIN: a PUK unblock changes it
};

}  // namespace sim3g

#endif  // SIM3G_MODEM_H
