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

// ---- SIM and PIN

// ---- Bring-up

}  // namespace log_text
}  // namespace lib3g

#endif  // LIB3G_CORE_LOG_TEXTS_H
