// The modem quirks of the connection open, as data: one row per device,
// tested in table order. The open asks these tables what to do and never
// tests a USB ID inline.
#ifndef LIB3G_BRINGUP_OPEN_TABLES_H
#define LIB3G_BRINGUP_OPEN_TABLES_H

#include <syslog.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "device/families.h"
#include "sim/readiness.h"

namespace lib3g {

// One AT command to a fixed port, then a pause. A null port is the open's
// own AT port.
struct AtStep {
  const char *port;
  const char *command;
  unsigned pause_s;
};

// A fixed sequence of commands, with an optional log line after it.
struct ModemScript {
  std::array<AtStep, 3> steps;
  size_t count;
  const char *log_line;  // nullptr: nothing is logged
  int log_priority;
};

struct ScriptRow {
  UsbId id;
  const ModemScript *script;
};

// ---- Start-up

// 0x1c9e:0x9801 echoes every command until told not to.
inline constexpr ModemScript kEchoOff = {{{{"/dev/modem2", "ATE0\r", 2}}},
                                         1,
                                         "lib_3g.c: open_3g_connection()",
                                         LOG_USER | LOG_DEBUG};
// Huawei 0x12d1:0x1506 comes up with a stale radio state: reset it and
// cycle the radio before anything else is asked.
inline constexpr ModemScript kResetAndCycle = {
    {{{"/dev/modem2", "ATZ\r", 2},
      {"/dev/modem", "AT+CFUN=0\r", 2},
      {"/dev/modem", "AT+CFUN=1\r", 2}}},
    3,
    nullptr,
    0};

inline constexpr std::array<ScriptRow, 2> kStartQuirks = {{
    {{0x1c9e, 0x9801}, &kEchoOff},
    {{0x12d1, 0x1506}, &kResetAndCycle},
}};

// Market profile 4 takes only Novatel modems (checked with
// is_novatel_vendor); a vendor of 0 (nothing known) passes.
constexpr int kProfileNovatelOnly = 4;

// ---- AT port

struct PortRow {
  UsbId id;
  const char *port;
};

constexpr const char *kDefaultAtPort = "/dev/modem";
constexpr const char *kTtyUsb2Port = "/dev/ttyUSB2";

// Modems whose AT commands go elsewhere than "/dev/modem". The first row
// that matches wins; a modem of the "/dev/ttyUSB2" family
// (is_ttyusb2_port_card) then uses "/dev/ttyUSB2" whatever matched here.
inline constexpr std::array<PortRow, 2> kAtPorts = {{
    {{0x1199, 0x68a3}, "/dev/modem2"},   // Sierra Wireless built-in module
    {{0x230d, 0x0001}, "/dev/ttyACM1"},  // CDC-ACM modem
}};

// ---- SIM state

// Modems whose SIM state is not asked with the standard query.
struct PinStateRow {
  UsbId id;
  int state;
  const char *shell;  // firmware tool started instead; nullptr: none
};

inline constexpr std::array<PinStateRow, 2> kPinStateQuirks = {{
    // No SIM to ask about: the firmware's own tool brings it up.
    {{0x1004, 0x61aa}, kSimReady, "wmc_tools -v"},
    // iBurst USB Modem: no SIM to ask about.
    {{0x0482, 0x0204}, kSimUndetermined, nullptr},
}};

// Market profiles that try the default PIN and count failed entries.
inline constexpr std::array<int, 2> kDefaultPinProfiles = {{11, 12}};
// Tries of the default PIN in a row before an open stops offering it.
constexpr int kDefaultPinTries = 2;
// Market profile whose modems take the PIN as "AT$$CHV1=".
constexpr int kProfileChv1 = 17;
// The first characters of an accepted CHV1 entry.
constexpr std::string_view kChv1Accepted = "$$CHV1: 1";

// ---- Radio

inline constexpr ModemScript kRadioCycle = {
    {{{"/dev/modem", "AT+CFUN=0\r", 2}, {"/dev/modem", "AT+CFUN=1\r", 2}}},
    2,
    nullptr,
    0};
inline constexpr ModemScript kRadioOnSecondary = {
    {{{"/dev/modem2", "AT+CFUN=1\r", 2}}}, 1, nullptr, 0};
inline constexpr ModemScript kDataModeSecondary = {
    {{{"/dev/modem2", "AT+CRM=1\r", 2}}}, 1, nullptr, 0};
// 0x106c:0x3718 (Pantech) needs the radio taken through low-power mode.
inline constexpr ModemScript kRadioLowPowerCycle = {
    {{{"/dev/modem2", "AT+CFUN=4\r", 2},
      {"/dev/modem2", "AT+CFUN=0\r", 2},
      {"/dev/modem2", "AT+CFUN=1\r", 4}}},
    3,
    "check setting!!\n",
    LOG_USER | LOG_INFO};
inline constexpr ModemScript kRfOn = {
    {{{"/dev/modem2", "AT+RF=1\r", 5}}}, 1, nullptr, 0};

// Radio resets before the radio is asked about. Every matching row runs.
inline constexpr std::array<ScriptRow, 13> kRadioResets = {{
    {{0x05c6, 0x9000}, &kRadioCycle},
    {{0x07d1, 0x7e07}, &kRadioCycle},
    {{0x19d2, 0x0003}, &kRadioCycle},
    {{0x19d2, 0x0063}, &kRadioCycle},
    {{0x1e0e, 0x9000}, &kRadioCycle},
    {{0x1c9e, 0x9801}, &kRadioCycle},
    {{0x0408, 0xea16}, &kRadioCycle},
    {{0x0fce, 0xd103}, &kRadioOnSecondary},
    {{0x19d2, 0xfffe}, &kDataModeSecondary},
    {{0x12d1, 0x1506}, &kDataModeSecondary},
    {{0x106c, 0x3718}, &kRadioLowPowerCycle},
    {{0x201e, 0x1008}, &kRfOn},
    {{0x201e, 0x1001}, &kRfOn},
}};

// Market profile that applies the preferred mode whatever the switch says.
constexpr int kProfileAlwaysPreferMode = 9;

// 0x12d1:0x1003 (Huawei E160-class) needs a pause before the operator lock
// when its model name reports one of these.
constexpr UsbId kModelPauseModem = {0x12d1, 0x1003};
inline constexpr std::array<std::string_view, 2> kModelPauseNames = {
    {"E160", "OK"}};

// IPWireless data cards, known by their card ID: wait for the card driver
// before the readiness check.
inline constexpr std::array<UsbId, 2> kIpWirelessCards = {{
    {0x02f2, 0x0100},
    {0x02f2, 0x0200},
}};
constexpr int kCardReadyTries = 15;
constexpr int kCardSignalTries = 15;

// Commands after the readiness check, to the open's AT port.
inline constexpr ModemScript kDetach = {
    {{{nullptr, "AT+CGATT=0\r", 0}}}, 1, nullptr, 0};
inline constexpr ModemScript kSettle = {
    {{{nullptr, "AT\r", 2}}}, 1, nullptr, 0};
inline constexpr std::array<ScriptRow, 2> kAfterCheck = {{
    {{0x0408, 0xea05}, &kDetach},
    {{0x12d1, 0x1001}, &kSettle},
}};

// Modems for which the firmware's status monitor is not started.
inline constexpr std::array<UsbId, 24> kNoStatusMonitor = {{
    {0x04e8, 0x6761}, {0x05c6, 0x3197}, {0x0eab, 0x511b}, {0x0eab, 0x511f},
    {0x106c, 0x3711}, {0x106c, 0x3714}, {0x1199, 0x0023}, {0x1199, 0x0025},
    {0x1199, 0x0120}, {0x1410, 0x2110}, {0x1410, 0x6000}, {0x1410, 0xb001},
    {0x16d5, 0x6502}, {0x16d8, 0x4000}, {0x16d8, 0x5531}, {0x16d8, 0x5553},
    {0x16d8, 0x6803}, {0x16d8, 0x7003}, {0x16d8, 0x7006}, {0x19d2, 0x0031},
    {0x19d2, 0x2002}, {0x1c9e, 0x9801}, {0x1edf, 0x6003}, {0x22de, 0x6801},
}};

// ---- Market profiles 19 and 23

constexpr int kProfileAnydata = 19;
constexpr int kProfileSkyLink = 23;

// Profile 19: the AnyDATA modems that are named and registered before the
// PIN, and whose radio is left alone.
inline constexpr std::array<UsbId, 2> kAnydataModems = {{
    {0x16d5, 0x6202},
    {0x16d5, 0x6502},
}};

// Profile 23: the CDMA modems sold under the SkyLink name. Not the same
// list as the SkyLink PIN family of is_skylink_card.
inline constexpr std::array<UsbId, 6> kSkyLinkNamed = {{
    {0x16d5, 0x6501},
    {0x16d5, 0x6502},
    {0x16d8, 0x6803},
    {0x1edf, 0x6003},
    {0x1edf, 0x6004},
    {0x22de, 0x6801},
}};
constexpr std::string_view kSkyLinkName = "SkyLink";
constexpr int kSkyLinkServiceType = 1;

// Profile 23: modems that take the PIN over their diagnostic channel
// (usb_pin_control) instead of an AT command.
inline constexpr std::array<UsbId, 4> kDiagnosticPin = {{
    {0x16d5, 0x6501},
    {0x16d5, 0x6502},
    {0x16d8, 0x6803},
    {0x22de, 0x6801},
}};

// 0x1edf:0x6003 comes in two kinds, told apart by the "Data Interface"
// interface in the USB device list (check_3g_card).
constexpr UsbId kTwoKindModem = {0x1edf, 0x6003};
constexpr const char *kDataInterface = "Data Interface";
enum class Kind { kAny, kDataInterface, kPlain };

struct SimProbeRow {
  UsbId id;
  Kind kind;
  const char *command;
};

// Profile 23: the SIM probe handed to get_sim_status; the first match wins.
inline constexpr std::array<SimProbeRow, 1> kSimProbes = {{
    {kTwoKindModem, Kind::kDataInterface, "AT*SKT*PIN?\r"},
}};
constexpr const char *kSkyLinkSimProbe = "AT+CAD?\r";
constexpr const char *kStandardSimProbe = "AT+CPIN?\r";
constexpr int kSimProbeTries = 3;

// A PIN entry command: prefix, the PIN, suffix.
struct PinCommand {
  std::string_view prefix;
  std::string_view suffix;
};
constexpr PinCommand kStandardPinCommand = {"AT+CPIN=\"", "\"\r"};
constexpr PinCommand kChv1PinCommand = {"AT$$CHV1=", "\r"};

struct PinCommandRow {
  UsbId id;
  Kind kind;
  PinCommand command;
};

// Profile 23: PIN entry commands of the modems that do not take "AT+CPIN=".
inline constexpr std::array<PinCommandRow, 3> kSkyLinkPinCommands = {{
    {kTwoKindModem, Kind::kDataInterface, {"AT*SKT*PIN=", "\r"}},
    {{0x1edf, 0x6004}, Kind::kAny, {"AT*SKT*PIN=", "\r"}},
    {kTwoKindModem, Kind::kPlain, {"AT$RWPIN=", "\r"}},
}};

struct ModeCommandRow {
  UsbId id;
  const char *command;
};

// Profile 23: the data-mode command when the modem asks for one.
inline constexpr std::array<ModeCommandRow, 2> kSkyLinkModeCommands = {{
    {{0x16d5, 0x6502}, "AT+CRM=0\r"},
    {{0x16d8, 0x6803}, "AT+CRM=2\r"},
}};
constexpr const char *kStandardModeCommand = "AT+CRM=1\r";

// Tries of the signal wait of the profile 19 and 23 pre-check.
constexpr int kPrecheckSignalTries = 5;

}  // namespace lib3g

#endif  // LIB3G_BRINGUP_OPEN_TABLES_H
