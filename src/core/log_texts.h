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
// "\r" and the reply, PINs masked, as
//   "send_ATcmd [%s] and get result [%s]"
// The line is put together from its three pieces, so that the whole reply
// needs no second copy on the stack.
inline constexpr char kAtDebugCommand[] = "send_ATcmd [";
inline constexpr char kAtDebugResult[] = "] and get result [";
inline constexpr char kAtDebugEnd[] = "]";

// ---- Device recognition

// check_WM_system found a Windows Mobile phone's RNDIS interface.
inline constexpr char kRndisDevice[] = "Get RNDIS Device";

// ---- Status queries

// Signal, operator, IMSI

// A Pantech UML290 that gives no operator answer; the figure (3705) is the
// line number in the firmware's original source, passed as an argument.
inline constexpr char kNowRoaming[] = "#%d,now is roaming!!\n";
// check_cops_string_isp: the operator answer from "COPS:" on, the mode
// alone, an answer without "COPS:" (two blanks before "response"), and a
// silent modem.
inline constexpr char kCopsString[] = "Get COPS string [%.*s] from Modem";
inline constexpr char kNoOperatorSelected[] =
    "Not any operator is connected, just reinitial the RF.";
inline constexpr char kCopsWrongResponse[] = "Get wrong  response [%.*s]";
inline constexpr char kCopsFailed[] = "Get COPS failed [%d] times";
// The IMSI that stands for a Growell card's operator ("" when unknown).
inline constexpr char kGrowellImsi[] = "GET GROWELL CARD IMSI = %s";

// Radio, version, balance
inline constexpr char kCgattValue[] = "Get value of CGATT[%d]";
// The USSD answer as the modem sent it, unsolicited reports included.
inline constexpr char kCusdReply[] = "get CUSD string[%s]";
// The amount as read: a debt below one unit shows without its sign.
inline constexpr char kPrepaidAmount[] = "get pre-paid account has [ %d.%dp ]";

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
inline constexpr char kChv1Remainders[] = "p0=%.*sp1=%.*sp2=%.*sp3=%.*sp4=%.*s";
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

// The end of every open_3g_connection, with what it returns.
inline constexpr char kOpenFailed[] = "init......end[-1]\n";
inline constexpr char kOpenSucceeded[] = "init......end[0]\n";
// The USB ID of the attached modem; "%4x" pads with blanks, not zeros.
inline constexpr char kOpenUsbId[] = "vid=0x%4x pid=0x%4x\n";
// The SIM probe of the SkyLink CDMA profile and each of its answers.
inline constexpr char kOpenSimProbe[] = "atcmd=%s\n";
inline constexpr char kOpenSimProbeAnswer[] = "get_sim_status=%d\n";
// No SIM. Formatted with kOpenSourceFile and kOpenFunction, and without a
// "\n" at the end.
inline constexpr char kOpenNoSim[] =
    "%s: %s() SIM not inserted!! Please check if SIM card is inserted";
// The original firmware's file and function, filled into some open lines.
inline constexpr char kOpenSourceFile[] = "lib_3g.c";
inline constexpr char kOpenFunction[] = "open_3g_connection";
// The default-PIN profiles fall back on KEY_DEFAULT_PIN.
inline constexpr char kOpenTryDefaultPin[] = "Try default PIN Code";
inline constexpr char kOpenPinNotUsable[] =
    "PIN code is not 4 to 8 digits; not entered";
// The PIN entry of the SkyLink CHV1 profile (kProfileSkylinkChv1).
inline constexpr char kOpenChv1PinAccepted[] = "Check PIN Success";
inline constexpr char kOpenChv1PinRefused[] =
    "Check PIN Failed,please input the right PIN code.";
// Every other refused PIN: formatted with kOpenSourceFile and
// kOpenPinFailedLineNumber, the line of the original source it came from.
inline constexpr char kOpenPinRefused[] =
    "%s %d ---- Check PIN Failed,please input the right PIN code.";
inline constexpr int kOpenPinFailedLineNumber = 6344;
// The modem is not in data mode 1 (get_crm_status) and is sent its mode
// command; the words are the original firmware's, whatever the modem.
inline constexpr char kOpenEvdoModem[] = "THIS IS EVDO MODEM CARD!!\n";
inline constexpr char kOpenDeviceLocked[] =
    "This device is locked, please contact to the carrier to unlock this "
    "device.";
// After the start-up echo-off of modem::kLongcheer9801; no "\n".
inline constexpr char kOpenEchoOff[] = "lib_3g.c: open_3g_connection()";
// After the low-power radio cycle of modem::kPantechUml290.
inline constexpr char kOpenRadioLowPowerCycle[] = "check setting!!\n";

// The readiness check (check_modem_info): its start, each try of a stage
// (stage number, tries left) and what the try found.
inline constexpr char kReadyStart[] = "check_modem_info\n";
inline constexpr char kReadyTry[] = "check_modem_info[%d,%d]\n";
inline constexpr char kReadyModelName[] = "check_modem_info[%s]\n";
inline constexpr char kReadySignal[] = "check_modem_info[%d]\n";
inline constexpr char kReadyNetworkName[] = "check_modem_info[%s]%d\n";
// After a missed try of each stage.
inline constexpr char kReadyRetryModelName[] = "RETRY get card info!!\n";
inline constexpr char kReadyRetrySignal[] = "RETRY get signal_strength!!\n";
inline constexpr char kReadyRetryNetworkName[] = "RETRY get network name!!\n";
// The summary of the three stages: what did not come.
inline constexpr char kReadyNoSignalNoNetwork[] =
    "can not get signal_strength and network_name!!\n";
inline constexpr char kReadyNoModelNoNetwork[] =
    "can not get model_name and network_name!!\n";
inline constexpr char kReadyNoNetwork[] = "can not get network_name!!\n";
inline constexpr char kReadyNoModelNoSignal[] =
    "can not get model_name and signal_strength!!\n";
inline constexpr char kReadyNoSignal[] = "can not get signal_strength!!\n";
inline constexpr char kReadyNoModel[] = "can not get model_name!!\n";
inline constexpr char kReadyAll[] = "get all modem info!!\n";
// The slow starter's long wait for its first signal, and its end.
inline constexpr char kReadySlowStartWait[] = "wait for init........\n";
inline constexpr char kReadySlowStartDone[] = "READY NOW!! signal=%d\n";
// The quick readiness profile's one line of what it got.
inline constexpr char kReadyQuickSummary[] =
    "signal_strength=%d,card_model_name=%s,network_name=%s\n";

// Why no PIN was entered although the SIM waits for one.
inline constexpr char kPinWithheldPuk[] =
    "SIM waits for its PUK: no PIN entered (3gctl unblock PUK NEWPIN)";
inline constexpr char kPinWithheldOtherCode[] =
    "SIM asks for another code (PIN2): no PIN entered";
inline constexpr char kPinWithheldRefused[] =
    "this SIM refused this PIN before: not entered again";
inline constexpr char kPinWithheldFewTries[] =
    "SIM has %d PIN tries left: no PIN entered";
// The tries the SIM has left (-1: unknown).
inline constexpr char kPinTries[] = "SIM PIN tries left %d, PUK tries left %d";
// The user's unblock request.
inline constexpr char kUnblockDone[] =
    "SIM unblocked with its PUK; new PIN stored";
inline constexpr char kUnblockRefused[] = "SIM refused the PUK";
// The SIM has the new PIN, the store still the old one: the next open would
// spend a try on it unless the user sets the new one.
inline constexpr char kUnblockNotStored[] =
    "SIM unblocked with its PUK, but the store refused the new PIN: set "
    "KEY_PIN_CODE to it";

}  // namespace log_text
}  // namespace lib3g

#endif  // LIB3G_CORE_LOG_TEXTS_H
