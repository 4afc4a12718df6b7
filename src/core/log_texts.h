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

// Radio, version, balance
inline constexpr char kCgattValue[] = "Get value of CGATT[%d]";
// The USSD answer as the modem sent it, unsolicited reports included.
inline constexpr char kCusdReply[] = "get CUSD string[%s]";
// The amount as read: a debt below one unit shows without its sign.
inline constexpr char kPrepaidAmount[] = "get pre-paid account has [ %d.%dp ]";

// ---- SIM and PIN

// ---- Bring-up

}  // namespace log_text
}  // namespace lib3g

#endif  // LIB3G_CORE_LOG_TEXTS_H
