// 3gctl pin-status | sim-status PROBE | oplock: the SIM state and the
// operator lock.
#include <cstdio>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

const char *state_name(int state) {
  switch (state) {
    case 1:
      return "ready";
    case 0:
      return "pin-needed";
    case -1:
      return "no-sim";
    default:
      return "undetermined";
  }
}

int state_exit(int state) {
  switch (state) {
    case 1:
      return kOk;
    case 0:
    case -1:
      return kRefused;
    default:
      return kSilent;
  }
}

int report_state(int state, const Options &options) {
  Report report(options);
  report.add("pin_state", state);
  report.add("sim", state_name(state));
  return state_exit(state);
}

int pin_status_verb(const std::vector<std::string> &args,
                    const Options &options) {
  if (!takes_no_arguments(args, "pin-status")) return kUsage;
  return report_state(get_pin_status(), options);
}

struct ProbeName {
  const char *name;
  const char *command;
};

constexpr ProbeName kProbeNames[] = {
    {"cpin", "AT+CPIN?\r"},
    {"cad", "AT+CAD?\r"},
    {"skt", "AT*SKT*PIN?\r"},
};

int sim_status_verb(const std::vector<std::string> &args,
                    const Options &options) {
  const char *command = nullptr;
  if (args.size() == 1) {
    for (const ProbeName &p : kProbeNames) {
      const std::string plain(p.command, std::string(p.command).size() - 1);
      if (args[0] == p.name || args[0] == plain || args[0] == p.command)
        command = p.command;
    }
  }
  if (command == nullptr) {
    return usage("sim-status PROBE  (cpin, cad or skt; or AT+CPIN?, AT+CAD?, "
                 "AT*SKT*PIN?)");
  }
  return report_state(get_sim_status(command), options);
}

int oplock_verb(int handle, const Options &options) {
  const int allowed = check_operator_lock(handle);
  Report report(options);
  report.add("operator_lock", allowed == 1 ? "allowed" : "refused");
  return allowed == 1 ? kOk : kRefused;
}

const Verb kPinStatus("pin-status", "pin-status",
                      "ask the modem whether the SIM needs a PIN",
                      pin_status_verb);
const Verb kSimStatus("sim-status", "sim-status PROBE",
                      "run one SIM probe (cpin, cad, skt)", sim_status_verb);
const Verb kOplock("oplock", "check the SIM against the operator lock",
                   oplock_verb);

}  // namespace
}  // namespace ctl
