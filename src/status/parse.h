// The status queries' reply parsers: pure functions over a reply that has
// been taken for parsing (no unsolicited reports left in it). Each takes
// the reply and gives what it found; none opens a port, sleeps or touches
// the store. The queries in signal.cpp, operator.cpp, imsi.cpp, radio.cpp,
// version.cpp and prepaid.cpp call them after the exchange.
#ifndef LIB3G_STATUS_PARSE_H
#define LIB3G_STATUS_PARSE_H

#include <optional>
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

// What an answer to the indicator query is taken as: the indicators, a
// refusal (the published figure drops to 0), or neither (nothing is
// published).
//   "\r\n+CIND: 5,3,1,0,0,0,1,0\r\n\r\nOK\r\n" -> kIndicators
//   "\r\nERROR\r\n"                            -> kRefused
//   "\r\nOK\r\n"                               -> kNeither
enum class IndicatorAnswer { kIndicators, kRefused, kNeither };
[[nodiscard]] IndicatorAnswer indicator_answer(ReplyView reply);

// Whether an answer to a signal-quality query holds the figure: it has
// "CSQ:" or it does not say ERROR (an untagged answer). False sends the
// query on to its other form.
//   "\r\n+CSQ: 15,99\r\n\r\nOK\r\n" -> true
//   "\r\n21,99\r\n\r\nOK\r\n"       -> true
//   "\r\nERROR\r\n"                 -> false
[[nodiscard]] bool holds_signal_quality(ReplyView reply);

// The percentage published for a raw signal-quality figure; nothing for a
// raw figure no band knows (it is returned as it is, unpublished). An
// IPWireless card (`ipwireless`) reports in percent already.
//   15 -> 48 (of the 0..31 scale); 99 -> 0 (not measured), 99 on an
//   IPWireless card; 120 -> 21 (TD-SCDMA: 100 + percent); 200 -> nothing
[[nodiscard]] std::optional<int> signal_percentage(int raw, bool ipwireless);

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
[[nodiscard]] bool parse_system_info(std::string_view reply, SystemInfo &info);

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

// The functionality level of a +CFUN read answer: the number after
// "CFUN:", read as "%d". False when the tag or the number is missing
// (level untouched).
//   "AT+CFUN?\r\r\n+CFUN: 1\r\n\r\nOK\r\n" -> 1
[[nodiscard]] bool parse_cfun(ReplyView reply, int &level);

// The data mode of a CDMA stick's +CRM read answer, read as +CFUN's.
//   "AT+CRM?\r\r\n+CRM: 2\r\n\r\nOK\r\n" -> 2
[[nodiscard]] bool parse_crm(ReplyView reply, int &mode);

// The packet-domain attach state of a +CGATT read answer. False when the
// answer holds no "+CGATT:" (state untouched); a tag without a number
// reads as 0, detached.
//   "AT+CGATT?\r\r\n+CGATT: 1\r\n\r\nOK\r\n" -> 1
[[nodiscard]] bool parse_cgatt(ReplyView reply, int &state);

// The status field of a +CREG read answer, as the caller's buffer and the
// voice registration file get it.
struct CregStatus {
  // The one character after the first comma that follows "+CREG:" (the
  // mode field comes first); empty when the comma ends the reply.
  std::string_view field;
  // atoi of that character: a non-digit (or none) reads as 0.
  int value = 0;
};

// False on an answer that says ERROR, or without "+CREG:" or its comma.
//   "\r\n+CREG: 0,1\r\n\r\nOK\r\n"           -> "1", 1
//   "\r\n+CREG: 2,5,\"0D12\",\"2C3A\"\r\n"    -> "5", 5
[[nodiscard]] bool parse_creg(ReplyView reply, CregStatus &status);

// What a +CGMR answer gave.
enum class VersionAnswer {
  kVersion,   // a version line
  kNoLine,    // the line after the tag is not ended (a reply cut short)
  kRejected,  // ERROR, no "CGMR" tag (no echo) or a line too long
};

// Line feed to line feed: a version line this long is not a version.
inline constexpr size_t kVersionLineLimit = 100;

// The firmware version: the line after the one holding "CGMR" (with echo
// on, the echo), its carriage return included. line is set only for
// kVersion.
//   "AT+CGMR\r\r\n11.608.12.02.00\r\n\r\nOK\r\n" -> "11.608.12.02.00\r"
//   "\r\n11.608.12.02.00\r\n\r\nOK\r\n"          -> kRejected (untagged)
[[nodiscard]] VersionAnswer parse_version(ReplyView reply,
                                          std::string_view &line);

// Where a figure's value starts in a status answer.
enum class FigureStart {
  kOffset,          // a fixed count of characters after the label's start
  kOffsetThenTabs,  // the same, then past any tabs
  kFirstDash,       // at the first '-' after the label, kept
  kNextLine,        // just after the first line feed after the label
};

// How one figure is cut out of a status answer. The fixed offsets follow
// the column layout of the modem's answers: the text between a label and
// its value is skipped by count, not by searching.
struct FigureCut {
  std::string_view label;
  FigureStart start;
  size_t offset;     // for kOffset and kOffsetThenTabs
  char end;          // the value ends before this character
  size_t drop_tail;  // characters dropped before the end character
};

// The value of one figure in a reply; false when its label, its start or
// its end character is missing (value untouched). A fixed offset that runs
// past the end of the label's line, or past the end of a short reply,
// finds nothing. The value keeps what stands before the end character, a
// "\r" or tabs included.
//   "\r\n!HSDCAT: 8\r\n\r\nOK\r\n"  {"!HSDCAT: ", kOffset, 9, '\n', 0} -> "8\r"
[[nodiscard]] bool cut_figure(std::string_view reply, const FigureCut &cut,
                              std::string_view &value);

// The cuts of the figures the library reads, by the answer they come from.
namespace figure_cut {

// Serial number and hardware version of a Huawei stick:
//   "ATI\r\r\nManufacturer: huawei\r\nModel: E1550\r\n"
//   "Revision: 11.608.12.02.00\r\nIMEI: 351234567890123\r\n"
//   "FSN: T2K7SB1981204567\r\n+GCAP: +CGSM\r\n\r\nOK\r\n"
//   "AT^HVER\r\r\n^HVER: \"CD25TCPV\"\r\n\r\nOK\r\n"
// The hardware version runs from after its opening quote to before the
// closing quote and the carriage return.
inline constexpr FigureCut kAtiFsn{.label = "FSN: ",
                                   .start = FigureStart::kOffset,
                                   .offset = 5,
                                   .end = '\n',
                                   .drop_tail = 0};
inline constexpr FigureCut kHver{.label = "HVER: ",
                                 .start = FigureStart::kOffset,
                                 .offset = 7,
                                 .end = '\n',
                                 .drop_tail = 2};

// A Sierra Wireless card's !GSMINFO answer:
//   "AT!GSMINFO?\r\r\n!GSMINFO: \r\nPLMN:\t\t26202\r\n...Cell ID:\t0x2C3A\r\n"
inline constexpr FigureCut kGsminfoPlmn{.label = "PLMN:",
                                        .start = FigureStart::kOffsetThenTabs,
                                        .offset = 5,
                                        .end = '\n',
                                        .drop_tail = 0};
inline constexpr FigureCut kGsminfoCellId{.label = "Cell ID:",
                                          .start = FigureStart::kOffsetThenTabs,
                                          .offset = 8,
                                          .end = '\n',
                                          .drop_tail = 0};

// The IMSI is the line after the command's echo:
//   "AT+CIMI\r\r\n262029876543210\r\n\r\nOK\r\n"
inline constexpr FigureCut kCimi{.label = "AT+CIMI",
                                 .start = FigureStart::kNextLine,
                                 .offset = 0,
                                 .end = '\n',
                                 .drop_tail = 0};

//   "AT+USET?\r\r\n+USET: UARFCN: 10588, PSC: 356\r\n\r\nOK\r\n"
inline constexpr FigureCut kUsetPsc{.label = " PSC: ",
                                    .start = FigureStart::kOffset,
                                    .offset = 6,
                                    .end = '\n',
                                    .drop_tail = 0};

//   "AT!HSDCAT?\r\r\n!HSDCAT: 8\r\n\r\nOK\r\n"
inline constexpr FigureCut kHsdpaCategory{.label = "!HSDCAT: ",
                                          .start = FigureStart::kOffset,
                                          .offset = 9,
                                          .end = '\n',
                                          .drop_tail = 0};
inline constexpr FigureCut kHsupaCategory{.label = "!HSUCAT: ",
                                          .start = FigureStart::kOffset,
                                          .offset = 9,
                                          .end = '\n',
                                          .drop_tail = 0};

// The first dash of the whole reply: the figure is negative dBm.
//   "AT+RSCP?\r\r\n+RSCP: -87 dBm\r\n\r\nOK\r\n"
inline constexpr FigureCut kRscp{.label = "",
                                 .start = FigureStart::kFirstDash,
                                 .offset = 0,
                                 .end = '\n',
                                 .drop_tail = 0};

// A Sierra Wireless card's !GSTATUS answer, two columns a line:
//   "AT!GSTATUS?\r\r\n!GSTATUS: \r\nCurrent Time:  4765\t\tTemperature: 40"
//   "\r\n...System mode:   WCDMA\t\tPS state:    Attached\r\n..."
//   "RX level (dBm):-86\t\r\n..."
// A left-column figure ends at the tab before the right column.
inline constexpr FigureCut kGstatusTemperature{.label = "Temperature:",
                                               .start = FigureStart::kOffset,
                                               .offset = 13,
                                               .end = '\n',
                                               .drop_tail = 0};
inline constexpr FigureCut kGstatusSystemMode{.label = "System mode:",
                                              .start = FigureStart::kOffset,
                                              .offset = 15,
                                              .end = '\t',
                                              .drop_tail = 0};
inline constexpr FigureCut kGstatusWcdmaBand{.label = "WCDMA band:",
                                             .start = FigureStart::kOffset,
                                             .offset = 15,
                                             .end = '\t',
                                             .drop_tail = 0};
inline constexpr FigureCut kGstatusWcdmaChannel{.label = "WCDMA channel:",
                                                .start = FigureStart::kOffset,
                                                .offset = 15,
                                                .end = '\t',
                                                .drop_tail = 0};
inline constexpr FigureCut kGstatusGmmState{.label = "GMM (PS) state:",
                                            .start = FigureStart::kOffset,
                                            .offset = 15,
                                            .end = '\t',
                                            .drop_tail = 0};
inline constexpr FigureCut kGstatusMmState{.label = "MM (CS) state:",
                                           .start = FigureStart::kOffset,
                                           .offset = 15,
                                           .end = '\t',
                                           .drop_tail = 0};
inline constexpr FigureCut kGstatusRxLevel{.label = "RX level (dBm):",
                                           .start = FigureStart::kFirstDash,
                                           .offset = 0,
                                           .end = '\n',
                                           .drop_tail = 0};

}  // namespace figure_cut

// A PLMN figure split into the country code (its first three characters)
// and the network code (the rest, at most kMncMax characters; empty when
// there is no rest).
//   "26202\r" -> "262", "02\r"
inline constexpr size_t kMccSize = 3;
inline constexpr size_t kMncMax = 31;
void split_plmn(std::string_view plmn, std::string_view &mcc,
                std::string_view &mnc);

// Whether a figure is an IMSI the firmware may be given: 5 to 15 decimal
// digits (MCC, MNC and the subscriber's number), the line's "\r" or "\n"
// after them allowed. A modem's reply that is anything else (thousands of
// digits, shell text) is never published.
//   "262029876543210\r" -> true; "26202$(reboot)" -> false
inline constexpr size_t kImsiMinDigits = 5;
inline constexpr size_t kImsiMaxDigits = 15;
bool is_imsi(std::string_view figure);

// A figure as published: `wcdma_name` instead of a value that starts with
// "WCDMA" (the firmware shows the HSPA names), the value itself otherwise
// or when wcdma_name is empty.
//   "WCDMA 2100", "HSPA850" -> "HSPA850"
std::string_view renamed_wcdma(std::string_view value,
                               std::string_view wcdma_name);

// An amount read like "%d.%dp": both parts stay 0 when they do not parse.
struct Balance {
  int whole = 0;
  int fraction = 0;
  // The amount carries a minus sign. Kept apart from `whole` because a
  // debt below one unit ("-0.50p") has a whole part of 0.
  bool negative = false;
};

// The balance in the quoted text of a USSD answer; false when the answer
// holds no "+CUSD:" or no quote after it (balance untouched).
//   "\r\n+CUSD: 0,\"12.50p\",15\r\n" -> 12, 50
[[nodiscard]] bool parse_cusd_balance(ReplyView reply, Balance &balance);

// 1 credit left, 0 none (or a debt), -1 an amount that makes no sense
// ("0.-5p").
int credit_left(const Balance &balance);

}  // namespace lib3g

#endif  // LIB3G_STATUS_PARSE_H
