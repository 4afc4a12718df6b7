#include "keeper.h"

namespace keeper {
namespace {

struct Name {
  Cause cause;
  const char *name;
};
constexpr Name kNames[] = {
    {Cause::kNone, "none"},
    {Cause::kNoCarrier, "no-carrier"},
    {Cause::kBusy, "dial-busy"},
    {Cause::kDialError, "dial-error"},
    {Cause::kDialNoNetwork, "dial-no-network"},
    {Cause::kDialNotAllowed, "dial-not-allowed"},
    {Cause::kDialTimeout, "dial-timeout"},
    {Cause::kLcpTimeout, "lcp-timeout"},
    {Cause::kHangup, "hangup"},
    {Cause::kPortGone, "port-gone"},
    {Cause::kPppFailed, "ppp-failed"},
    {Cause::kEnded, "ended"},
    {Cause::kStopped, "stopped"},
    {Cause::kSimWaits, "sim-waits"},
    {Cause::kPin, "pin"},
    {Cause::kPuk, "puk"},
    {Cause::kNoSim, "no-sim"},
    {Cause::kOperatorLock, "operator-lock"},
    {Cause::kApnRefused, "apn-refused"},
    {Cause::kPppSetup, "ppp-setup"},
};

// chat's exit status for the Nth ABORT answer of the script (link_files):
// BUSY, NO CARRIER, NO DIALTONE, NO ANSWER, ERROR.
constexpr int kChatTimeout = 3;
constexpr int kChatBusy = 4;
constexpr int kChatNoCarrier = 5;
constexpr int kChatError = 8;

// pppd's exit statuses (pppd(8), EXIT STATUS).
constexpr int kPppdOptionError = 2;
constexpr int kPppdNotRoot = 3;
constexpr int kPppdNoKernelSupport = 4;
constexpr int kPppdSignal = 5;
constexpr int kPppdOpenFailed = 7;
constexpr int kPppdConnectFailed = 8;
constexpr int kPppdPeerDead = 15;
constexpr int kPppdHangup = 16;

// The number after "+CME ERROR: " in the modem's last words; -1 for none.
int cme_error(std::string_view words) {
  constexpr std::string_view kCme = "+CME ERROR: ";
  const size_t at = words.find(kCme);
  if (at == std::string_view::npos) return -1;
  int n = -1;
  for (size_t i = at + kCme.size(); i < words.size() && n < 10000; ++i) {
    const char c = words[i];
    if (c < '0' || c > '9') break;
    n = (n < 0 ? 0 : n * 10) + (c - '0');
  }
  return n;
}

Cause dial_failure(int chat_status, std::string_view words) {
  switch (chat_status) {
    case kChatTimeout:
      return Cause::kDialTimeout;
    case kChatBusy:
      return Cause::kBusy;
    case kChatNoCarrier:
      return Cause::kNoCarrier;
    case kChatError:
      // 3GPP TS 27.007's numbers: 30 no network service, 33 not allowed;
      // 10, 11, 12, 13 say the SIM is missing, waits for its PIN or PUK,
      // or failed: the keeper then asks the SIM itself before judging.
      switch (cme_error(words)) {
        case 30:
          return Cause::kDialNoNetwork;
        case 33:
          return Cause::kDialNotAllowed;
        case 11:
          return Cause::kSimWaits;
        default:
          return Cause::kDialError;
      }
    default:
      return Cause::kDialError;
  }
}

int clamp(int v, int low, int high) {
  return v < low ? low : (v > high ? high : v);
}

constexpr int kDay = 86400;
constexpr int kWeek = 7 * kDay;

// The bottom of the ladder for a cause: with the data port gone, the steps
// that talk to the modem cannot run; a new open (after the stick comes
// back, under other numbers) or its USB reset can.
int lowest_rung(Cause cause) {
  return cause == Cause::kPortGone ? static_cast<int>(Step::kOpen) - 1 : 0;
}

bool usable(const History &h, const Settings &s, int rung, int64_t now) {
  const int gap = s.gap[rung];
  if (gap < 0) return false;
  return h.last_used[rung] < 0 || now - h.last_used[rung] >= gap;
}

// The next step at or above the history's rung that its gap allows,
// wrapping to the bottom once; -1 when none.
int next_rung(const History &h, const Settings &s, Cause cause, int64_t now) {
  const int low = lowest_rung(cause);
  const int from = h.rung < low ? low : h.rung;
  for (int i = 0; i < kSteps; ++i) {
    const int rung = low + (from - low + i) % (kSteps - low);
    if (usable(h, s, rung, now)) return rung;
  }
  return -1;
}

}  // namespace

const char *cause_name(Cause cause) {
  for (const Name &n : kNames)
    if (n.cause == cause) return n.name;
  return "unknown";
}

bool is_final(Cause cause) {
  switch (cause) {
    case Cause::kPin:
    case Cause::kPuk:
    case Cause::kNoSim:
    case Cause::kOperatorLock:
    case Cause::kApnRefused:
    case Cause::kPppSetup:
      return true;
    default:
      return false;
  }
}

const char *step_name(Step step) {
  switch (step) {
    case Step::kRadio:
      return "radio";
    case Step::kReset:
      return "reset";
    case Step::kOpen:
      return "open";
    case Step::kUsb:
      return "usb";
    default:
      return "none";
  }
}

Cause classify(const Ending &e) {
  if (e.stopping) return Cause::kStopped;
  if (!e.port_present) return Cause::kPortGone;
  switch (e.pppd_status) {
    case 0:
      return Cause::kEnded;
    case kPppdOptionError:
    case kPppdNotRoot:
    case kPppdNoKernelSupport:
      return Cause::kPppSetup;
    case kPppdSignal:
      return Cause::kEnded;
    case kPppdOpenFailed:
      return Cause::kPortGone;
    case kPppdConnectFailed:
      return dial_failure(e.chat_status, e.last_words);
    case kPppdPeerDead:
      return Cause::kLcpTimeout;
    case kPppdHangup:
      return Cause::kHangup;
    default:
      return Cause::kPppFailed;
  }
}

Settings bounded(Settings s) {
  s.keep = s.keep != 0 ? 1 : 0;
  s.pause_first = clamp(s.pause_first, 1, kDay);
  s.pause_max = clamp(s.pause_max, s.pause_first, kDay);
  s.redials = clamp(s.redials, 0, 100);
  for (int &gap : s.gap) gap = gap < 0 ? -1 : clamp(gap, 0, kWeek);
  s.echo_interval = clamp(s.echo_interval, 1, 300);
  s.echo_failure = clamp(s.echo_failure, 1, 100);
  return s;
}

Decision decide(History &h, const Settings &settings, Cause cause,
                int64_t up_seconds, int64_t now) {
  const Settings s = bounded(settings);
  Decision d;
  d.reason = cause;
  if (is_final(cause)) {
    d.act = Act::kGiveUp;
    return d;
  }
  if (cause == Cause::kStopped || s.keep == 0) {
    d.act = Act::kStop;
    return d;
  }
  if (up_seconds >= kStableSeconds) {
    h.failures = 0;
    h.since_step = 0;
    h.rung = 0;
  }
  if (h.failures < 1000000) ++h.failures;
  if (h.since_step < 1000000) ++h.since_step;

  // The pause doubles with each failure, up to the cap.
  int64_t pause = s.pause_first;
  for (int i = 1; i < h.failures && pause < s.pause_max; ++i) pause *= 2;
  d.pause = static_cast<int>(pause < s.pause_max ? pause : s.pause_max);

  // The first step waits for `redials` failed redials (the first attempt
  // is no redial); each step above it for one failed dial after the last.
  const bool at_bottom = h.rung == 0;
  const int needed = at_bottom ? s.redials + 1 : 1;
  const bool sim_waits = cause == Cause::kSimWaits;
  if (!sim_waits && h.since_step < needed) return d;
  int rung = -1;
  if (sim_waits) {
    const int open = static_cast<int>(Step::kOpen) - 1;
    if (usable(h, s, open, now)) rung = open;
  } else {
    rung = next_rung(h, s, cause, now);
  }
  if (rung < 0) return d;
  h.last_used[rung] = now;
  h.rung = (rung + 1) % kSteps;
  h.since_step = 0;
  d.step = static_cast<Step>(rung + 1);
  // The step has changed the modem: dial again soon.
  d.pause = s.pause_first;
  return d;
}

}  // namespace keeper
