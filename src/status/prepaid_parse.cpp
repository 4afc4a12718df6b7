// Parser of the prepaid balance USSD answer.
#include "status/parse.h"

#include <string_view>

#include "core/reply.h"
#include "core/text.h"

namespace lib3g {

bool parse_cusd_balance(ReplyView reply, Balance &balance) {
  std::string_view rest;
  if (!reply.after("+CUSD:", rest)) return false;
  if (!after(rest, "\"", rest)) return false;
  Balance b;
  std::string_view sign = rest;
  skip_space(sign);
  if (scan_int(rest, b.whole)) {
    b.negative = starts_with(sign, "-");
    if (consume_front(rest, ".")) (void)scan_int(rest, b.fraction);
  }
  balance = b;
  return true;
}

int credit_left(const Balance &b) {
  if (b.negative && b.whole == 0 && b.fraction > 0) return 0;
  if (b.whole > 0 || (b.whole == 0 && b.fraction > 0)) return 1;
  if (b.whole < 0 || (b.whole == 0 && b.fraction == 0)) return 0;
  return -1;
}

}  // namespace lib3g
