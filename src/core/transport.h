// The AT exchange: open a modem port, write one command, collect the reply
// until the modem falls silent, restore the port.
#ifndef LIB3G_CORE_TRANSPORT_H
#define LIB3G_CORE_TRANSPORT_H

#include <time.h>

#include <string_view>

#include "lib_3g_tooling.h"

namespace lib3g {

// Reply bytes the transport places in a caller's 4096-byte buffer at most.
constexpr int kMaxReply = 4095;

// The next poll of a wait with `left` to go. The kernel ends a poll late by
// its timer slack: a thousandth of the timeout (a two-hundredth for a
// niced caller, 100 ms at most), or the thread's timer slack (50 us unless
// the caller chose otherwise) when that is more; 4 to 5 ms on a 1 s wait.
// A remainder of more than 10 ms is therefore polled shortened by the
// slack it could get, so that even the latest end comes before the
// deadline; the last 10 ms at most are polled whole, and end within the
// thread's own slack of it. A 1 s wait takes two polls, a 100 s one three.
timespec wait_stage(const timespec &left);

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
