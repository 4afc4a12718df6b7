// Reply parsers of the signal query: the signal-quality answer in its
// tagged, untagged and IPWireless forms, the indicator answer of the Sony
// Ericsson phone, and the percentage a raw figure is published as. The
// radio state the query also looks at is read by parse_cfun
// (radio_parse.cpp).
#include <optional>
#include <string_view>

#include "core/text.h"
#include "status/parse.h"

namespace lib3g {
namespace {

// Conversion of the raw "CSQ:" figure to the published percentage. The
// first row that holds the raw value for the card kind wins; a value in no
// row is returned as it is and not published.
enum class Cards { kIpWireless, kOthers, kAll };
enum class Scale { kUnchanged, kZero, kOf31, kFull, kMinus99 };
struct SignalBand {
  int low;
  int high;
  Cards cards;
  Scale scale;
};
constexpr SignalBand kSignalBands[] = {
    // Already in percent.
    {.low = 0,
     .high = 100,
     .cards = Cards::kIpWireless,
     .scale = Scale::kUnchanged},
    // 99: not measured.
    {.low = 99, .high = 99, .cards = Cards::kOthers, .scale = Scale::kZero},
    // The 0..31 signal scale.
    {.low = 0, .high = 30, .cards = Cards::kOthers, .scale = Scale::kOf31},
    {.low = 31, .high = 100, .cards = Cards::kOthers, .scale = Scale::kFull},
    // 100 + percent (TD-SCDMA).
    {.low = 101, .high = 199, .cards = Cards::kAll, .scale = Scale::kMinus99},
};

constexpr bool band_fits(const SignalBand &band, int raw, bool ipwireless) {
  if (raw < band.low || raw > band.high) return false;
  switch (band.cards) {
    case Cards::kIpWireless:
      return ipwireless;
    case Cards::kOthers:
      return !ipwireless;
    case Cards::kAll:
      return true;
  }
  return false;
}

constexpr int scaled(Scale scale, int raw) {
  switch (scale) {
    case Scale::kUnchanged:
      return raw;
    case Scale::kZero:
      return 0;
    case Scale::kOf31:
      return raw * 100 / 31;
    case Scale::kFull:
      return 100;
    case Scale::kMinus99:
      return raw - 99;
  }
  return raw;
}

// The percentage to publish for a raw figure; nothing for a raw value the
// table does not know.
constexpr std::optional<int> percentage(int raw, bool ipwireless) {
  for (const SignalBand &band : kSignalBands)
    if (band_fits(band, raw, ipwireless)) return scaled(band.scale, raw);
  return std::nullopt;
}
static_assert(*percentage(15, false) == 48 && *percentage(99, false) == 0 &&
                  *percentage(99, true) == 99 && !percentage(200, false),
              "signal conversion");

}  // namespace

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

IndicatorAnswer indicator_answer(ReplyView reply) {
  if (reply.has("+CIND:")) return IndicatorAnswer::kIndicators;
  return reply.error_anywhere() ? IndicatorAnswer::kRefused
                                : IndicatorAnswer::kNeither;
}

bool holds_signal_quality(ReplyView reply) {
  return reply.has("CSQ:") || !reply.error_anywhere();
}

std::optional<int> signal_percentage(int raw, bool ipwireless) {
  return percentage(raw, ipwireless);
}

}  // namespace lib3g
