// Prepaid balance: one USSD request (*100#) to the operator, and whether the
// account has any credit left.
#include <syslog.h>

#include <cstring>

#include "core/exchange.h"
#include "core/log_texts.h"
#include "core/platform.h"
#include "core/reply.h"
#include "lib_3g.h"
#include "status/parse.h"

namespace lib3g {
namespace {

constexpr const char *kBalanceCommand = "AT+CUSD=1,*100#,15\r";

}  // namespace
}  // namespace lib3g

extern "C" int chk_prepaid_value(void) {
  using namespace lib3g;
  char reply[LIB3G_REPLY_SIZE];
  // Not ask(): the answer is logged as the modem sent it, before the
  // unsolicited reports are taken out of the buffer.
  std::memset(reply, 0, sizeof reply);
  const Outcome outcome =
      outcome_of(at("/dev/modem", kBalanceCommand, reply, 1, 0));
  if (outcome != Outcome::kAnswered) return -1;
  log_line(LOG_USER | LOG_DEBUG, log_text::kCusdReply, reply);
  Balance balance;
  if (!parse_cusd_balance(ReplyView(take_reply(reply, kBalanceCommand)),
                          balance))
    return -1;
  log_line(LOG_USER | LOG_DEBUG, log_text::kPrepaidAmount, balance.whole,
           balance.fraction);
  return credit_left(balance);
}
