// The SIM PIN as the library handles it: which configured values may be
// placed into an AT command or a diagnostic frame. Shared by the SIM PIN
// state queries and the connection open.
#ifndef LIB3G_SIM_PIN_H
#define LIB3G_SIM_PIN_H

#include <cstddef>
#include <string_view>

// The "+CME ERROR:" reports (cme_error, is_pin_rejected) are read in
// sim/parse.h.
#include "sim/parse.h"

namespace lib3g {

// A SIM PIN is 4 to 8 decimal digits.
constexpr size_t kPinMinDigits = 4;
constexpr size_t kPinMaxDigits = 8;

// Whether a configured PIN may go into an AT command ("AT+CPIN=...") or a
// diagnostic frame. Anything but a plain run of 4 to 8 decimal digits is no
// usable PIN: a quote, a "\r" or a ";" from the store must never end or
// extend the command the PIN is placed into.
constexpr bool usable_pin(std::string_view pin) {
  if (pin.size() < kPinMinDigits || pin.size() > kPinMaxDigits) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

// The PUK that unblocks a SIM is exactly 8 decimal digits.
constexpr size_t kPukDigits = 8;
constexpr bool usable_puk(std::string_view puk) {
  if (puk.size() != kPukDigits) return false;
  for (char c : puk)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace lib3g

#endif  // LIB3G_SIM_PIN_H
