// Prepaid balance: one USSD request (*100#) to the operator, and whether the
// account has any credit left.
#include <syslog.h>

#include <cstring>
#include <string_view>

#include "core/platform.h"
#include "core/reply.h"
#include "core/text.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

constexpr const char *kBalanceCommand = "AT+CUSD=1,*100#,15\r";

// An amount read like "%d.%dp": both parts stay 0 when they do not parse.
struct Balance {
  int whole = 0;
  int fraction = 0;
  // The amount carries a minus sign. Kept apart from `whole` because a
  // debt below one unit ("-0.50p") has a whole part of 0.
  bool negative = false;
};

// The balance in the quoted text of a USSD answer.
//   "\r\n+CUSD: 0,\"12.50p\",15\r\n" -> 12, 50
[[nodiscard]] bool parse_balance(std::string_view reply, Balance &balance) {
  std::string_view rest;
  if (!after(reply, "+CUSD:", rest)) return false;
  if (!after(rest, "\"", rest)) return false;
  Balance b;
  std::string_view sign = rest;
  skip_space(sign);
  if (scan_int(rest, b.whole)) {
    b.negative = starts_with(sign, "-");
    if (consume_front(rest, ".")) scan_int(rest, b.fraction);
  }
  balance = b;
  return true;
}

// 1 credit left, 0 none (or a debt), -1 an amount that makes no sense.
int judge(const Balance &b) {
  if (b.negative && b.whole == 0 && b.fraction > 0) return 0;
  if (b.whole > 0 || (b.whole == 0 && b.fraction > 0)) return 1;
  if (b.whole < 0 || (b.whole == 0 && b.fraction == 0)) return 0;
  return -1;
}

}  // namespace
}  // namespace lib3g

extern "C" int chk_prepaid_value(void) {
  using namespace lib3g;
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  if (at("/dev/modem", kBalanceCommand, reply, 1, 0) <= 0) return -1;
  log_line(LOG_USER | LOG_DEBUG, "get CUSD string[%s]", reply);
  Balance balance;
  if (!parse_balance(take_reply(reply, kBalanceCommand), balance)) return -1;
  log_line(LOG_USER | LOG_DEBUG, "get pre-paid account has [ %d.%dp ]",
           balance.whole, balance.fraction);
  return judge(balance);
}
