#include "core/exchange.h"

#include <cstring>

#include "core/platform.h"
#include "lib_3g.h"

namespace lib3g {

Answer ask(const char *port, const char *command, char *reply, Wait wait) {
  std::memset(reply, 0, LIB3G_REPLY_SIZE);
  const int count = at(port, command, reply, wait.seconds, wait.microseconds);
  const ReplyView view(take_reply(reply, command));
  return {outcome_of(count), count, view, view.final_result()};
}

__attribute__((noinline)) bool ask_ok(const char *port, const char *command,
                                      Wait wait) {
  char reply[LIB3G_REPLY_SIZE];
  // "\r\nOK\r\n"
  return ask(port, command, reply, wait).reply.ok_anywhere();
}

}  // namespace lib3g
