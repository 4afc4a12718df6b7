// Reply parsers of the operator query: the "+COPS?" answer and the LC5730
// modem's system information.
#include <string_view>

#include "core/text.h"
#include "status/parse.h"

namespace lib3g {
namespace {

// Quoted names and fields this far apart or more are refused.
constexpr size_t kFieldLimit = kMaxOperatorName + 2;

// Field `index` (1-based) of a comma-separated answer: the text between
// the index-th comma and the next one, read as atoi reads it. False when
// that next comma is missing.
bool comma_field(std::string_view text, int index, int &value) {
  size_t at = 0;
  for (int i = 0; i < index; ++i) {
    at = text.find(',', at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  const size_t end = text.find(',', at);
  if (end == std::string_view::npos) return false;
  std::string_view field = text.substr(at, end - at);
  int figure = 0;
  scan_int(field, figure);
  value = figure;
  return true;
}

}  // namespace

bool operator_text(std::string_view reply, std::string_view &cops) {
  const size_t anchor = reply.find("COPS:");
  if (anchor == std::string_view::npos) return false;
  cops = reply.substr(anchor);
  return true;
}

OperatorAnswer parse_operator(std::string_view cops) {
  OperatorAnswer answer;
  const size_t comma1 = cops.find(',');
  const size_t comma2 = comma1 == std::string_view::npos
                            ? std::string_view::npos
                            : cops.find(',', comma1 + 1);
  if (comma2 != std::string_view::npos) {
    if (comma2 - comma1 >= kFieldLimit)
      answer.format_too_long = true;
    else
      answer.format = cops.substr(comma1 + 1, comma2 - comma1 - 1);
  }
  const size_t quote1 = cops.find('"');
  const size_t quote2 = quote1 == std::string_view::npos
                            ? std::string_view::npos
                            : cops.find('"', quote1 + 1);
  if (quote2 == std::string_view::npos) return answer;
  if (quote2 - quote1 >= kFieldLimit) {
    answer.name_too_long = true;
    return answer;
  }
  answer.has_name = true;
  answer.name = cops.substr(quote1 + 1, quote2 - quote1 - 1);
  std::string_view rest = cops.substr(quote2 + 1);
  int technology = -1;
  if (consume_front(rest, ",") && scan_int(rest, technology))
    answer.technology = technology;
  return answer;
}

bool selects_no_operator(std::string_view cops) {
  return cops.size() >= 8 && cops[6] == '0' && cops[7] == '\r';
}

bool parse_system_info(std::string_view reply, SystemInfo &info) {
  std::string_view fields;
  if (!after(reply, "SYSINFO:", fields)) return false;
  SystemInfo found;
  found.has_roaming = comma_field(fields, 2, found.roaming);
  found.has_mode = found.has_roaming && comma_field(fields, 3, found.mode);
  info = found;
  return true;
}

}  // namespace lib3g
