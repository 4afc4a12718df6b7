// The PIN guard: the SIM's tries left, its identity and the record of a
// refused PIN, and the two calls the user and the status monitor make
// (get_pin_tries, unblock_sim_pin).
#include "sim/pin_guard.h"

#include <syslog.h>

#include "core/digest.h"
#include "core/log_texts.h"
#include "core/platform.h"
#include "core/ports.h"
#include "core/store.h"
#include "core/text.h"
#include "device/families.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "sim/pin.h"
#include "sim/pin_status.h"

namespace lib3g {
namespace {

using tooling::wipe_secret;

// The standard query, one code at a time:
//   AT+CPINR="SIM PIN"  ->  "+CPINR: SIM PIN,3,3" (code, tries left, default)
constexpr TriesForm kStandardPinTries = {.command = "AT+CPINR=\"SIM PIN\"\r",
                                         .tag = "+CPINR:",
                                         .code = "SIM PIN",
                                         .pin_field = 1,
                                         .puk_field = -1};
constexpr TriesForm kStandardPukTries = {.command = "AT+CPINR=\"SIM PUK\"\r",
                                         .tag = "+CPINR:",
                                         .code = "SIM PUK",
                                         .pin_field = -1,
                                         .puk_field = 1};

struct VendorTries {
  int vendor;
  TriesForm form;
};

// The families' own queries, tried before the standard one: old sticks
// know no "AT+CPINR".
constexpr VendorTries kVendorTries[] = {
    // "^CPIN: SIM PIN,3,10,3,10,3": code, tries of the code asked for,
    // PUK tries, PIN tries, PUK2 tries, PIN2 tries.
    {.vendor = vendor::kHuawei,
     .form = {.command = "AT^CPIN?\r",
              .tag = "^CPIN:",
              .code = "",
              .pin_field = 3,
              .puk_field = 2}},
    // "+CPINC: 3,3,10,10": PIN1, PIN2, PUK1, PUK2.
    {.vendor = vendor::kSierra,
     .form = {.command = "AT+CPINC?\r",
              .tag = "+CPINC:",
              .code = "",
              .pin_field = 0,
              .puk_field = 2}},
    // "+ZPINPUK: 3,10": PIN, PUK.
    {.vendor = vendor::kZte,
     .form = {.command = "AT+ZPINPUK=?\r",
              .tag = "+ZPINPUK:",
              .code = "",
              .pin_field = 0,
              .puk_field = 1}},
    // "_OERCN: 3, 10": PIN, PUK.
    {.vendor = vendor::kOption,
     .form = {.command = "AT_OERCN?\r",
              .tag = "_OERCN:",
              .code = "",
              .pin_field = 0,
              .puk_field = 1}},
    // "*EPIN: 3, 10, 3, 10": PIN1, PUK1, PIN2, PUK2.
    {.vendor = vendor::kEricsson,
     .form = {.command = "AT*EPIN?\r",
              .tag = "*EPIN:",
              .code = "",
              .pin_field = 0,
              .puk_field = 1}},
};

struct IccidQuery {
  const char *command;
  std::string_view tag;
  IccidForm form;
};

// Asked in this order, so that one SIM always gets the same identity. Most
// modems tell the ICCID before the PIN is entered.
constexpr IccidQuery kIccidQueries[] = {
    {"AT+CCID\r", "+CCID:", IccidForm::kDigits},
    // Huawei gives the record as the SIM holds it, digits swapped.
    {"AT^ICCID?\r", "^ICCID:", IccidForm::kSwapped},
    // READ BINARY of EF_ICCID (2FE2), 10 bytes.
    {"AT+CRSM=176,12258,0,0,10\r", "+CRSM:", IccidForm::kCrsmSwapped},
};

constexpr char kImeiQuery[] = "AT+CGSN\r";

// KEY_PIN_REFUSED: "1 S D", the digests in hex (16 bytes each), S over the
// ICCID ("-" when the modem told none), D over the modem's identity.
constexpr size_t kDigestBytes = 16;
constexpr size_t kRecordSize = 2 + 2 * (2 * kDigestBytes + 1) + 1;

void take_tries(const TriesForm &form, SimTries &tries) {
  char reply[LIB3G_REPLY_SIZE];
  const Answer answer = ask_sim_port(form.command, reply);
  SimTries found;
  if (!answer.failed() && parse_tries(answer.reply, form, found)) {
    if (tries.pin < 0) tries.pin = found.pin;
    if (tries.puk < 0) tries.puk = found.puk;
  }
}

// "a1b2..." of the first kDigestBytes of SHA-256("lib3g refused PIN",
// identity, PIN), NUL-separated.
void digest_hex(std::string_view identity, std::string_view pin,
                BoundedWriter &w) {
  uint8_t digest[kSha256Size];
  Sha256 hash;
  hash.add("lib3g refused PIN").add(std::string_view("\0", 1)).add(identity);
  hash.add(std::string_view("\0", 1)).add(pin);
  hash.finish(digest);
  for (size_t i = 0; i < kDigestBytes; ++i)
    w.append_format("%02x", static_cast<unsigned>(digest[i]));
  wipe_secret(digest, sizeof digest);
}

// The record for this SIM and PIN.
void make_record(const SimIdentity &sim, std::string_view pin,
                 char (&out)[kRecordSize]) {
  BoundedWriter w(out, sizeof out);
  w.append("1 ");
  const std::string_view iccid = view_of(sim.iccid, sizeof sim.iccid);
  if (iccid.empty())
    w.append("-");
  else
    digest_hex(iccid, pin, w);
  w.append(" ");
  digest_hex(view_of(sim.device, sizeof sim.device), pin, w);
}

struct RecordParts {
  std::string_view version, sim, device;
};

RecordParts split_record(std::string_view record) {
  RecordParts parts;
  parts.version = scan_word(record);
  parts.sim = scan_word(record);
  parts.device = scan_word(record);
  return parts;
}

}  // namespace

Answer ask_sim_port(const char *command, char *reply) {
  const Answer answer = ask(kPrimaryPort, command, reply, kSimWait);
  if (!answer.failed()) return answer;
  return ask(kSecondaryPort, command, reply, kSimWait);
}

int publish_lock(int handle, SimReading reading) {
  const int lock = sim_lock_of(reading.asks, reading.state);
  store_write_int(handle, KEY_SIM_LOCK, lock);
  return lock;
}

SimTries ask_tries(UsbId id) {
  SimTries tries;
  for (const VendorTries &row : kVendorTries) {
    if (row.vendor != id.vendor) continue;
    take_tries(row.form, tries);
    break;
  }
  if (tries.pin < 0) take_tries(kStandardPinTries, tries);
  if (tries.puk < 0) take_tries(kStandardPukTries, tries);
  return tries;
}

void publish_tries(int handle, SimTries tries) {
  store_write_int(handle, KEY_SIM_PIN_TRIES, tries.pin);
  store_write_int(handle, KEY_SIM_PUK_TRIES, tries.puk);
  log_line(LOG_USER | LOG_INFO, log_text::kPinTries, tries.pin, tries.puk);
}

int lock_with_tries(int lock, SimTries tries) {
  if (lock == LIB3G_SIM_LOCK_PUK && tries.puk == 0)
    return LIB3G_SIM_LOCK_BLOCKED;
  return lock;
}

void read_identity(UsbId id, SimIdentity &out) {
  out = SimIdentity{};
  char reply[LIB3G_REPLY_SIZE];
  for (const IccidQuery &query : kIccidQueries) {
    const Answer answer = ask_sim_port(query.command, reply);
    if (answer.failed()) continue;
    if (parse_iccid(answer.reply, query.tag, query.form, out.iccid)) break;
  }
  char imei[kIdentitySize] = {};
  const Answer answer = ask_sim_port(kImeiQuery, reply);
  if (!answer.failed()) (void)parse_imei(answer.reply, imei);
  BoundedWriter(out.device, sizeof out.device)
      .append_format("usb:%04x:%04x imei:%s",
                     static_cast<unsigned>(id.vendor) & 0xffffu,
                     static_cast<unsigned>(id.product) & 0xffffu,
                     imei[0] != '\0' ? imei : "-");
}

bool refused_before(int handle, const SimIdentity &sim, std::string_view pin) {
  char stored[kRecordSize] = {};
  store_read_str(handle, KEY_PIN_REFUSED, stored, sizeof stored);
  const RecordParts old = split_record(view_of(stored, sizeof stored));
  if (old.version != "1") return false;
  char mine[kRecordSize] = {};
  make_record(sim, pin, mine);
  const RecordParts now = split_record(view_of(mine, sizeof mine));
  // The ICCID decides when both records have one: another SIM in the same
  // modem gets its PIN. Without one on either side the modem's identity
  // decides, which errs on the side of the SIM.
  const bool same = (old.sim != "-" && now.sim != "-")
                        ? old.sim == now.sim
                        : old.device == now.device;
  wipe_secret(mine, sizeof mine);
  return same;
}

void remember_refused(int handle, const SimIdentity &sim,
                      std::string_view pin) {
  char record[kRecordSize] = {};
  make_record(sim, pin, record);
  // A setting: the store syncs it before the write returns, so the record
  // outlives a power cut right after the refusal.
  store_write_str(handle, KEY_PIN_REFUSED, view_of(record, sizeof record));
  wipe_secret(record, sizeof record);
}

void forget_refused(int handle) {
  char stored[kRecordSize] = {};
  store_read_str(handle, KEY_PIN_REFUSED, stored, sizeof stored);
  if (stored[0] != '\0') store_write_str(handle, KEY_PIN_REFUSED, "");
}

int pin_withheld(SimAsks asks, int lock, SimTries tries, bool have_pin,
                 bool refused) {
  if (asks == SimAsks::kPuk || asks == SimAsks::kBlocked ||
      lock == LIB3G_SIM_LOCK_PUK || lock == LIB3G_SIM_LOCK_BLOCKED)
    return LIB3G_PIN_WITHHELD_PUK;
  if (asks == SimAsks::kPin2) return LIB3G_PIN_WITHHELD_OTHER_CODE;
  if (!have_pin) return LIB3G_PIN_WITHHELD_NONE_SET;
  if (refused) return LIB3G_PIN_WITHHELD_REFUSED;
  // Unknown tries (most old sticks cannot tell) do not block.
  if (tries.pin >= 0 && tries.pin < LIB3G_PIN_MIN_TRIES)
    return LIB3G_PIN_WITHHELD_FEW_TRIES;
  return LIB3G_PIN_WITHHELD_NO;
}

void log_withheld(int reason, SimTries tries) {
  constexpr int kInfo = LOG_USER | LOG_INFO;
  switch (reason) {
    case LIB3G_PIN_WITHHELD_PUK:
      log_line(kInfo, "%s", log_text::kPinWithheldPuk);
      return;
    case LIB3G_PIN_WITHHELD_OTHER_CODE:
      log_line(kInfo, "%s", log_text::kPinWithheldOtherCode);
      return;
    case LIB3G_PIN_WITHHELD_REFUSED:
      log_line(kInfo, "%s", log_text::kPinWithheldRefused);
      return;
    case LIB3G_PIN_WITHHELD_FEW_TRIES:
      log_line(kInfo, log_text::kPinWithheldFewTries, tries.pin);
      return;
    default:
      return;
  }
}

}  // namespace lib3g

extern "C" {

int get_pin_tries(int handle) {
  using namespace lib3g;
  if (handle < 0) return -1;
  // The lock as the last SIM check published it (get_pin_status asks it
  // with the query of the modem's profile); the tries can only make it
  // "blocked".
  const int published =
      store_read_int(handle, KEY_SIM_LOCK, LIB3G_SIM_LOCK_UNKNOWN);
  const SimTries tries = ask_tries(stored_usb_id(handle));
  publish_tries(handle, tries);
  const int lock = lock_with_tries(published, tries);
  if (lock != published) store_write_int(handle, KEY_SIM_LOCK, lock);
  return lock;
}

int unblock_sim_pin(int handle, const char *puk, const char *new_pin) {
  using namespace lib3g;
  if (puk == nullptr || new_pin == nullptr) return LIB3G_UNBLOCK_BAD_CODE;
  const std::string_view puk_text = view_of(puk, LIB3G_PUK_DIGITS + 2);
  const std::string_view pin_text = view_of(new_pin, kPinMaxDigits + 2);
  if (!usable_puk(puk_text) || !usable_pin(pin_text))
    return LIB3G_UNBLOCK_BAD_CODE;
  if (handle < 0) return LIB3G_UNBLOCK_NO_STORE;
  char reply[LIB3G_REPLY_SIZE];
  {
    const Answer asked = ask_sim_port("AT+CPIN?\r", reply);
    if (asked.failed() || !asked.answered()) return LIB3G_UNBLOCK_NO_ANSWER;
    const SimAsks asks = sim_asks(asked.reply);
    (void)publish_lock(handle,
                       {pin_state_of(classify_cpin(asked.reply)), asks});
    if (asks != SimAsks::kPuk) return LIB3G_UNBLOCK_NOT_ASKED;
  }
  char command[48] = {};
  BoundedWriter(command, sizeof command)
      .append("AT+CPIN=\"")
      .append(puk_text)
      .append("\",\"")
      .append(pin_text)
      .append("\"\r");
  const Answer answer = ask_sim_port(command, reply);
  wipe_secret(command, sizeof command);
  int result = LIB3G_UNBLOCK_NO_ANSWER;
  if (answer.answered() && answer.final_result == FinalResult::kOk) {
    const bool stored = store_write_str(handle, KEY_PIN_CODE, pin_text);
    forget_refused(handle);
    store_write_int(handle, KEY_SIM_LOCK, LIB3G_SIM_LOCK_READY);
    if (stored) {
      log_line(LOG_USER | LOG_INFO, "%s", log_text::kUnblockDone);
      result = LIB3G_UNBLOCK_DONE;
    } else {
      log_line(LOG_USER | LOG_ERR, "%s", log_text::kUnblockNotStored);
      result = LIB3G_UNBLOCK_NOT_STORED;
    }
  } else if (answer.answered() && is_refusal(answer.final_result) &&
             answer.final_result != FinalResult::kCommandNotSupport) {
    // The SIM's own refusal spends a PUK try; a modem that does not know
    // the command never passed the codes on.
    log_line(LOG_USER | LOG_INFO, "%s", log_text::kUnblockRefused);
    result = LIB3G_UNBLOCK_REFUSED;
  }
  // An echoing modem has the codes in its answer.
  wipe_secret(reply, sizeof reply);
  return result;
}

}  // extern "C"
