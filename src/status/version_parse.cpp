// Parsers of the firmware version answer and of the figures of the modem
// information and extended status answers.
#include "status/parse.h"

#include <string_view>

#include "core/reply.h"
#include "core/text.h"

namespace lib3g {

// Picks single values out of modem answers by searching for a label or tag and cutting at the
// delimiter after it. The cutters hand back views into the text they were given instead of copies,
// so that text has to outlive the result. An output argument is written on success alone; after a
// refusal it keeps what the caller had in it.
VersionAnswer parse_version(ReplyView reply, std::string_view &line) {
  if (reply.error_anywhere()) return VersionAnswer::kRejected;
  const std::string_view text = reply.text();
  const size_t tag = text.find("CGMR");
  if (tag == std::string_view::npos) return VersionAnswer::kRejected;
  const size_t first = text.find('\n', tag);
  if (first == std::string_view::npos) return VersionAnswer::kNoLine;
  const size_t second = text.find('\n', first + 1);
  if (second == std::string_view::npos) return VersionAnswer::kNoLine;
  // The difference is the line length plus one. For "CGMR\r\n1.2\r\n" the line feeds are at 5 and
  // 10, so it is 5 while the line is the 4 characters "1.2\r"; the carriage return stays in.
  if (second - first >= kVersionLineLimit) return VersionAnswer::kRejected;
  line = text.substr(first + 1, second - first - 1);
  return VersionAnswer::kVersion;
}

bool cut_figure(std::string_view reply, const FigureCut &cut,
                std::string_view &value) {
  const size_t label = reply.find(cut.label);
  if (label == std::string_view::npos) return false;
  const size_t label_end = label + cut.label.size();
  size_t start = 0;
  size_t end = 0;
  switch (cut.start) {
    case FigureStart::kOffset:
    case FigureStart::kOffsetThenTabs:
      // Compared by subtraction because label lies inside reply, so this cannot wrap, whereas
      // label + offset could.
      if (cut.offset > reply.size() - label) return false;
      start = label + cut.offset;
      // A line too short for the count ends before its value would start:
      // what lies beyond is the next line, another figure.
      if (start > label_end &&
          reply.substr(label_end, start - label_end).find('\n') !=
              std::string_view::npos)
        return false;
      if (cut.start == FigureStart::kOffsetThenTabs)
        while (start < reply.size() && reply[start] == '\t') ++start;
      end = reply.find(cut.end, start);
      break;
    case FigureStart::kFirstDash:
      // The dash stays in the value as its minus sign: "-71 dBm" cut at the blank gives "-71".
      start = reply.find('-', label_end);
      if (start == std::string_view::npos) return false;
      end = reply.find(cut.end, start);
      break;
    case FigureStart::kNextLine:
      start = reply.find('\n', label_end);
      if (start == std::string_view::npos) return false;
      ++start;
      end = reply.find(cut.end, start);
      break;
  }
  // Guards the unsigned subtraction below: with start 10, end 10 and drop_tail 1 the length would
  // wrap to a huge number.
  if (end == std::string_view::npos || end < start + cut.drop_tail)
    return false;
  value = reply.substr(start, end - cut.drop_tail - start);
  return true;
}

// Digits must come first, and after them nothing but line ends may follow: "510100123456789\r\n"
// counts 15 digits, while a blank or letter anywhere refuses the text.
bool is_imsi(std::string_view figure) {
  size_t digits = 0;
  while (digits < figure.size() && figure[digits] >= '0' &&
         figure[digits] <= '9')
    ++digits;
  for (size_t i = digits; i < figure.size(); ++i)
    if (figure[i] != '\r' && figure[i] != '\n') return false;
  return digits >= kImsiMinDigits && digits <= kImsiMaxDigits;
}

void split_plmn(std::string_view plmn, std::string_view &mcc,
                std::string_view &mnc) {
  mcc = plmn.substr(0, kMccSize);
  // The size test keeps substr from starting past the end, which would throw; a shorter text
  // leaves mnc empty.
  mnc = plmn.size() > kMccSize ? plmn.substr(kMccSize, kMncMax)
                               : std::string_view("");
}

// Matches by prefix and replaces the whole value, so whatever follows "WCDMA" is dropped too.
std::string_view renamed_wcdma(std::string_view value,
                               std::string_view wcdma_name) {
  if (!wcdma_name.empty() && starts_with(value, "WCDMA")) return wcdma_name;
  return value;
}

}  // namespace lib3g
