// Reply parsers of the IMSI query: the identity answer and the Growell
// cards' operator answer.
#include <string_view>

#include "core/reply.h"
#include "core/text.h"
#include "lib_3g.h"
#include "status/parse.h"

namespace lib3g {
namespace {

constexpr size_t kMaxImsi = LIB3G_IMSI_SIZE - 1;

// Index of the first "\r" of text at or after `from`, or of the first "\n"
// when there is no "\r"; npos when there is neither.
size_t line_end(std::string_view text, size_t from) {
  if (from > text.size()) return std::string_view::npos;
  const size_t cr = text.find('\r', from);
  return cr != std::string_view::npos ? cr : text.find('\n', from);
}

}  // namespace

bool parse_growell_operator(ReplyView reply, std::string_view &name) {
  constexpr std::string_view kMarker = "HSPN::";
  if (!reply.ok_anywhere()) return false;
  const std::string_view text = reply.text();
  const size_t at = text.find(kMarker);
  if (at == std::string_view::npos) return false;
  const size_t start = at + kMarker.size();
  const size_t end = line_end(text, start);
  if (end == std::string_view::npos) return false;
  name = text.substr(start, end - start).substr(0, kMaxImsi);
  return true;
}

ImsiAnswer parse_imsi(std::string_view reply, std::string_view &imsi) {
  const size_t echo = reply.find("AT+CIMI");
  if (echo == std::string_view::npos) {
    // No echo: the first run of digits within the first 60 characters.
    size_t at = 0;
    while (at < 60 && at < reply.size() && !is_digit(reply[at])) ++at;
    size_t end = at;
    while (end < reply.size() && end - at < kMaxImsi && is_digit(reply[end]))
      ++end;
    imsi = reply.substr(at, end - at);
    return ImsiAnswer::kImsi;
  }
  // The IMSI line follows the echoed command and its line end.
  const size_t line = echo + 10;
  const size_t end = line_end(reply, line);
  if (end == std::string_view::npos || end <= line || end - echo >= 100)
    return ImsiAnswer::kNothing;
  size_t at = echo;
  while (at < reply.size() && !is_digit(reply[at]) && reply.size() - at >= 4)
    ++at;
  if (reply.size() - at < 5 || at >= end) return ImsiAnswer::kRefused;
  imsi = reply.substr(at, end - at).substr(0, kMaxImsi);
  return ImsiAnswer::kImsi;
}

}  // namespace lib3g
