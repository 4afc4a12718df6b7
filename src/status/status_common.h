// Small pieces shared by the signal, operator and IMSI queries.
#ifndef LIB3G_STATUS_STATUS_COMMON_H
#define LIB3G_STATUS_STATUS_COMMON_H

#include <cstring>
#include <string_view>

#include "core/platform.h"
#include "core/text.h"
#include "lib_3g.h"

namespace lib3g {
namespace status {

// Whether an exchange brought an answer back. The transport returns -1
// when the port could not be used and 0 when the modem stayed silent (or
// the shared port's lock could not be had); to the queries both mean that
// the modem did not answer.
inline bool answered(int count) { return count > 0; }

// Clears reply (a LIB3G_REPLY_SIZE buffer) and runs one exchange on it.
[[nodiscard]] inline int exchange(const char *port, const char *command,
                                  char *reply, int wait_seconds,
                                  int wait_microseconds) {
  std::memset(reply, 0, LIB3G_REPLY_SIZE);
  return at(port, command, reply, wait_seconds, wait_microseconds);
}

// Reads "%d" right after `marker` in text, as sscanf(strstr(text, marker),
// "<marker> %d") does; false when the marker or the number is missing.
inline bool int_after(std::string_view text, std::string_view marker,
                      int &out) {
  std::string_view rest;
  if (!after(text, marker, rest)) return false;
  return scan_int(rest, out);
}

}  // namespace status
}  // namespace lib3g

#endif  // LIB3G_STATUS_STATUS_COMMON_H
