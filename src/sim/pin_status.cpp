// The SIM's PIN state: get_pin_status ("AT+CPIN?", or "AT$$CHV1?" for the
// SkyLink PIN family under kProfileSkylinkChv1) and get_sim_status (one of the
// three probes of the kProfileSkylinkCdma modems).
#include <syslog.h>

#include <string_view>

#include "core/exchange.h"
#include "core/log_texts.h"
#include "core/market_profiles.h"
#include "core/platform.h"
#include "core/states.h"
#include "core/store.h"
#include "core/text.h"
#include "device/families.h"
#include "lib_3g.h"
#include "sim/parse.h"
#include "sim/pin_guard.h"
#include "sim/pin_status.h"

namespace lib3g {
namespace {

constexpr char kCpinQuery[] = "AT+CPIN?\r";
constexpr char kChv1Query[] = "AT$$CHV1?\r";

// Modems that are switched to numeric error reports ("AT+CMEE=1") before
// the SIM is asked for.
constexpr UsbId kNumericErrorModems[] = {
    modem::kStEricsson231f, modem::kAzureWave3366, modem::kEricsson190d,
    modem::kEricsson1910,   modem::kEricsson1919,
};

// The probes of get_sim_status, chosen by the text the caller names.
enum class Probe { kCpin, kCad, kSktPin };

struct ProbeRow {
  std::string_view match;
  const char *command;  // the fixed command sent for the probe
  Probe probe;
};

constexpr ProbeRow kProbes[] = {
    {"AT+CPIN?", "AT+CPIN?\r", Probe::kCpin},
    {"AT+CAD?", "AT+CAD?\r", Probe::kCad},
    {"AT*SKT*PIN?", "AT*SKT*PIN?\r", Probe::kSktPin},
};

// What one probe made of one answer.
struct ProbeResult {
  SimReading reading;
  bool again;  // the SIM is busy: ask once more on the same port
};

// The CDMA probes name no code; an R-UIM that waits for its PUK says so.
SimAsks cdma_asks(ReplyView reply) {
  return mentions_puk(reply) ? SimAsks::kPuk : SimAsks::kUnknown;
}

ProbeResult judge(Probe probe, ReplyView reply) {
  switch (probe) {
    case Probe::kCpin: {
      const CpinVerdict verdict = classify_cpin(reply);
      return {{pin_state_of(verdict), sim_asks(reply)},
              verdict == CpinVerdict::kBusy};
    }
    case Probe::kCad:
      log_line(LOG_USER | LOG_INFO, log_text::kCadAnswer,
               static_cast<int>(reply.text().size()), reply.text().data());
      return {{classify_cad(reply), cdma_asks(reply)}, false};
    case Probe::kSktPin:
      return {{classify_skt_pin(reply), cdma_asks(reply)}, false};
  }
  return {{kSimUndetermined, SimAsks::kUnknown}, false};
}

constexpr SimReading kNoReading = {kSimUndetermined, SimAsks::kUnknown};

void log_info(const char *text) { log_line(LOG_USER | LOG_INFO, "%s", text); }

// Sends a probe on "/dev/modem", once more on "/dev/modem2" when the
// exchange fails there, and again (a bounded number of times, with a pause)
// while the SIM answers that it is busy.
SimReading ask_sim(Probe probe, const char *command, bool trace) {
  const char *port = kPrimaryPort;
  int busy_left = kSimBusyRetries;
  char reply[LIB3G_REPLY_SIZE];
  // At most one port switch and kSimBusyRetries repeats.
  for (int pass = 0; pass < kSimBusyRetries + 2; ++pass) {
    if (trace)
      log_line(LOG_USER | LOG_INFO, log_text::kSimProbe, port, command);
    if (probe == Probe::kCad) log_info(log_text::kCadAsked);
    const Answer answer = ask(port, command, reply, kSimWait);
    if (answer.failed()) {
      if (probe == Probe::kCad) log_info(log_text::kCadFailed);
      if (port == kSecondaryPort) return kNoReading;
      port = kSecondaryPort;
      continue;
    }
    const ProbeResult result = judge(probe, answer.reply);
    if (!result.again) return result.reading;
    if (busy_left-- == 0) break;
    sleep_s(kSimBusyPauseSeconds);
  }
  return kNoReading;
}

// The CHV1 record of a SkyLink PIN family modem, logged field by field.
SimReading chv1_state(int handle, UsbId id) {
  if (!is_skylink_card(id.vendor, id.product)) return kNoReading;
  log_info(log_text::kSkylinkCard);
  char reply[LIB3G_REPLY_SIZE];
  const Answer answer = ask(kPrimaryPort, kChv1Query, reply, kSimWait);
  if (answer.failed()) return kNoReading;
  Chv1Record record;
  if (!parse_chv1(answer.reply, record)) return kNoReading;
  const auto &p = record.rest;
  const auto &f = record.field;
  log_line(LOG_USER | LOG_INFO, log_text::kChv1Remainders,
           static_cast<int>(p[0].size()), p[0].data(),
           static_cast<int>(p[1].size()), p[1].data(),
           static_cast<int>(p[2].size()), p[2].data(),
           static_cast<int>(p[3].size()), p[3].data(),
           static_cast<int>(p[4].size()), p[4].data());
  log_line(LOG_USER | LOG_INFO, log_text::kChv1Fields,
           static_cast<int>(f[0].size()), f[0].data(),
           static_cast<int>(f[1].size()), f[1].data(),
           static_cast<int>(f[2].size()), f[2].data(),
           static_cast<int>(f[3].size()), f[3].data());
  log_info(f[0] == "0" ? log_text::kChv1SimAbsent : log_text::kChv1SimPresent);
  const bool blocked = f[1] == "1";
  if (blocked) {
    log_info(log_text::kChv1Blocked);
    store_write_int(handle, KEY_3G_ERROR_CODE, error_code::kSimBlocked);
  } else {
    log_info(log_text::kChv1NotBlocked);
  }
  log_info(f[2] == "1" ? log_text::kChv1Enabled : log_text::kChv1Disabled);
  if (f[3] == "0") {
    log_info(log_text::kChv1Ready);
    return {kSimReady, SimAsks::kNothing};
  }
  log_info(log_text::kChv1PinNeeded);
  // A blocked CHV1 takes no PIN: a try would only be counted.
  return {kSimPinNeeded, blocked ? SimAsks::kBlocked : SimAsks::kPin};
}

}  // namespace

SimReading pin_status_on(int handle) {
  const int profile = store_read_int(handle, KEY_MARKET_PROFILE, 0);
  const UsbId id = stored_usb_id(handle);
  if (in_table(kNumericErrorModems, id)) {
    log_line(LOG_USER | LOG_DEBUG, log_text::kNumericErrorModem, id.vendor,
             id.product);
    (void)ask_ok(kPrimaryPort, "AT+CMEE=1\r", kSimWait);
  }
  const SimReading reading = profile == kProfileSkylinkChv1
                                 ? chv1_state(handle, id)
                                 : ask_sim(Probe::kCpin, kCpinQuery, false);
  (void)publish_lock(handle, reading);
  return reading;
}

SimReading sim_status_on(int handle, const char *atcmd) {
  const std::string_view asked = view_of(atcmd, LIB3G_REPLY_SIZE);
  const ProbeRow *row = nullptr;
  for (const ProbeRow &candidate : kProbes) {
    if (contains(asked, candidate.match)) {
      row = &candidate;
      break;
    }
  }
  // Only the probe's own fixed command goes to the modem, never the
  // caller's text.
  const SimReading reading =
      row ? ask_sim(row->probe, row->command, true) : kNoReading;
  const int state = reading.state;
  // The error code written, kNone when nothing is.
  int written = error_code::kNone;
  if (state == kSimPinNeeded) {
    log_info(log_text::kSimPinWrong);
    written = error_code::kPin;
    store_write_int(handle, KEY_3G_ERROR_CODE, written);
  } else if (state == kSimReady) {
    store_write_int(handle, KEY_3G_ERROR_CODE, written);
  } else {
    log_info(log_text::kSimOtherEvent);
  }
  log_line(LOG_USER | LOG_INFO, log_text::kSimStatusResult, state, written);
  (void)publish_lock(handle, reading);
  return reading;
}

}  // namespace lib3g

extern "C" {

int get_pin_status(void) {
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  return lib3g::pin_status_on(store.handle()).state;
}

int get_sim_status(const char *atcmd) {
  lib3g::log_info(lib3g::log_text::kSimStatusEntry);
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  return lib3g::sim_status_on(store.handle(), atcmd).state;
}

}  // extern "C"
