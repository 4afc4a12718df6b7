// Which code the SIM asks for, its tries left and its identity: the pure
// parsers of sim/parse.h for the PIN guard.
#include <cstring>

#include "core/text.h"
#include "lib_3g.h"
#include "sim/parse.h"
#include "sim/pin_status.h"

namespace lib3g {
namespace {

// "SIM PUK2,10" -> "SIM", "PUK2": the code name of a "CPIN:" line ends at a
// comma or the line end.
SimAsks asks_of_code(std::string_view code) {
  const std::string_view first = scan_word(code);
  const std::string_view second = scan_word(code);
  if (equal_nocase(first, "READY")) return SimAsks::kNothing;
  if (!equal_nocase(first, "SIM")) return SimAsks::kUnknown;
  if (equal_nocase(second, "PIN")) return SimAsks::kPin;
  if (equal_nocase(second, "PUK") || equal_nocase(second, "PUK2"))
    return SimAsks::kPuk;
  if (equal_nocase(second, "PIN2")) return SimAsks::kPin2;
  return SimAsks::kUnknown;
}

constexpr bool is_count(int n) { return n >= 0 && n <= 99; }

bool all_digits(std::string_view text) {
  for (char c : text)
    if (!is_digit(c)) return false;
  return !text.empty();
}

bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The first run of hex digits (at least 10) in text, or "".
std::string_view hex_run(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !is_hex_digit(text[i])) ++i;
    size_t end = i;
    while (end < text.size() && is_hex_digit(text[end])) ++end;
    if (end - i >= 10) return text.substr(i, end - i);
    i = end;
  }
  return {};
}

}  // namespace

SimAsks sim_asks(ReplyView reply) {
  std::string_view rest;
  if (reply.after("CPIN:", rest)) {
    skip_space(rest);
    return asks_of_code(take_until(rest, ",\r\n"));
  }
  switch (cme_error(reply.text())) {
    case CmeError::kSimPinRequired:
      return SimAsks::kPin;
    case CmeError::kSimPukRequired:
    case CmeError::kSimPuk2Required:
      return SimAsks::kPuk;
    case CmeError::kSimPin2Required:
      return SimAsks::kPin2;
    case CmeError::kNone:
    case CmeError::kSimNotInserted:
    case CmeError::kSimFailure:
    case CmeError::kSimBusy:
    case CmeError::kSimWrong:
    case CmeError::kIncorrectPassword:
    case CmeError::kOther:
      break;
  }
  return SimAsks::kUnknown;
}

bool mentions_puk(ReplyView reply) {
  return find_nocase(reply.text(), "PUK") != std::string_view::npos;
}

int sim_lock_of(SimAsks asks, int pin_state) {
  switch (asks) {
    case SimAsks::kNothing:
      return LIB3G_SIM_LOCK_READY;
    case SimAsks::kPin:
      return LIB3G_SIM_LOCK_PIN;
    case SimAsks::kPuk:
      return LIB3G_SIM_LOCK_PUK;
    case SimAsks::kBlocked:
      return LIB3G_SIM_LOCK_BLOCKED;
    case SimAsks::kPin2:
    case SimAsks::kUnknown:
      break;
  }
  if (pin_state == kSimReady) return LIB3G_SIM_LOCK_READY;
  if (pin_state == kSimPinNeeded && asks == SimAsks::kUnknown)
    return LIB3G_SIM_LOCK_PIN;
  return LIB3G_SIM_LOCK_UNKNOWN;
}

bool parse_tries(ReplyView reply, const TriesForm &form, SimTries &out) {
  ReplyLines lines = reply.lines();
  std::string_view line;
  while (lines.next(line)) {
    std::string_view rest = line;
    if (!consume_front(rest, form.tag)) continue;
    ReplyFields fields(rest);
    SimTries found;
    bool code_ok = form.code.empty();
    for (int i = 0; i <= form.pin_field || i <= form.puk_field || i == 0; ++i) {
      if (i == 0 && !form.code.empty()) {
        std::string_view code;
        if (!fields.next_string(code)) break;
        code_ok = equal_nocase(code, form.code);
        continue;
      }
      if (i != form.pin_field && i != form.puk_field) {
        if (!fields.skip()) break;
        continue;
      }
      int n = -1;
      if (!fields.next_number(n)) {
        if (!fields.skip()) break;
        continue;
      }
      if (!is_count(n)) continue;
      if (i == form.pin_field) found.pin = n;
      if (i == form.puk_field) found.puk = n;
    }
    if (!code_ok) continue;
    out = found;
    return true;
  }
  return false;
}

bool parse_iccid(ReplyView reply, std::string_view tag, IccidForm form,
                 char (&out)[kIdentitySize]) {
  std::string_view rest;
  if (!tag.empty() && !reply.line_after(tag, rest)) {
    // Some sticks answer "AT+CCID" with the bare digits.
    if (form != IccidForm::kDigits) return false;
    rest = reply.text();
  }
  if (tag.empty()) rest = reply.text();
  if (form == IccidForm::kCrsmSwapped) {
    // "+CRSM: 144,0,"98..."": the record follows a status of 144 (success).
    ReplyFields fields(rest);
    int sw1 = 0;
    if (!fields.next_number(sw1) || sw1 != 144 || !fields.skip()) return false;
    rest = fields.rest();
  }
  const std::string_view raw = hex_run(rest);
  if (raw.size() < 18 || raw.size() > 20) return false;
  char digits[kIdentitySize] = {};
  size_t n = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    const bool swapped = form != IccidForm::kDigits;
    // A swapped record has its digits in pairs, low digit first.
    const size_t at = swapped ? (i ^ 1u) : i;
    if (at >= raw.size()) break;
    const char c = raw[at];
    if (c == 'f' || c == 'F') break;  // the padding of a 19-digit ICCID
    digits[n++] = c;
  }
  const std::string_view iccid(digits, n);
  if (n < 18 || !all_digits(iccid)) return false;
  return copy_out(out, sizeof out, iccid);
}

bool parse_imei(ReplyView reply, char (&out)[kIdentitySize]) {
  ReplyLines lines = reply.lines();
  std::string_view line;
  while (lines.next(line)) {
    std::string_view rest = line;
    if (consume_front(rest, "+CGSN:")) skip_space(rest);
    rest = take_until(rest, " \"");
    if (rest.size() >= 14 && rest.size() <= 17 && all_digits(rest))
      return copy_out(out, sizeof out, rest);
  }
  return false;
}

}  // namespace lib3g
