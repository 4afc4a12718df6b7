#include "core/exchange.h"

#include <cstring>

#include "core/platform.h"
#include "lib_3g.h"

namespace lib3g {

Answer ask(const char *port, const char *command, char *reply, Wait wait) {
  std::memset(reply, 0, LIB3G_REPLY_SIZE);
  const int count = at(port, command, reply, wait.seconds, wait.microseconds);
  return {outcome_of(count), count, ReplyView(take_reply(reply, command))};
}

}  // namespace lib3g
