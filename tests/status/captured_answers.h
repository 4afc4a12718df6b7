// Answers captured from the modems whose version, modem information and
// extended status figures the tests read.
#ifndef LIB3G_TESTS_STATUS_CAPTURED_ANSWERS_H
#define LIB3G_TESTS_STATUS_CAPTURED_ANSWERS_H

#include <ostream>
#include <string>

namespace l3gtest {
namespace captured {

// A Huawei E1550.
inline const std::string kHuaweiAti =
    "ATI\r\r\nManufacturer: huawei\r\nModel: E1550\r\n"
    "Revision: 11.608.12.02.00\r\nIMEI: 351234567890123\r\n"
    "FSN: T2K7SB1981204567\r\n+GCAP: +CGSM,+DS,+ES\r\n\r\nOK\r\n";
// The command echo ends in its own "\r" and the answer opens with "\r\n", which gives the "\r\r\n"
// here. The version stands between double quotes, unlike the bare Revision value in kHuaweiAti.
inline const std::string kHuaweiHver =
    "AT^HVER\r\r\n^HVER: \"CD25TCPV\"\r\n\r\nOK\r\n";

// A Sierra Wireless card (MC8790-style answers).
inline const std::string kGsminfo =
    "AT!GSMINFO?\r\r\n!GSMINFO: \r\nPLMN:\t\t26202\r\nBand:\t\tGSM 900\r\n"
    "BSIC:\t\t0x3A\r\nARFCN:\t\t62\r\nCell ID:\t0x2C3A\r\nLAC:\t\t0x0D12\r\n"
    "RxLev:\t\t-71 dBm\r\n\r\nOK\r\n";
// No "+CIMI:" tag precedes the digits, so their place on the line after the echo is all that marks
// them.
inline const std::string kCimi = "AT+CIMI\r\r\n262029876543210\r\n\r\nOK\r\n";
// Two labelled figures share one line, split by a comma. The channel 10588 is also the one in
// kGstatus.
inline const std::string kUset =
    "AT+USET?\r\r\n+USET: UARFCN: 10588, PSC: 356\r\n\r\nOK\r\n";
inline const std::string kHsdcat = "AT!HSDCAT?\r\r\n!HSDCAT: 8\r\n\r\nOK\r\n";
inline const std::string kHsucat = "AT!HSUCAT?\r\r\n!HSUCAT: 5\r\n\r\nOK\r\n";
// The figure carries a minus sign and a unit, unlike the bare category numbers above.
inline const std::string kRscp = "AT+RSCP?\r\r\n+RSCP: -87 dBm\r\n\r\nOK\r\n";
// Two columns share most lines, padded with runs of spaces and tabs, and some values follow the
// colon directly, as in "RX level (dBm):-86". LAC and Cell ID are given in hex with the decimal in
// brackets: 0D12 is 13 * 256 + 18 = 3346.
inline const std::string kGstatus =
    "AT!GSTATUS?\r\r\n!GSTATUS: \r\n"
    "Current Time:  4765\t\tTemperature: 40\r\n"
    "Bootup Time:   2\t\tMode:        ONLINE         \r\n"
    "System mode:   WCDMA\t\tPS state:    Attached     \r\n"
    "WCDMA band:    WCDMA 2100\t\r\n"
    "WCDMA channel: 10588\t\r\n"
    "GMM (PS) state:REGISTERED\tNO SERVICE     \r\n"
    "MM (CS) state: IDLE\t\tNORMAL SERVICE \r\n"
    "\r\n"
    "WCDMA L1 State:L1M_DCH          \tLAC:         0D12 (3346)\r\n"
    "RRC State:     DCH            \tCell ID:     049A8B17 (77237015)\r\n"
    "RX level (dBm):-86\t\r\n"
    "HSDPA:         Active           \tHSUPA:       Active    \r\n"
    "\r\nOK\r\n";

}  // namespace captured

// PLMN lines of a Sierra Wireless card's !GSMINFO answer, the figure cut
// out of each, and the country and network codes published for it.
struct PlmnCase {
  const char *name;
  const char *plmn_line;  // in the answer, after its "!GSMINFO: " line
  const char *plmn;       // the figure, as cut
  const char *mcc;
  const char *mnc;
};

inline const PlmnCase kPlmnCases[] = {
    {"Sierra MC8790 Germany", "PLMN:\t\t26202\r\n", "26202\r", "262", "02\r"},
    {"three-digit network code", "PLMN:\t310410\n", "310410", "310", "410"},
    {"shorter than a country code", "PLMN:\t26\n", "26", "26", ""},
    {"country code alone", "PLMN:\t262\n", "262", "262", ""},
    {"network code cut to 31",
     "PLMN:\t26201234567890123456789012345678901234\n",
     "26201234567890123456789012345678901234", "262",
     "0123456789012345678901234567890"},
};
inline void PrintTo(const PlmnCase &c, std::ostream *os) { *os << c.name; }

}  // namespace l3gtest

#endif  // LIB3G_TESTS_STATUS_CAPTURED_ANSWERS_H
