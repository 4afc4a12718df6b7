// The PIN state of the SIM as get_pin_status and get_sim_status report it,
// and the ports and retries of the SIM queries. The parsers of the answers
// are pure functions over the reply text; pin_status.cpp does the exchanges.
#ifndef LIB3G_SIM_PIN_STATUS_H
#define LIB3G_SIM_PIN_STATUS_H

#include <array>
#include <string_view>

namespace lib3g {

// The PIN state the SIM functions return.
constexpr int kSimReady = 1;
constexpr int kSimPinNeeded = 0;
constexpr int kSimError = -1;
constexpr int kSimUndetermined = -99;

// The SIM is asked on the primary port first, on the secondary one when the
// exchange fails there.
inline constexpr char kPrimaryPort[] = "/dev/modem";
inline constexpr char kSecondaryPort[] = "/dev/modem2";

// A SIM still starting up answers "SIM busy"; it is asked again this many
// times at most, one second apart, before the state is left undetermined.
constexpr int kSimBusyRetries = 10;
constexpr unsigned kSimBusyPauseSeconds = 1;

enum class CpinVerdict {
  kReady,         // 1
  kPinNeeded,     // 0: PIN or PUK
  kError,         // -1: no SIM, SIM failure, any error report
  kBusy,          // the SIM is starting: ask again
  kUndetermined,  // -99
};

// Judges the answer to "AT+CPIN?":
//   "\r\n+CPIN: READY\r\n\r\nOK\r\n"      ready
//   "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"    PIN needed
//   "\r\n+CME ERROR: 10\r\n"              no SIM
//   "\r\n+CME ERROR: SIM busy\r\n"        ask again
CpinVerdict classify_cpin(std::string_view reply);

// The PIN state a verdict stands for (kBusy is undetermined).
int pin_state_of(CpinVerdict verdict);

// The "$$CHV1:" answer of the SkyLink PIN family:
//   "\r\n$$CHV1: 1,0,1,1\r\n\r\nOK\r\n"
// fields: SIM inserted, SIM blocked, CHV1 enabled, PIN needed.
struct Chv1Record {
  // The remainders of the reply from "CHV1:", from the blank after it and
  // from each of the three commas (empty where the reply ends first).
  std::array<std::string_view, 5> rest;
  // The first character of each field ("" when the field is empty).
  std::array<std::string_view, 4> field;
};
bool parse_chv1(std::string_view reply, Chv1Record &out);

// The answer to "AT+CAD?": "\r\n+CAD: 1\r\n\r\nOK\r\n". 0 when it carries
// a "0", else 1 when it carries a "1", else -99.
int classify_cad(std::string_view reply);

// The answer to "AT*SKT*PIN?" of get_sim_status:
//   "\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n"
int classify_skt_pin(std::string_view reply);

}  // namespace lib3g

#endif  // LIB3G_SIM_PIN_STATUS_H
