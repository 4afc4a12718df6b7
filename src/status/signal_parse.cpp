// Reply parsers of the signal query: the signal-quality answer in its
// tagged, untagged and IPWireless forms, the indicator answer of the Sony
// Ericsson phone and the radio state the signal query looks at.
#include <string_view>

#include "core/text.h"
#include "status/parse.h"

namespace lib3g {

bool parse_signal_quality(std::string_view reply, int &raw) {
  int figure = -1;
  std::string_view rest;
  if (after(reply, "CSQ:", rest)) {
    if (!scan_int(rest, figure)) return false;
    raw = figure;
    return true;
  }
  const size_t comma = reply.find(',');
  if (comma == std::string_view::npos || comma < 2) return false;
  std::string_view digits = reply.substr(comma - 2, 2);
  if (!scan_int(digits, figure)) return false;
  raw = figure;
  return true;
}

bool parse_ipwireless_quality(std::string_view reply,
                              IpWirelessQuality &quality) {
  std::string_view rest;
  if (!after(reply, "CSQ:", rest)) return false;
  // The figures are taken as far as they parse.
  int figures[4] = {};
  int parsed = 0;
  for (int &figure : figures) {
    if (parsed > 0 && !consume_front(rest, ",")) break;
    if (!scan_int(rest, figure)) break;
    ++parsed;
  }
  IpWirelessQuality found;
  found.has_third = parsed >= 3;
  if (found.has_third) found.third = figures[2];
  found.has_fourth = parsed >= 4;
  if (found.has_fourth) found.fourth = figures[3];
  quality = found;
  return true;
}

bool parse_indicator_level(std::string_view reply, int &level) {
  std::string_view rest;
  if (!after(reply, "+CIND:", rest)) return false;
  int first = 0, second = -1;
  if (!scan_int(rest, first) || !consume_front(rest, ",") ||
      !scan_int(rest, second))
    return false;
  level = second;
  return true;
}


}  // namespace lib3g
