// The SIM PIN as the library handles it: which configured values may be
// placed into an AT command or a diagnostic frame, and what a "+CME ERROR:"
// report says about the SIM. Shared by the SIM PIN state queries and the
// connection open.
#ifndef LIB3G_SIM_PIN_H
#define LIB3G_SIM_PIN_H

#include <cstddef>
#include <string_view>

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

// What a "+CME ERROR:" report says. With "AT+CMEE=1" the modem reports the
// number, with "AT+CMEE=2" the text; both mean the same.
enum class CmeError {
  kNone,               // the reply holds no "+CME ERROR:" report
  kSimNotInserted,     // 10
  kSimPinRequired,     // 11
  kSimPukRequired,     // 12
  kSimFailure,         // 13
  kSimBusy,            // 14: the SIM is still starting; ask again
  kSimWrong,           // 15
  kIncorrectPassword,  // 16: the PIN just entered was refused
  kOther,              // any other code or text
};

struct CmeCode {
  int code;
  std::string_view text;
  CmeError meaning;
};

// The SIM-related error reports, numeric code beside its verbose text.
inline constexpr CmeCode kCmeCodes[] = {
    {10, "SIM not inserted", CmeError::kSimNotInserted},
    {11, "SIM PIN required", CmeError::kSimPinRequired},
    {12, "SIM PUK required", CmeError::kSimPukRequired},
    {13, "SIM failure", CmeError::kSimFailure},
    {14, "SIM busy", CmeError::kSimBusy},
    {15, "SIM wrong", CmeError::kSimWrong},
    {16, "incorrect password", CmeError::kIncorrectPassword},
};

// The meaning of the first "+CME ERROR:" report in reply, numeric or
// verbose:
//   "\r\n+CME ERROR: 14\r\n"  or  "\r\n+CME ERROR: SIM busy\r\n"
CmeError cme_error(std::string_view reply);

// Whether the answer to a PIN entry ("AT+CPIN=...") refuses the PIN:
//   "\r\n+CME ERROR: incorrect password\r\n"  or  "\r\n+CME ERROR: 16\r\n"
bool is_pin_rejected(std::string_view reply);

}  // namespace lib3g

#endif  // LIB3G_SIM_PIN_H
