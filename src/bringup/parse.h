// The bring-up's reply parsers: pure functions over a reply that has been
// taken for parsing (no unsolicited reports left in it). None opens a port,
// sleeps or touches the store; open.cpp calls them after the exchange.
//
// The other answers the bring-up looks at are judged in one line each by
// ReplyView::ok_anywhere(): the "AT" probe of the IPWireless card and of the
// reset ("\r\nOK\r\n").
#ifndef LIB3G_BRINGUP_PARSE_H
#define LIB3G_BRINGUP_PARSE_H

#include <string_view>

namespace lib3g {

// The first characters of an accepted CHV1 entry.
constexpr std::string_view kChv1Accepted = "$$CHV1: 1";

// What the answer to a PIN entry says.
struct PinEntryAnswer {
  // The answer starts with "$$CHV1: 1": the SkyLink CHV1 entry took the
  // PIN ("AT$$CHV1=1234\r"). Only that family's answer is read this way.
  bool chv1_accepted = false;
  // The modem refused the PIN ("incorrect password", by text or number).
  bool rejected = false;
  // The modem said anything at all.
  bool answered = false;
};

// Judges the answer to a PIN entry ("AT+CPIN=\"1234\"\r", "AT$$CHV1=1234\r"
// and the SkyLink forms):
//   "$$CHV1: 1\r\n\r\nOK\r\n"                   CHV1 accepted
//   "\r\n+CME ERROR: incorrect password\r\n"    rejected
//   "\r\n+CME ERROR: 16\r\n"                    rejected
PinEntryAnswer judge_pin_entry(std::string_view answer);

}  // namespace lib3g

#endif  // LIB3G_BRINGUP_PARSE_H
