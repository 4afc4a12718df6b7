// Parsers of the radio read answers: +CFUN, +CRM, +CGATT and +CREG.
#include "status/parse.h"

#include <string_view>

#include "core/reply.h"
#include "core/text.h"

namespace lib3g {
namespace {

// The number that follows `marker` anywhere in the reply, read like
// "<marker> %d". Leaves value untouched and returns false when the marker is
// missing or no number follows it.
[[nodiscard]] bool number_after(ReplyView reply, std::string_view marker,
                                int &value) {
  std::string_view rest;
  if (!reply.after(marker, rest)) return false;
  int found = 0;
  if (!scan_int(rest, found)) return false;
  value = found;
  return true;
}

}  // namespace

bool parse_cfun(ReplyView reply, int &level) {
  return number_after(reply, "CFUN:", level);
}

bool parse_crm(ReplyView reply, int &mode) {
  return number_after(reply, "CRM:", mode);
}

bool parse_cgatt(ReplyView reply, int &state) {
  if (!reply.has("+CGATT:")) return false;
  int found = 0;
  if (!number_after(reply, "+CGATT:", found)) found = 0;
  state = found;
  return true;
}

bool parse_creg(ReplyView reply, CregStatus &status) {
  if (reply.says_error()) return false;
  std::string_view rest;
  if (!reply.after("+CREG:", rest)) return false;
  if (!after(rest, ",", rest)) return false;
  CregStatus found;
  // Only one character after the first comma is kept: "+CREG: 0,5" gives field "5" and value 5.
  found.field = rest.substr(0, 1);
  found.value = !found.field.empty() && is_digit(found.field.front())
                    ? found.field.front() - '0'
                    : 0;
  status = found;
  return true;
}

}  // namespace lib3g
