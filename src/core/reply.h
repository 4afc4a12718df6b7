// Taking a modem reply for parsing. Every parser reads the reply through
// take_reply, never straight from the buffer, so that whatever must be
// removed before parsing (unsolicited reports the modem slipped into the
// reply) is removed in one place.
#ifndef LIB3G_CORE_REPLY_H
#define LIB3G_CORE_REPLY_H

#include <string_view>

#include "core/text.h"
#include "lib_3g.h"

namespace lib3g {

// `reply` is a LIB3G_REPLY_SIZE buffer filled by an exchange. May rewrite
// the buffer in place; returns a view of the text to parse.
inline std::string_view take_reply(char *reply) {
  return view_of(reply, LIB3G_REPLY_SIZE);
}

}  // namespace lib3g

#endif  // LIB3G_CORE_REPLY_H
