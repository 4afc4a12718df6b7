// The link keeper's decisions: why a dial or a link ended, and what to do
// next. A router must come back online by itself, for months, so a link
// that ends is dialled again after a pause that grows (to a cap), and when
// redials keep failing the keeper climbs a ladder of ever heavier steps:
// the radio off and on, the library's modem reset, a new open, the
// stick's USB reset. Each step has a least gap between two uses; none is a
// reboot. Where retrying cannot help (the SIM wants a code the router must
// not spend, no SIM, the operator lock, an APN the store refuses) the
// keeper gives up for good, with the reason.
//
// Pure functions over the settings, the virtual clock (seconds) and the
// history kept by the caller: no I/O, so that the tests drive them with
// tables.
#ifndef LIB3G_TOOLS_FIRMWARE_LINK_KEEPER_H
#define LIB3G_TOOLS_FIRMWARE_LINK_KEEPER_H

#include <cstdint>
#include <string_view>

namespace keeper {

// Why the last attempt (or link) ended, or why the keeper stands still.
enum class Cause : uint8_t {
  kNone,            // nothing has ended (yet)
  kNoCarrier,       // "NO CARRIER" to the dial
  kBusy,            // "BUSY"
  kDialError,       // "ERROR" (or another refusal) to the dial
  kDialNoNetwork,   // "+CME ERROR: 30": no network service
  kDialNotAllowed,  // "+CME ERROR: 33": the subscription does not allow it
  kDialTimeout,     // chat waited in vain for "OK" or "CONNECT"
  kLcpTimeout,      // the link stopped answering LCP echoes
  kHangup,          // the modem hung up (carrier lost) mid-link
  kPortGone,        // the data port cannot be opened, or has gone
  kPppFailed,       // PPP's negotiation or another pppd error
  kEnded,           // pppd ended by itself (the peer ended the link)
  kStopped,         // 3g-action stop
  kSimWaits,        // the SIM waits for its PIN again (a stick that lost
                    // power): the open enters the configured one, guarded
  // Where retrying cannot help (the keeper gives up):
  kPin,           // the SIM waits for a PIN that is missing or refused
  kPuk,           // the SIM waits for its PUK, or is blocked
  kNoSim,         // no SIM, or a SIM error
  kOperatorLock,  // the operator lock refuses the SIM
  kApnRefused,    // the APN (or user name, password) the store holds
  kPppSetup,      // pppd refuses its options, or the kernel has no PPP
};

// The reason as published (KEY_LINK_REASON): "no-carrier", "dial-error", ...
const char *cause_name(Cause cause);

// Whether retrying cannot help: the keeper gives up.
bool is_final(Cause cause);

// chat's exit status: 3 a timeout, 4 + N the Nth of the script's ABORT
// answers (chat_abort_answers); -1 when chat did not run or left no record.
// pppd's exit status: its EXIT STATUS list (8 the connect script failed,
// 15 LCP echoes unanswered, 16 the modem hung up, 7 the port cannot be
// opened, 5 a signal, ...); -1 when pppd was killed by a signal. The
// modem's last words: the last line chat received ("+CME ERROR: 30").
struct Ending {
  int pppd_status = -1;
  int chat_status = -1;
  std::string_view last_words;
  bool port_present = true;  // the data port exists after the attempt
  bool stopping = false;     // a stop was asked for
};
Cause classify(const Ending &ending);

// The ladder, bottom to top.
enum class Step : uint8_t { kNone, kRadio, kReset, kOpen, kUsb };
inline constexpr int kSteps = 4;  // kRadio .. kUsb
const char *step_name(Step step);

// The settings (KEY_LINK_...); unset keys keep these defaults. Seconds.
struct Settings {
  int keep = 1;         // 0: one dial, no keeping
  int pause_first = 5;  // the first pause before a redial
  int pause_max = 40;   // the cap of the growing pause
  int redials = 3;      // failed redials before the first step
  int gap[kSteps] = {120, 600, 300, 1800};  // radio, reset, open, USB; -1 off
  int echo_interval = 10;                   // pppd's lcp-echo-interval
  int echo_failure = 3;                     // pppd's lcp-echo-failure
};
// Brings values from the store into bounds (a pause of 1 s to a day, 0 to
// 100 redials, a gap of -1 or 0 to a week, echoes 1 to 300 s, 1 to 100).
Settings bounded(Settings s);

// A link that stayed up this long counts as recovered: the ladder starts
// again from the bottom. A shorter one counts as a failed attempt, so that
// a link that flaps still climbs.
inline constexpr int64_t kStableSeconds = 60;

// What the keeper remembers between decisions.
struct History {
  int failures = 0;    // failed attempts since the link was last stable
  int since_step = 0;  // failed attempts since the last ladder step
  int rung = 0;        // the next step to consider (0 = kRadio)
  int64_t last_used[kSteps] = {-1, -1, -1, -1};  // when each step ran
};

enum class Act : uint8_t { kDial, kGiveUp, kStop };
struct Decision {
  Act act = Act::kDial;
  Step step = Step::kNone;  // done before the pause and the dial
  int pause = 0;            // seconds before the dial
  Cause reason = Cause::kNone;
};

// The next action after an attempt ended with `cause` at `now`, having been
// up `up_seconds` (0: never up). Updates the history with the step taken.
Decision decide(History &history, const Settings &settings, Cause cause,
                int64_t up_seconds, int64_t now);

}  // namespace keeper

#endif  // LIB3G_TOOLS_FIRMWARE_LINK_KEEPER_H
