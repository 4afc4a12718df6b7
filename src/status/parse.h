// The status queries' reply parsers: pure functions over a reply that has
// been taken for parsing (no unsolicited reports left in it). Each takes
// the reply and gives what it found; none opens a port, sleeps or touches
// the store. The queries in signal.cpp, operator.cpp, imsi.cpp, radio.cpp,
// version.cpp and prepaid.cpp call them after the exchange.
#ifndef LIB3G_STATUS_PARSE_H
#define LIB3G_STATUS_PARSE_H

#include <string_view>

#include "core/reply.h"

namespace lib3g {

// ---- Signal strength, operator name and service type, IMSI

// The raw figure of a signal-quality answer: the number after "CSQ:".
//   "\r\n+CSQ: 15,99\r\n\r\nOK\r\n" -> 15
// Some modems answer without the tag ("\r\n21,99\r\n\r\nOK\r\n"): then the
// two characters before the first comma are the figure. False when the
// answer holds none; raw is then left as it was.
[[nodiscard]] bool parse_signal_quality(std::string_view reply, int &raw);

// The third and fourth figures of an IPWireless card's quality answer,
// each there only when every figure before it parsed too.
//   "\r\n+CSQ: 57,99,63,48\r\n\r\nOK\r\n" -> 63, 48
struct IpWirelessQuality {
  bool has_third = false;
  int third = 0;
  bool has_fourth = false;
  int fourth = 0;
};
// False when the answer has no "CSQ:".
[[nodiscard]] bool parse_ipwireless_quality(std::string_view reply,
                              IpWirelessQuality &quality);

// The signal level of an indicator answer: its second figure, right after
// the first comma.
//   "\r\n+CIND: 5,3,1,0,0,0,1,0\r\n\r\nOK\r\n" -> 3
// False when it does not parse; level is then left as it was.
[[nodiscard]] bool parse_indicator_level(std::string_view reply, int &level);

// The radio state of a "+CFUN?" answer as the signal query reads it.
//   "\r\n+CFUN: 4\r\n\r\nOK\r\n" -> 4
// False when the answer names none; state is then left as it was.
[[nodiscard]] bool parse_radio_state(std::string_view reply, int &state);

// Operator names are at most this long; longer quoted texts are refused.
inline constexpr size_t kMaxOperatorName = 98;

// The operator answer.
//   "\r\n+COPS: 0,0,\"T-Mobile D\",2\r\n\r\nOK\r\n"
// format: the second field ("0" long, "1" short, "2" numeric), empty when
// the answer has fewer than two commas; name (has_name) and the access
// technology after it (-1 when none follows the name). A format field or
// a quoted name of 100 characters or more (quotes or commas counted) is
// too long.
struct OperatorAnswer {
  bool format_too_long = false;
  bool name_too_long = false;
  std::string_view format;
  bool has_name = false;
  std::string_view name;
  int technology = -1;
};
// The text of the reply from "COPS:" on; false when there is no "COPS:".
//   "\r\n+COPS: 0\r\n\r\nOK\r\n" -> "COPS: 0\r\n\r\nOK\r\n"
[[nodiscard]] bool operator_text(std::string_view reply,
                                 std::string_view &cops);
// The answer in the text from "COPS:" on (operator_text).
[[nodiscard]] OperatorAnswer parse_operator(std::string_view cops);
// Whether the text from "COPS:" on is the mode alone, "COPS: 0\r": the
// modem has no operator selected.
[[nodiscard]] bool selects_no_operator(std::string_view cops);

// Roaming and system mode of the LC5730's system information, the third
// and fourth fields; each is read only when a comma follows it.
//   "\r\n^SYSINFO:2,3,1,3,1\r\n\r\nOK\r\n" (status, domain, roaming, mode,
//   SIM state) -> roaming 1, mode 3
struct SystemInfo {
  bool has_roaming = false;
  int roaming = 0;  // 1: roaming
  bool has_mode = false;
  int mode = 0;  // 3: GSM
};
// False when the answer has no "SYSINFO:".
[[nodiscard]] bool parse_system_info(std::string_view reply,
                                     SystemInfo &info);

// What an answer to "AT+CIMI" gave.
enum class ImsiAnswer {
  kImsi,     // imsi holds the digits, possibly none
  kNothing,  // an echoed answer without an IMSI line; imsi untouched
  kRefused,  // an echoed answer whose line holds no IMSI; imsi untouched
};
// The IMSI of an identity answer, with or without the echo of the command,
// at most 31 characters.
//   "AT+CIMI\r\r\n262011234567890\r\n\r\nOK\r\n" -> "262011234567890"
//   "\r\n262011234567890\r\n\r\nOK\r\n"          -> "262011234567890"
// Without the echo it is the first run of digits that starts within the
// first 60 characters (empty when there is none). With the echo it is the
// line after the echo, from its first digit.
[[nodiscard]] ImsiAnswer parse_imsi(std::string_view reply,
                                    std::string_view &imsi);

// The operator name of a Growell card's answer, at most 31 characters;
// false unless the answer says OK and the name ends in a line end.
//   "\r\n*GW*UIM:HSPN::INDOSAT\r\n\r\nOK\r\n" -> "INDOSAT"
[[nodiscard]] bool parse_growell_operator(ReplyView reply,
                                          std::string_view &name);

// ---- Radio function, registration and attach, version and extended
// status, prepaid balance

}  // namespace lib3g

#endif  // LIB3G_STATUS_PARSE_H
