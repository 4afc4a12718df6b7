// The modem quirks of the connection open, as data: one row per device,
// tested in table order. The open asks these tables what to do and never
// tests a USB ID inline; a quirk of one modem alone names it here.
#ifndef LIB3G_BRINGUP_OPEN_TABLES_H
#define LIB3G_BRINGUP_OPEN_TABLES_H

#include <syslog.h>

#include <cstddef>
#include <span>
#include <string_view>

#include "core/log_texts.h"
#include "core/market_profiles.h"
#include "core/short_list.h"
#include "core/states.h"
#include "device/families.h"
#include "sim/pin_status.h"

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
  ShortList<AtStep, 3> steps;
  const char *log_line;  // nullptr: nothing is logged
  int log_priority;
};

struct ScriptRow {
  UsbId id;
  const ModemScript *script;
};

// ---- Start-up

// modem::kLongcheer9801 echoes every command until told not to.
inline constexpr ModemScript kEchoOff = {
    .steps =
        {
            {.port = "/dev/modem2", .command = "ATE0\r", .pause_s = 2},
        },
    .log_line = log_text::kOpenEchoOff,
    .log_priority = LOG_USER | LOG_DEBUG};
// modem::kHuaweiE3131 comes up with a stale radio state: reset it and
// cycle the radio before anything else is asked.
inline constexpr ModemScript kResetAndCycle = {
    .steps =
        {
            {.port = "/dev/modem2", .command = "ATZ\r", .pause_s = 2},
            {.port = "/dev/modem", .command = "AT+CFUN=0\r", .pause_s = 2},
            {.port = "/dev/modem", .command = "AT+CFUN=1\r", .pause_s = 2},
        },
    .log_line = nullptr,
    .log_priority = 0};

inline constexpr ScriptRow kStartQuirks[] = {
    {modem::kLongcheer9801, &kEchoOff},
    {modem::kHuaweiE3131, &kResetAndCycle},
};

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
inline constexpr PortRow kAtPorts[] = {
    {modem::kSierraUsb306, "/dev/modem2"},  // Sierra Wireless built-in module
    {modem::kLw272, "/dev/ttyACM1"},        // CDC-ACM modem
};

// ---- SIM state

// Modems whose SIM state is not asked with the standard query.
struct PinStateRow {
  UsbId id;
  int state;
  const char *shell;  // firmware tool started instead; nullptr: none
};

inline constexpr PinStateRow kPinStateQuirks[] = {
    // No SIM to ask about: the firmware's own tool brings it up.
    {.id = modem::kLgVl600,
     .state = pin_state::kReady,
     .shell = "wmc_tools -v"},
    // iBurst USB Modem: no SIM to ask about.
    {.id = modem::kKyoceraIburst,
     .state = pin_state::kUndetermined,
     .shell = nullptr},
};

// Market profiles that try the default PIN and count failed entries.
inline constexpr int kDefaultPinProfiles[] = {kProfileDefaultPinA,
                                              kProfileDefaultPinB};
// Tries of the default PIN in a row before an open stops offering it.
constexpr int kDefaultPinTries = 2;

// ---- Radio

inline constexpr ModemScript kRadioCycle = {
    .steps =
        {
            {.port = "/dev/modem", .command = "AT+CFUN=0\r", .pause_s = 2},
            {.port = "/dev/modem", .command = "AT+CFUN=1\r", .pause_s = 2},
        },
    .log_line = nullptr,
    .log_priority = 0};
inline constexpr ModemScript kRadioOnSecondary = {
    .steps =
        {
            {.port = "/dev/modem2", .command = "AT+CFUN=1\r", .pause_s = 2},
        },
    .log_line = nullptr,
    .log_priority = 0};
inline constexpr ModemScript kDataModeSecondary = {
    .steps =
        {
            {.port = "/dev/modem2", .command = "AT+CRM=1\r", .pause_s = 2},
        },
    .log_line = nullptr,
    .log_priority = 0};
// modem::kPantechUml290 needs the radio taken through low-power mode.
inline constexpr ModemScript kRadioLowPowerCycle = {
    .steps =
        {
            {.port = "/dev/modem2", .command = "AT+CFUN=4\r", .pause_s = 2},
            {.port = "/dev/modem2", .command = "AT+CFUN=0\r", .pause_s = 2},
            {.port = "/dev/modem2", .command = "AT+CFUN=1\r", .pause_s = 4},
        },
    .log_line = log_text::kOpenRadioLowPowerCycle,
    .log_priority = LOG_USER | LOG_INFO};
inline constexpr ModemScript kRfOn = {
    .steps =
        {
            {.port = "/dev/modem2", .command = "AT+RF=1\r", .pause_s = 5},
        },
    .log_line = nullptr,
    .log_priority = 0};

// Radio resets before the radio is asked about. Every matching row runs.
inline constexpr ScriptRow kRadioResets[] = {
    {modem::kQualcomm9000, &kRadioCycle},
    {modem::kDlink7e07, &kRadioCycle},
    {modem::kZte0003, &kRadioCycle},
    {modem::kZte0063, &kRadioCycle},
    {modem::kAlink9000, &kRadioCycle},
    {modem::kLongcheer9801, &kRadioCycle},
    {modem::kQuantaEa16, &kRadioCycle},
    {modem::kSonyEricssonD103, &kRadioOnSecondary},
    {modem::kZteCdma, &kDataModeSecondary},
    {modem::kHuaweiE3131, &kDataModeSecondary},
    {modem::kPantechUml290, &kRadioLowPowerCycle},
    {modem::kHaier1008, &kRfOn},
    {modem::kHaier1001, &kRfOn},
};

// modem::kHuaweiE220 needs a pause before the operator lock when its model
// name reports one of these. "OK" is what the name query leaves when the
// stick answers "AT+CGMM" with its final result alone: the line taken for
// the name is then the "OK" itself, and such a stick needs the E160's
// pause.
inline constexpr UsbId kModelPauseModem = modem::kHuaweiE220;
inline constexpr std::string_view kModelPauseNames[] = {"E160", "OK"};

// IPWireless data cards (kIpWirelessCards): wait for the card driver
// before the readiness check.
constexpr int kCardReadyTries = 15;
constexpr int kCardSignalTries = 15;

// Commands after the readiness check, to the open's AT port.
inline constexpr ModemScript kDetach = {
    .steps =
        {
            {.port = nullptr, .command = "AT+CGATT=0\r", .pause_s = 0},
        },
    .log_line = nullptr,
    .log_priority = 0};
inline constexpr ModemScript kSettle = {
    .steps =
        {
            {.port = nullptr, .command = "AT\r", .pause_s = 2},
        },
    .log_line = nullptr,
    .log_priority = 0};
inline constexpr ScriptRow kAfterCheck[] = {
    {modem::kQuantaEa05, &kDetach},
    {modem::kHuaweiE1550, &kSettle},
};

// Modems for which the firmware's status monitor is not started.
inline constexpr UsbId kNoStatusMonitor[] = {
    modem::kSamsungSwcU200,  modem::kQualcommCm405, modem::kGrowell511b,
    modem::kGrowellSu6380u,  modem::kPantech3711,   modem::kPantech3714,
    modem::kSierra0023,      modem::kSierra0025,    modem::kSierra0120,
    modem::kNovatel2110,     modem::kNovatel6000,   modem::kNovatelB001,
    modem::kAnydataAdu635wa, modem::kCmotechCcu700, modem::kCmotech5531,
    modem::kCmotech5553,     modem::kCmotechCnu680, modem::kCmotech7003,
    modem::kCmotechCgu629,   modem::kZteMf626,      modem::kZte2002,
    modem::kLongcheer9801,   modem::kAirplusMcd800, modem::kWetelecomWmd200a,
};

// ---- Market profiles 19 and 23: kProfileAnydataCdma, kProfileSkylinkCdma

// kProfileAnydataCdma: the AnyDATA modems that are named and registered
// before the PIN, and whose radio is left alone.
inline constexpr UsbId kAnydataModems[] = {
    modem::kAnydata6202,
    modem::kAnydataAdu635wa,
};

// kProfileSkylinkCdma: the CDMA modems sold under the SkyLink name. Not the
// same list as the SkyLink PIN family of is_skylink_card.
inline constexpr UsbId kSkyLinkNamed[] = {
    modem::kAnydataAdu300, modem::kAnydataAdu635wa, modem::kCmotechCnu680,
    modem::kAirplusMcd800, modem::kAirplusMcd650,   modem::kWetelecomWmd200a,
};
constexpr std::string_view kSkyLinkName = "SkyLink";
constexpr int kSkyLinkServiceType = 1;

// kProfileSkylinkCdma: modems that take the PIN over their diagnostic channel
// (usb_pin_control) instead of an AT command.
inline constexpr UsbId kDiagnosticPin[] = {
    modem::kAnydataAdu300,
    modem::kAnydataAdu635wa,
    modem::kCmotechCnu680,
    modem::kWetelecomWmd200a,
};

// modem::kAirplusMcd800 comes in two kinds, told apart by the "Data
// Interface" interface in the USB device list (check_3g_card). A row of
// Kind::kDataInterface or Kind::kPlain can only name it.
inline constexpr UsbId kTwoKindModem = modem::kAirplusMcd800;
constexpr const char *kDataInterface = "Data Interface";
enum class Kind { kAny, kDataInterface, kPlain };

struct SimProbeRow {
  UsbId id;
  Kind kind;
  const char *command;
};

// kProfileSkylinkCdma: the SIM probe handed to get_sim_status; the first
// match wins.
inline constexpr SimProbeRow kSimProbes[] = {
    {.id = modem::kAirplusMcd800,
     .kind = Kind::kDataInterface,
     .command = "AT*SKT*PIN?\r"},
};
constexpr const char *kSkyLinkSimProbe = "AT+CAD?\r";
constexpr const char *kStandardSimProbe = "AT+CPIN?\r";
constexpr int kSimProbeTries = 3;

// A PIN entry command: prefix, the PIN, suffix.
struct PinCommand {
  std::string_view prefix;
  std::string_view suffix;
};
constexpr PinCommand kStandardPinCommand = {.prefix = "AT+CPIN=\"",
                                            .suffix = "\"\r"};
constexpr PinCommand kChv1PinCommand = {.prefix = "AT$$CHV1=", .suffix = "\r"};

struct PinCommandRow {
  UsbId id;
  Kind kind;
  PinCommand command;
};

// kProfileSkylinkCdma: PIN entry commands of the modems that do not take
// "AT+CPIN=".
inline constexpr PinCommandRow kSkyLinkPinCommands[] = {
    {.id = modem::kAirplusMcd800,
     .kind = Kind::kDataInterface,
     .command = {.prefix = "AT*SKT*PIN=", .suffix = "\r"}},
    {.id = modem::kAirplusMcd650,
     .kind = Kind::kAny,
     .command = {.prefix = "AT*SKT*PIN=", .suffix = "\r"}},
    {.id = modem::kAirplusMcd800,
     .kind = Kind::kPlain,
     .command = {.prefix = "AT$RWPIN=", .suffix = "\r"}},
};

struct ModeCommandRow {
  UsbId id;
  const char *command;
};

// kProfileSkylinkCdma: the data-mode command when the modem asks for one.
inline constexpr ModeCommandRow kSkyLinkModeCommands[] = {
    {modem::kAnydataAdu635wa, "AT+CRM=0\r"},
    {modem::kCmotechCnu680, "AT+CRM=2\r"},
};
constexpr const char *kStandardModeCommand = "AT+CRM=1\r";

// Tries of the signal wait of the pre-check of kProfileAnydataCdma and
// kProfileSkylinkCdma (19 and 23).
constexpr int kPrecheckSignalTries = 5;

}  // namespace lib3g

#endif  // LIB3G_BRINGUP_OPEN_TABLES_H
