// The status queries' reply parsers: pure functions over a reply that has
// been taken for parsing (no unsolicited reports left in it). Each takes
// the reply and gives what it found; none opens a port, sleeps or touches
// the store. The queries in signal.cpp, operator.cpp, imsi.cpp, radio.cpp,
// version.cpp and prepaid.cpp call them after the exchange.
#ifndef LIB3G_STATUS_PARSE_H
#define LIB3G_STATUS_PARSE_H

#include <string_view>

#include "core/reply.h"

namespace lib3g {

// ---- Signal strength, operator name and service type, IMSI

// ---- Radio function, registration and attach, version and extended
// status, prepaid balance

}  // namespace lib3g

#endif  // LIB3G_STATUS_PARSE_H
