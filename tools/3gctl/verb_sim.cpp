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
  if (code == kRefused)
    std::fprintf(stderr, "3gctl %s: %s\n", verb,
                 meaning(tooling::kPinStates, state));
  if (code == kSilent)
    std::fprintf(stderr,
                 "3gctl %s: the modem gave no usable answer about the SIM "
                 "(try 3gctl at /dev/modem AT+CPIN?)\n",
                 verb);
  return code;
}

// The SIM's lock, its tries left and why the last open entered no PIN,
// each with its meaning.
void report_lock(Report &report, int handle) {
  const int lock = read_int_key(handle, KEY_SIM_LOCK, LIB3G_SIM_LOCK_UNKNOWN);
  report.number("sim_lock", lock, meaning(tooling::kSimLocks, lock));
  const int pin = read_int_key(handle, KEY_SIM_PIN_TRIES, -1);
  report.number("pin_tries", pin, meaning(tooling::kTriesLeft, pin));
  const int puk = read_int_key(handle, KEY_SIM_PUK_TRIES, -1);
  report.number("puk_tries", puk, meaning(tooling::kTriesLeft, puk));
  const int why =
      read_int_key(handle, KEY_SIM_PIN_WITHHELD, LIB3G_PIN_WITHHELD_NO);
  report.number("pin_withheld", why, meaning(tooling::kPinWithheld, why));
}

int pin_status_verb(Args args, const Options &options) {
  if (!takes_no_arguments(args, "pin-status")) return kUsage;
  const int state = get_pin_status();
  Store store;
  if (!store.ok()) return store_unavailable("pin-status");
  // Asks the tries; enters nothing.
  (void)get_pin_tries(store.handle());
  {
    Report report(options);
    report.number("pin_state", state, meaning(tooling::kPinStates, state));
    report_lock(report, store.handle());
  }
  const int code = state_exit(state);
  if (code == kRefused)
    std::fprintf(stderr, "3gctl pin-status: %s\n",
                 meaning(tooling::kPinStates, state));
  if (code == kSilent)
    std::fprintf(stderr,
                 "3gctl pin-status: the modem gave no usable answer about the "
                 "SIM (try 3gctl at /dev/modem AT+CPIN?)\n");
  return code;
}

// Digits only, of a length from min to max.
bool is_code(const char *text, size_t min, size_t max) {
  const size_t n = std::strlen(text);
  if (n < min || n > max) return false;
  for (size_t i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int unblock_verb(Args args, const Options &options) {
  constexpr const char *kUsageText = "unblock PUK NEWPIN";
  if (args.count != 2) return usage(kUsageText);
  // Copies of the codes are wiped before 3gctl ends; argv itself is the
  // caller's, overwritten as soon as it is read so that ps shows no code.
  char puk[LIB3G_PUK_DIGITS + 2] = {};
  char pin[10] = {};
  const bool fits =
      std::strlen(args[0]) < sizeof puk && std::strlen(args[1]) < sizeof pin;
  if (fits) {
    std::memcpy(puk, args[0], std::strlen(args[0]));
    std::memcpy(pin, args[1], std::strlen(args[1]));
  }
  tooling::wipe_secret(args.items[0], std::strlen(args[0]));
  tooling::wipe_secret(args.items[1], std::strlen(args[1]));
  if (!fits || !is_code(puk, LIB3G_PUK_DIGITS, LIB3G_PUK_DIGITS) ||
      !is_code(pin, 4, 8)) {
    tooling::wipe_secret(puk, sizeof puk);
    tooling::wipe_secret(pin, sizeof pin);
    std::fprintf(stderr,
                 "3gctl unblock: the PUK is %d digits and the new PIN 4 to 8 "
                 "digits; nothing was sent\n",
                 LIB3G_PUK_DIGITS);
    return kUsage;
  }
  Store store;
  if (!store.ok()) {
    tooling::wipe_secret(puk, sizeof puk);
    tooling::wipe_secret(pin, sizeof pin);
    return store_unavailable("unblock");
  }
  const int result = unblock_sim_pin(store.handle(), puk, pin);
  tooling::wipe_secret(puk, sizeof puk);
  tooling::wipe_secret(pin, sizeof pin);
  // What the SIM has left now, after a PUK it took or refused.
  const bool sent = result == LIB3G_UNBLOCK_DONE ||
                    result == LIB3G_UNBLOCK_REFUSED ||
                    result == LIB3G_UNBLOCK_NOT_STORED;
  if (sent) (void)get_pin_tries(store.handle());
  {
    Report report(options);
    report.number("unblock", result, meaning(tooling::kUnblockResults, result));
    if (sent) report_lock(report, store.handle());
  }
  switch (result) {
    case LIB3G_UNBLOCK_DONE:
      return kOk;
    case LIB3G_UNBLOCK_BAD_CODE:
      return kUsage;
    case LIB3G_UNBLOCK_NO_ANSWER:
      return kSilent;
    case LIB3G_UNBLOCK_NO_STORE:
      return kNoStore;
    case LIB3G_UNBLOCK_NOT_STORED:
      std::fprintf(stderr, "3gctl unblock: %s\n",
                   meaning(tooling::kUnblockResults, result));
      return kNoStore;
    default:
      std::fprintf(stderr, "3gctl unblock: %s\n",
                   meaning(tooling::kUnblockResults, result));
      return kRefused;
  }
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
    for (const ProbeName &p : kProbeNames) {
      if (std::strcmp(args[0], p.name) == 0 ||
          std::strcmp(args[0], p.plain) == 0 ||
          std::strcmp(args[0], p.command) == 0)
        command = p.command;
    }
  }
  if (command == nullptr) {
    return usage(
        "sim-status PROBE  (cpin, cad or skt; or AT+CPIN?, AT+CAD?, "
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
    "pin-status",
    "pin-status",
    "the SIM's lock, its PIN and PUK tries, why no PIN was entered",
    "Asks the modem for the SIM's state as the open does (get_pin_status)\n"
    "and for its tries left (get_pin_tries), and prints, each with its\n"
    "meaning: pin_state (1 SIM ready, 0 PIN or PUK needed, -1 no SIM or a\n"
    "SIM error, -99 undetermined), sim_lock (KEY_SIM_LOCK: -1 unknown,\n"
    "0 ready, 1 PIN, 2 PUK, 3 blocked), pin_tries and puk_tries\n"
    "(KEY_SIM_PIN_TRIES, KEY_SIM_PUK_TRIES; -1 unknown) and pin_withheld\n"
    "(KEY_SIM_PIN_WITHHELD, why the last open entered no PIN: 0 nothing\n"
    "withheld, 1 none configured, 2 this SIM refused this PIN before, 3 too\n"
    "few tries left, 4 PUK needed, 5 another code asked). Enters no code.\n"
    "\n"
    "Exit status: 0 ready; 3 PIN or PUK needed, or no SIM; 4 undetermined\n"
    "(the modem gave no usable answer); 5 the store could not be opened.",
    pin_status_verb,
    nullptr};

const Verb kUnblockVerb = {
    "unblock",
    "unblock PUK NEWPIN",
    "unblock a SIM that waits for its PUK, and store the new PIN",
    "Only when the SIM waits for its PUK: sends AT+CPIN=\"PUK\",\"NEWPIN\"\n"
    "(unblock_sim_pin) and, when the SIM takes it, stores NEWPIN as\n"
    "KEY_PIN_CODE. PUK is the 8 digits from the SIM's card, NEWPIN 4 to 8\n"
    "digits; anything else is refused before the modem is asked. Each\n"
    "refused PUK costs one of the SIM's PUK tries (3gctl pin-status shows\n"
    "them); the router never sends a PUK by itself. The codes are shown\n"
    "nowhere and kept nowhere but the new PIN in the store.\n"
    "\n"
    "Prints unblock (0 done, -1 bad code, -2 the SIM does not wait for its\n"
    "PUK, -3 the SIM refused the PUK, -4 no usable answer, -5 no store).\n"
    "\n"
    "Exit status: 0 unblocked; 2 a code of the wrong form; 3 refused, or\n"
    "the SIM does not wait for its PUK; 4 the modem did not answer; 5 the\n"
    "store could not be opened.",
    unblock_verb,
    nullptr};

const Verb kSimStatusVerb = {
    "sim-status",
    "sim-status PROBE",
    "run one SIM probe (cpin, cad, skt)",
    "Runs one SIM probe (get_sim_status): cpin (AT+CPIN?), cad (AT+CAD?) or\n"
    "skt (AT*SKT*PIN?), and prints pin_state as pin-status does.\n"
    "\n"
    "Exit status: as pin-status; 2 an unknown probe.",
    sim_status_verb,
    nullptr};

const Verb kOplockVerb = {
    "oplock",
    "oplock",
    "check the SIM against the operator lock",
    "Checks the SIM's operator against the operator lock\n"
    "(check_operator_lock; KEY_OPLOCK_ENABLE, KEY_OPLOCK_MCC_n and\n"
    "KEY_OPLOCK_MNC_n) and prints operator_lock: 1 allowed (or the lock is\n"
    "off), 0 refused.\n"
    "\n"
    "Exit status: 0 allowed; 3 refused; 5 the store could not be opened.",
    nullptr,
    oplock_verb};

}  // namespace ctl
