/*
 * Sends one AT command and returns outcome, count and reply, or only whether it says OK.
 */
#include "core/exchange.h"

#include <cstring>

#include "core/platform.h"
#include "lib_3g.h"

namespace lib3g {

// The caller's buffer must hold LIB3G_REPLY_SIZE bytes, because all of them are cleared first.
Answer ask(const char *port, const char *command, char *reply, Wait wait) {
  std::memset(reply, 0, LIB3G_REPLY_SIZE);
  const int count = at(port, command, reply, wait.seconds, wait.microseconds);
  return {outcome_of(count), count, ReplyView(take_reply(reply, command))};
}

__attribute__((noinline)) bool ask_ok(const char *port, const char *command,
                                      Wait wait) {
  char reply[LIB3G_REPLY_SIZE];
  // "\r\nOK\r\n"
  return ask(port, command, reply, wait).reply.says_ok();
}

}  // namespace lib3g
