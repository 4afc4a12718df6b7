// Taking a modem reply for parsing. Every parser reads the reply through
// take_reply, never straight from the buffer, so that what must go before
// parsing goes in one place: the unsolicited reports that Huawei-style
// sticks send every few seconds ("\r\n^RSSI:19\r\n", "\r\n^BOOT:...\r\n")
// and that land inside a reply when they arrive during the wait.
#ifndef LIB3G_CORE_REPLY_H
#define LIB3G_CORE_REPLY_H

#include <string_view>

#include "core/text.h"
#include "lib_3g.h"

namespace lib3g {

// Whether line (one line of a reply, without its line end) is an
// unsolicited report that is not the answer to `command`.
bool is_unsolicited_report(std::string_view line, std::string_view command);

// Removes, in place, every unsolicited report line from the text held in
// buffer[capacity] together with the line ends around it, and returns a
// view of what is left. `command` is the command that was sent: a report
// named like it ("^RSSI:" after "AT^RSSI?") is its answer and stays.
std::string_view drop_unsolicited(char *buffer, size_t capacity,
                                  std::string_view command);

// `reply` is a LIB3G_REPLY_SIZE buffer filled by the exchange of `command`.
// Rewrites the buffer in place; returns a view of the text to parse.
inline std::string_view take_reply(char *reply, std::string_view command) {
  return drop_unsolicited(reply, LIB3G_REPLY_SIZE, command);
}

}  // namespace lib3g

#endif  // LIB3G_CORE_REPLY_H
