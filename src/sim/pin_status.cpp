// The SIM's PIN state: get_pin_status ("AT+CPIN?", or "AT$$CHV1?" for the
// SkyLink PIN family under market profile 17) and get_sim_status (one of the
// three probes of the market profile 23 modems).
#include <syslog.h>

#include <cstring>

#include "core/market_profiles.h"
#include "core/platform.h"
#include "core/reply.h"
#include "core/store.h"
#include "core/text.h"
#include "device/families.h"
#include "lib_3g.h"
#include "sim/pin.h"
#include "sim/pin_status.h"

namespace lib3g {
namespace {

constexpr char kCpinQuery[] = "AT+CPIN?\r";
constexpr char kChv1Query[] = "AT$$CHV1?\r";

// Modems that are switched to numeric error reports ("AT+CMEE=1") before
// the SIM is asked for.
constexpr std::array<UsbId, 5> kNumericErrorModems = {{
    modem::kStEricsson231f,
    modem::kAzureWave3366,
    modem::kEricsson190d,
    modem::kEricsson1910,
    modem::kEricsson1919,
}};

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

struct SktPinRow {
  std::string_view answer;
  int state;
};

// "*SKT*PIN:<locked>,<mode>" of the SK Telecom R-UIM modems.
constexpr SktPinRow kSktPinAnswers[] = {
    {"*SKT*PIN:0,3", kSimReady},
    {"*SKT*PIN:1,3", kSimPinNeeded},
    {"*SKT*PIN:5,2", kSimReady},
    {"*SKT*PIN:1,2", kSimPinNeeded},
};

// What one probe made of one answer.
struct Answer {
  int state;
  bool again;  // the SIM is busy: ask once more on the same port
};

Answer judge(Probe probe, std::string_view reply) {
  switch (probe) {
    case Probe::kCpin: {
      const CpinVerdict verdict = classify_cpin(reply);
      return {pin_state_of(verdict), verdict == CpinVerdict::kBusy};
    }
    case Probe::kCad:
      log_line(LOG_USER | LOG_INFO, "CAD=[%.*s]",
               static_cast<int>(reply.size()), reply.data());
      return {classify_cad(reply), false};
    case Probe::kSktPin:
      return {classify_skt_pin(reply), false};
  }
  return {kSimUndetermined, false};
}

// Sends a probe on "/dev/modem", once more on "/dev/modem2" when the
// exchange fails there, and again (a bounded number of times, with a pause)
// while the SIM answers that it is busy.
int ask_sim(Probe probe, const char *command, bool trace) {
  const char *port = kPrimaryPort;
  int busy_left = kSimBusyRetries;
  char reply[LIB3G_REPLY_SIZE];
  // At most one port switch and kSimBusyRetries repeats.
  for (int pass = 0; pass < kSimBusyRetries + 2; ++pass) {
    if (trace)
      log_line(LOG_USER | LOG_INFO, "dev_path=%s atcmd=%s\n", port, command);
    if (probe == Probe::kCad) log_line(LOG_USER | LOG_INFO, "CAD\n");
    std::memset(reply, 0, sizeof reply);
    if (at(port, command, reply, 1, 0) < 0) {
      if (probe == Probe::kCad) log_line(LOG_USER | LOG_INFO, "---CAD\n");
      if (port == kSecondaryPort) return kSimUndetermined;
      port = kSecondaryPort;
      continue;
    }
    const Answer answer = judge(probe, take_reply(reply, command));
    if (!answer.again) return answer.state;
    if (busy_left-- == 0) break;
    sleep_s(kSimBusyPauseSeconds);
  }
  return kSimUndetermined;
}

void log_info(const char *text) { log_line(LOG_USER | LOG_INFO, "%s", text); }

// The CHV1 record of a SkyLink PIN family modem, logged field by field.
int chv1_state(int handle, UsbId id) {
  if (!is_skylink_card(id.vendor, id.product)) return kSimUndetermined;
  log_info("is_skylink_card");
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  if (at(kPrimaryPort, kChv1Query, reply, 1, 0) < 0) return kSimUndetermined;
  Chv1Record record;
  if (!parse_chv1(take_reply(reply, kChv1Query), record))
    return kSimUndetermined;
  const auto &p = record.rest;
  const auto &f = record.field;
  log_line(LOG_USER | LOG_INFO, "p0=%.*sp1=%.*sp2=%.*sp3=%.*sp4=%.*s",
           static_cast<int>(p[0].size()), p[0].data(),
           static_cast<int>(p[1].size()), p[1].data(),
           static_cast<int>(p[2].size()), p[2].data(),
           static_cast<int>(p[3].size()), p[3].data(),
           static_cast<int>(p[4].size()), p[4].data());
  log_line(LOG_USER | LOG_INFO, "CHV1: num1=%.*snum2=%.*snum3=%.*snum4=%.*s",
           static_cast<int>(f[0].size()), f[0].data(),
           static_cast<int>(f[1].size()), f[1].data(),
           static_cast<int>(f[2].size()), f[2].data(),
           static_cast<int>(f[3].size()), f[3].data());
  log_info(f[0] == "0" ? "SIM not inserted" : "SIM inserted");
  if (f[1] == "1") {
    log_info("SIM is blocked");
    store_write_int(handle, KEY_3G_ERROR_CODE, 9);
  } else {
    log_info("SIM is not blocked");
  }
  log_info(f[2] == "1" ? "AT$$CHV1 is enable" : "AT$$CHV1 is disable");
  if (f[3] == "0") {
    log_info("CPIN READY");
    return kSimReady;
  }
  log_info("NEED TO PIN CODE");
  return kSimPinNeeded;
}

}  // namespace

CpinVerdict classify_cpin(std::string_view reply) {
  if (contains(reply, "+CPIN:READY")) return CpinVerdict::kReady;
  if (contains(reply, "+CPIN: SIM PIN")) return CpinVerdict::kPinNeeded;
  std::string_view rest;
  if (after(reply, "CPIN:", rest)) {
    const std::string_view first = scan_word(rest);
    const std::string_view second = scan_word(rest);
    if (equal_nocase(first, "SIM") &&
        (equal_nocase(second, "PIN") || equal_nocase(second, "PUK")))
      return CpinVerdict::kPinNeeded;
    if (equal_nocase(first, "READY")) return CpinVerdict::kReady;
    return CpinVerdict::kUndetermined;
  }
  // With numeric reports on, "SIM busy" comes as "+CME ERROR: 14".
  if (cme_error(reply) == CmeError::kSimBusy) return CpinVerdict::kBusy;
  if (contains(reply, "+CME ERROR:") || contains(reply, "ERROR"))
    return CpinVerdict::kError;
  return CpinVerdict::kUndetermined;
}

int pin_state_of(CpinVerdict verdict) {
  switch (verdict) {
    case CpinVerdict::kReady:
      return kSimReady;
    case CpinVerdict::kPinNeeded:
      return kSimPinNeeded;
    case CpinVerdict::kError:
      return kSimError;
    case CpinVerdict::kBusy:
    case CpinVerdict::kUndetermined:
      return kSimUndetermined;
  }
  return kSimUndetermined;
}

bool parse_chv1(std::string_view reply, Chv1Record &out) {
  const size_t at = reply.find("CHV1:");
  if (at == std::string_view::npos) return false;
  const std::string_view from_tag = reply.substr(at);
  const size_t blank = from_tag.find(' ', std::strlen("CHV1:"));
  if (blank == std::string_view::npos) return false;
  Chv1Record record{};
  record.rest[0] = from_tag;
  record.rest[1] = from_tag.substr(blank);
  std::string_view text = from_tag.substr(blank + 1);
  for (size_t i = 0; i < record.field.size(); ++i) {
    // The last field runs to the line end, the others to the next comma.
    const std::string_view field =
        take_until(text, i + 1 < record.field.size() ? ",\r\n" : "\r\n");
    record.field[i] = field.substr(0, 1);
    if (i + 1 == record.field.size()) break;
    text.remove_prefix(field.size());
    if (text.empty() || text.front() != ',') break;
    record.rest[i + 2] = text;
    text.remove_prefix(1);
  }
  out = record;
  return true;
}

int classify_cad(std::string_view reply) {
  if (contains(reply, "0")) return kSimPinNeeded;
  if (contains(reply, "1")) return kSimReady;
  return kSimUndetermined;
}

int classify_skt_pin(std::string_view reply) {
  for (const SktPinRow &row : kSktPinAnswers)
    if (contains(reply, row.answer)) return row.state;
  return kSimUndetermined;
}

}  // namespace lib3g

using lib3g::kSimPinNeeded;
using lib3g::kSimReady;

extern "C" {

int get_pin_status(void) {
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  const int handle = store.handle();
  const int profile = lib3g::store_read_int(handle, KEY_MARKET_PROFILE, 0);
  const lib3g::UsbId id = lib3g::stored_usb_id(handle);
  if (lib3g::in_table(lib3g::kNumericErrorModems, id)) {
    lib3g::log_line(LOG_USER | LOG_DEBUG, "[VID = %x , PID = %x]", id.vendor,
                    id.product);
    char reply[LIB3G_REPLY_SIZE];
    std::memset(reply, 0, sizeof reply);
    (void)lib3g::at(lib3g::kPrimaryPort, "AT+CMEE=1\r", reply, 1, 0);
  }
  if (profile == lib3g::kProfileSkylinkChv1)
    return lib3g::chv1_state(handle, id);
  return lib3g::ask_sim(lib3g::Probe::kCpin, lib3g::kCpinQuery, false);
}

int get_sim_status(const char *atcmd) {
  lib3g::log_line(LOG_USER | LOG_INFO, "%s()", "get_sim_status");
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  const std::string_view asked = lib3g::view_of(atcmd, LIB3G_REPLY_SIZE);
  const lib3g::ProbeRow *row = nullptr;
  for (const lib3g::ProbeRow &candidate : lib3g::kProbes) {
    if (lib3g::contains(asked, candidate.match)) {
      row = &candidate;
      break;
    }
  }
  // Only the probe's own fixed command goes to the modem, never the
  // caller's text.
  const int state = row ? lib3g::ask_sim(row->probe, row->command, true)
                        : lib3g::kSimUndetermined;
  int written = 0;
  if (state == kSimPinNeeded) {
    lib3g::log_line(LOG_USER | LOG_INFO, "%s",
                    "Check PIN Failed,please input the right PIN code.");
    written = 1;
    lib3g::store_write_int(store.handle(), KEY_3G_ERROR_CODE, written);
  } else if (state == kSimReady) {
    lib3g::store_write_int(store.handle(), KEY_3G_ERROR_CODE, written);
  } else {
    lib3g::log_line(LOG_USER | LOG_INFO, "%s", "other event");
  }
  lib3g::log_line(LOG_USER | LOG_INFO, "rtn=%d err_code_3g=%d\n", state,
                  written);
  return state;
}

}  // extern "C"
