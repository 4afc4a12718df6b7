// The AT exchange: open a modem port, write one command, collect the reply
// until the modem falls silent, restore the port.
#ifndef LIB3G_CORE_TRANSPORT_H
#define LIB3G_CORE_TRANSPORT_H

#include <string_view>

#include "lib_3g_tooling.h"

namespace lib3g {

// Reply bytes the transport places in a caller's 4096-byte buffer at most.
constexpr int kMaxReply = 4095;

// send_AT_command itself; the production binding of the seam's exchange.
int transport_exchange(const char *port, const char *command, char *reply,
                       int wait_seconds, int wait_microseconds);

// send_AT_command_msg itself; the production binding of the seam's
// message exchange.
int transport_exchange_msg(const char *port, const char *command, char *reply,
                           int wait_seconds, int wait_microseconds,
                           const char *message);

// The PIN masking of the debug line, shared with the tools.
using tooling::mask_pin;

}  // namespace lib3g

#endif  // LIB3G_CORE_TRANSPORT_H
