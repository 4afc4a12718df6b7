// 3gctl pin-status | sim-status PROBE | oplock: the SIM state and the
// operator lock.
#include <cstdio>
#include <cstring>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

// Turns the SIM's state and the operator lock into printed figures and exit codes. pin-status and
// sim-status differ only in the library call that yields the state; both pass it to report_state,
// which prints it and takes the code from state_exit: 1 exits 0, 0 and -1 exit 3, and any other
// number, such as -99, exits 4. oplock stands apart: it works on a store handle and judges its own
// result.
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

int report_state(const char *verb, int state, const Options &options) {
  {
    Report report(options);
    report.number("pin_state", state, meaning(tooling::kPinStates, state));
  }
  const int code = state_exit(state);
  // Only 0 and -1 get here, so kPinStates has to list both: meaning() gives nullptr for a number
  // it does not list, and %s needs a string.
  if (code == kRefused)
    std::fprintf(stderr, "3gctl %s: %s\n", verb,
                 meaning(tooling::kPinStates, state));
  if (code == kSilent)
    std::fprintf(stderr,
                 "3gctl %s: the modem gave no usable answer about the SIM "
                 "(try 3gctl at /dev/modem2 AT+CPIN?)\n",
                 verb);
  return code;
}

int pin_status_verb(Args args, const Options &options) {
  if (!takes_no_arguments(args, "pin-status")) return kUsage;
  return report_state("pin-status", get_pin_status(), options);
}

// One probe in three spellings: the short name, the command as a user types it, and the command
// with its carriage return, which is the form get_sim_status receives.
struct ProbeName {
  const char *name;
  const char *plain;
  const char *command;
};

constexpr ProbeName kProbeNames[] = {
    {"cpin", "AT+CPIN?", "AT+CPIN?\r"},
    {"cad", "AT+CAD?", "AT+CAD?\r"},
    {"skt", "AT*SKT*PIN?", "AT*SKT*PIN?\r"},
};

int sim_status_verb(Args args, const Options &options) {
  const char *command = nullptr;
  if (args.count == 1) {
    // Any of the three spellings selects the row, but the command with the carriage return is what
    // is kept: "cad" and "AT+CAD?" both give "AT+CAD?\r".
    for (const ProbeName &p : kProbeNames) {
      if (std::strcmp(args[0], p.name) == 0 ||
          std::strcmp(args[0], p.plain) == 0 ||
          std::strcmp(args[0], p.command) == 0)
        command = p.command;
    }
  }
  // Still null after a wrong number of arguments as well as after an unknown probe, so one test
  // covers both before the modem is asked.
  if (command == nullptr) {
    return usage("sim-status PROBE  (cpin, cad or skt; or AT+CPIN?, AT+CAD?, "
                 "AT*SKT*PIN?)");
  }
  return report_state("sim-status", get_sim_status(command), options);
}

int oplock_verb(int handle, const Options &options) {
  const int allowed = check_operator_lock(handle);
  {
    Report report(options);
    report.number("operator_lock", allowed,
                  meaning(tooling::kOperatorLockResults, allowed));
  }
  // Only 0 is a refusal; any other result exits 0.
  if (allowed != 0) return kOk;
  std::fprintf(stderr,
               "3gctl oplock: the SIM's operator (its IMSI's MCC and MNC) is "
               "not among KEY_OPLOCK_MCC_n/KEY_OPLOCK_MNC_n\n");
  return kRefused;
}

}  // namespace

const Verb kPinStatusVerb = {
    "pin-status", "pin-status", "ask the modem whether the SIM needs a PIN",
    "Asks the modem for the SIM's state as the open does (get_pin_status)\n"
    "and prints pin_state: 1 SIM ready, 0 PIN or PUK needed, -1 no SIM or a\n"
    "SIM error, -99 undetermined.\n"
    "\n"
    "Exit status: 0 ready; 3 PIN needed or no SIM; 4 undetermined (the modem\n"
    "gave no usable answer).",
    pin_status_verb, nullptr};

const Verb kSimStatusVerb = {
    "sim-status", "sim-status PROBE", "run one SIM probe (cpin, cad, skt)",
    "Runs one SIM probe (get_sim_status): cpin (AT+CPIN?), cad (AT+CAD?) or\n"
    "skt (AT*SKT*PIN?), and prints pin_state as pin-status does.\n"
    "\n"
    "Exit status: as pin-status; 2 an unknown probe.",
    sim_status_verb, nullptr};

const Verb kOplockVerb = {
    "oplock", "oplock", "check the SIM against the operator lock",
    "Checks the SIM's operator against the operator lock\n"
    "(check_operator_lock; KEY_OPLOCK_ENABLE, KEY_OPLOCK_MCC_n and\n"
    "KEY_OPLOCK_MNC_n) and prints operator_lock: 1 allowed (or the lock is\n"
    "off), 0 refused.\n"
    "\n"
    "Exit status: 0 allowed; 3 refused; 5 the store could not be opened.",
    nullptr, oplock_verb};

}  // namespace ctl
