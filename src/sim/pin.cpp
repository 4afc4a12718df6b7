/*
 * Looks up the first "+CME ERROR:" report in kCmeCodes by number or by text, and bases the PIN
 * refusal check on that result.
 */
#include "sim/pin.h"

#include "core/text.h"

namespace lib3g {

CmeError cme_error(std::string_view reply) {
  std::string_view rest;
  if (!after(reply, "+CME ERROR:", rest)) return CmeError::kNone;
  skip_space(rest);
  const std::string_view word = rest;
  int code = -1;
  // Stays false for a text report, and code is then not compared.
  const bool numeric = !rest.empty() && is_digit(rest.front()) &&
                       scan_int(rest, code);
  for (const CmeCode &entry : kCmeCodes) {
    if (numeric ? entry.code == code : starts_with(word, entry.text))
      return entry.meaning;
  }
  return CmeError::kOther;
}

bool is_pin_rejected(std::string_view reply) {
  return contains(reply, "incorrect password") ||
         cme_error(reply) == CmeError::kIncorrectPassword;
}

}  // namespace lib3g
