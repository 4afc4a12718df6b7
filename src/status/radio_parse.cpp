// Parsers of the radio read answers: +CFUN, +CRM, +CGATT and +CREG.
#include "status/parse.h"

#include <string_view>

#include "core/reply.h"
#include "core/text.h"

namespace lib3g {
bool parse_cfun(ReplyView reply, int &level) {
  return reply.number_after("CFUN:", level);
}

bool parse_crm(ReplyView reply, int &mode) {
  return reply.number_after("CRM:", mode);
}

bool parse_cgatt(ReplyView reply, int &state) {
  if (!reply.has("+CGATT:")) return false;
  int found = 0;
  if (!reply.number_after("+CGATT:", found)) found = 0;
  state = found;
  return true;
}

bool parse_creg(ReplyView reply, CregStatus &status) {
  if (reply.error_anywhere()) return false;
  std::string_view rest;
  if (!reply.after("+CREG:", rest)) return false;
  if (!after(rest, ",", rest)) return false;
  CregStatus found;
  found.field = rest.substr(0, 1);
  found.value = !found.field.empty() && is_digit(found.field.front())
                    ? found.field.front() - '0'
                    : 0;
  status = found;
  return true;
}

}  // namespace lib3g
