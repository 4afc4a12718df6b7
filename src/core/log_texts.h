// The library's syslog lines. Other firmware programs and the support
// team's scripts read the router's log for these exact texts, so not a
// byte of them may change: not the spelling, the spacing, the "\n" at the
// end, nor the C file names and line numbers some of them carry (they name
// the firmware's original sources, not this tree, and are kept as they are
// because log filters match on them).
#ifndef LIB3G_CORE_LOG_TEXTS_H
#define LIB3G_CORE_LOG_TEXTS_H

namespace lib3g {
namespace log_text {

// ---- AT transport

// With KEY_AT_DEBUG_LOG set, after every exchange: the command without its
// "\r" and the reply, PINs masked.
inline constexpr char kAtDebug[] = "send_ATcmd [%s] and get result [%s]";

// ---- Device recognition

// ---- Status queries

// ---- SIM and PIN

// get_sim_status, on entry.
inline constexpr char kSimStatusEntry[] = "get_sim_status()";
// Before each probe: the port and the probe's command, its "\r" included.
inline constexpr char kSimProbe[] = "dev_path=%s atcmd=%s\n";
// The "AT+CAD?" probe: before the exchange, when it failed, and the
// filtered answer (unterminated, as it always was).
inline constexpr char kCadAsked[] = "CAD\n";
inline constexpr char kCadFailed[] = "---CAD\n";
inline constexpr char kCadAnswer[] = "CAD=[%.*s]";
// The probe's verdict and the error code written for it.
inline constexpr char kSimPinWrong[] =
    "Check PIN Failed,please input the right PIN code.";
inline constexpr char kSimOtherEvent[] = "other event";
inline constexpr char kSimStatusResult[] = "rtn=%d err_code_3g=%d\n";

// get_pin_status: the modems switched to numeric error reports (LOG_DEBUG).
inline constexpr char kNumericErrorModem[] = "[VID = %x , PID = %x]";

// The "$$CHV1:" record of the SkyLink PIN family: the remainders of the
// reply from the tag, the blank and each comma, run together without a
// separator; then the first character of each field, likewise.
inline constexpr char kSkylinkCard[] = "is_skylink_card";
inline constexpr char kChv1Remainders[] =
    "p0=%.*sp1=%.*sp2=%.*sp3=%.*sp4=%.*s";
inline constexpr char kChv1Fields[] =
    "CHV1: num1=%.*snum2=%.*snum3=%.*snum4=%.*s";
inline constexpr char kChv1SimAbsent[] = "SIM not inserted";
inline constexpr char kChv1SimPresent[] = "SIM inserted";
inline constexpr char kChv1Blocked[] = "SIM is blocked";
inline constexpr char kChv1NotBlocked[] = "SIM is not blocked";
// "enable" / "disable", as the firmware always wrote them.
inline constexpr char kChv1Enabled[] = "AT$$CHV1 is enable";
inline constexpr char kChv1Disabled[] = "AT$$CHV1 is disable";
inline constexpr char kChv1Ready[] = "CPIN READY";
inline constexpr char kChv1PinNeeded[] = "NEED TO PIN CODE";

// usb_pin_control, each round of unloading the USB serial drivers: "#2159",
// the line number of the original source that log filters match on.
inline constexpr char kDriverUnloadRound[] = "#%d";
inline constexpr int kDriverUnloadRoundLine = 2159;

// ---- Bring-up

}  // namespace log_text
}  // namespace lib3g

#endif  // LIB3G_CORE_LOG_TEXTS_H
