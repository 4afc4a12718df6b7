// The SIM and PIN reply parsers: pure functions over a reply that has been
// taken for parsing (no unsolicited reports left in it). Each takes the
// reply and gives what it found; none opens a port, sleeps, logs or touches
// the store. pin_status.cpp, diag_pin.cpp and oplock.cpp call them after
// the exchange; the bring-up reads "+CME ERROR:" reports through them too.
#ifndef LIB3G_SIM_PARSE_H
#define LIB3G_SIM_PARSE_H

#include <array>
#include <string_view>

#include "core/reply.h"

namespace lib3g {

// ---- "+CME ERROR:" reports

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
  kSimPin2Required,    // 17
  kSimPuk2Required,    // 18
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
    {17, "SIM PIN2 required", CmeError::kSimPin2Required},
    {18, "SIM PUK2 required", CmeError::kSimPuk2Required},
};

// The meaning of the first "+CME ERROR:" report in reply, numeric or
// verbose:
//   "\r\n+CME ERROR: 14\r\n"  or  "\r\n+CME ERROR: SIM busy\r\n"
CmeError cme_error(std::string_view reply);

// Whether the answer to a PIN entry ("AT+CPIN=...") refuses the PIN:
//   "\r\n+CME ERROR: incorrect password\r\n"  or  "\r\n+CME ERROR: 16\r\n"
bool is_pin_rejected(std::string_view reply);

// ---- "AT+CPIN?" (get_pin_status, and the CPIN probe of get_sim_status)

enum class CpinVerdict {
  kReady,         // pin_state::kReady
  kPinNeeded,     // pin_state::kPinOrPukNeeded: PIN or PUK
  kError,         // pin_state::kNoSim: no SIM, SIM failure, any error report
  kBusy,          // the SIM is starting: ask again
  kUndetermined,  // pin_state::kUndetermined
};

// Judges the answer to "AT+CPIN?":
//   "\r\n+CPIN: READY\r\n\r\nOK\r\n"      ready
//   "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n"    PIN needed
//   "\r\n+CME ERROR: 10\r\n"              no SIM
//   "\r\n+CME ERROR: SIM busy\r\n"        ask again
CpinVerdict classify_cpin(ReplyView reply);

// The PIN state a verdict stands for (kBusy is undetermined).
int pin_state_of(CpinVerdict verdict);

// ---- Which code the SIM asks for

// The PIN state says only "PIN or PUK needed"; before any code is entered
// the library must know which. A PUK (or PUK2) must never be answered with
// the PIN: the SIM counts it as a wrong PUK, and ten of those destroy it.
enum class SimAsks {
  kUnknown,  // the answer does not say (the CDMA probes, an undetermined one)
  kNothing,  // ready
  kPin,      // "SIM PIN", "+CME ERROR: 11"
  kPuk,      // "SIM PUK", "SIM PUK2", "+CME ERROR: 12" or 18
  kPin2,     // "SIM PIN2", "+CME ERROR: 17": the PIN would be spent as PIN2
  kBlocked,  // the SIM says no PUK try is left
};

// Which code an answer to "AT+CPIN?" (or the Huawei "AT^CPIN?") asks for:
//   "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n"         kPuk
//   "\r\n+CPIN: SIM PUK2\r\n\r\nOK\r\n"        kPuk
//   "\r\n+CME ERROR: SIM PUK required\r\n"     kPuk
//   "\r\n^CPIN: SIM PIN,3,10,3,10,3\r\n\r\nOK\r\n"  kPin
SimAsks sim_asks(ReplyView reply);

// The answers of the CDMA probes and the vendor 0x1edf PIN queries carry
// no code name, but some say "PUK" when the R-UIM waits for it:
//   "\r\n*SKT*PIN:PUK\r\n\r\nOK\r\n"
bool mentions_puk(ReplyView reply);

// The LIB3G_SIM_LOCK_... value for what the SIM asks for, given the PIN
// state it came with (a state of -1 is no SIM, or a SIM error).
int sim_lock_of(SimAsks asks, int pin_state);

// ---- Tries left

// Tries left of the SIM's PIN and PUK; -1 where the modem does not tell.
struct SimTries {
  int pin = -1;
  int puk = -1;
};

// One form of the tries-left query, as data: the command, the tag of its
// answer line, and which comma-separated field after the tag holds each
// count (-1: none). `code`, when set, is the text the first field must
// hold for the line to count ("SIM PIN" of "+CPINR: SIM PIN,3,3").
struct TriesForm {
  const char *command;
  std::string_view tag;
  std::string_view code;
  int pin_field;
  int puk_field;
};

// Reads the tries out of an answer to form.command. Only counts from 0 to
// 99 are taken; the others stay -1. False when no line of the form came.
//   "\r\n+CPINR: SIM PIN,3,3\r\n\r\nOK\r\n"          pin 3
//   "\r\n^CPIN: READY,,10,3,10,3\r\n\r\nOK\r\n"       pin 3, puk 10
//   "\r\n+CPINC: 3,3,10,10\r\n\r\nOK\r\n"             pin 3, puk 10
//   "\r\n+ZPINPUK: 3,10\r\n\r\nOK\r\n"                pin 3, puk 10
//   "\r\n_OERCN: 3, 10\r\n\r\nOK\r\n"                 pin 3, puk 10
//   "\r\n*EPIN: 3, 10, 3, 10\r\n\r\nOK\r\n"           pin 3, puk 10
bool parse_tries(ReplyView reply, const TriesForm &form, SimTries &out);

// ---- The SIM's identity

// The longest identity text: "iccid:" and 20 digits, or "usb:" with the
// USB ID and "imei:" with 17 digits.
constexpr size_t kIdentitySize = 64;

// How an ICCID query answers: as digits, or as the raw EF_ICCID record of
// the SIM, each byte's two digits swapped ("98" for "89"), padded with F.
enum class IccidForm { kDigits, kSwapped, kCrsmSwapped };

// The ICCID in an answer, as its 18 to 20 digits:
//   "\r\n+CCID: 89441000303303300000\r\n\r\nOK\r\n"
//   "\r\n^ICCID: 98441000303303300000\r\n\r\nOK\r\n"    (swapped)
//   "\r\n+CRSM: 144,0,\"98441000303303300000\"\r\n\r\nOK\r\n"
// False, out untouched, when there is none.
bool parse_iccid(ReplyView reply, std::string_view tag, IccidForm form,
                 char (&out)[kIdentitySize]);

// The IMEI of an "AT+CGSN" answer (14 to 17 digits, tagged or bare):
//   "\r\n353333023333334\r\n\r\nOK\r\n"
bool parse_imei(ReplyView reply, char (&out)[kIdentitySize]);

// ---- "AT$$CHV1?" (the SkyLink PIN family under kProfileSkylinkChv1)

// The "$$CHV1:" answer:
//   "\r\n$$CHV1: 1,0,1,1\r\n\r\nOK\r\n"
// fields: SIM inserted, SIM blocked, CHV1 enabled, PIN needed.
struct Chv1Record {
  // The remainders of the reply from "CHV1:", from the blank after it and
  // from each of the three commas (empty where the reply ends first).
  std::array<std::string_view, 5> rest;
  // The first character of each field ("" when the field is empty).
  std::array<std::string_view, 4> field;
};
// False, leaving out untouched, without a "CHV1:" tag and a blank after it.
bool parse_chv1(ReplyView reply, Chv1Record &out);

// ---- The other probes of get_sim_status

// The answer to "AT+CAD?" of the R-UIM modems:
//   "\r\n+CAD: 1\r\n\r\nOK\r\n"
// kSimPinNeeded when it carries a "0" anywhere, else kSimReady when it
// carries a "1", else kSimUndetermined.
int classify_cad(ReplyView reply);

// The answer to "AT*SKT*PIN?" of get_sim_status, one of four known
// "*SKT*PIN:<locked>,<mode>" answers or undetermined:
//   "\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n"
int classify_skt_pin(ReplyView reply);

// ---- The diagnostic-channel PIN entry (usb_pin_control)

// Whether the answer to the test dial "ATD#777" shows the modem taking
// data calls:
//   "\r\nCONNECT 3100000\r\n"
bool call_connected(ReplyView reply);

// The vendor 0x1edf modems' own answer to "AT*SKT*PIN?", judged by the
// digits it carries: a "1" anywhere needs the PIN, else a "0" or a "5" is
// ready, else kSimUndetermined (asked again):
//   "\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n"
int classify_vendor_skt_pin(ReplyView reply);

// The answer to "AT$RWPIN": ready when it says "CORRECT", else the PIN is
// needed:
//   "\r\n$RWPIN: CORRECT\r\n\r\nOK\r\n"
int classify_rwpin(ReplyView reply);

// ---- The operator lock

// Whether imsi ("510101234567890", as get_imsi gives it) begins with mcc
// ("510") followed by mnc ("10"). An entry with an empty MCC or MNC allows
// nothing.
bool imsi_allowed(std::string_view imsi, std::string_view mcc,
                  std::string_view mnc);

}  // namespace lib3g

#endif  // LIB3G_SIM_PARSE_H
