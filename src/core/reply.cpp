#include "core/reply.h"

#include <cstring>

namespace lib3g {
namespace {

// Unsolicited reports of Huawei-style sticks (and the ZTE and Qualcomm
// sticks that copied them). Each arrives on a line of its own, framed by
// "\r\n", whenever the modem feels like it:
//   "\r\n^RSSI:19\r\n"  "\r\n^BOOT:20952457,0,0,0,72\r\n"  "\r\n^MODE:5,4\r\n"
constexpr std::string_view kUnsolicitedReports[] = {
    "^RSSI:",  "^BOOT:", "^MODE:",     "^DSFLOWRPT:", "^SRVST:",
    "^SIMST:", "^HCSQ:", "^CEND:",     "^ORIG:",      "^CONF:",
    "^CONN:",  "^STIN:", "^NDISSTAT:",
};

// The name a command asks about: "AT^RSSI?\r" -> "^RSSI".
std::string_view command_name(std::string_view command) {
  if (command.size() >= 2 && ascii_lower(command[0]) == 'a' &&
      ascii_lower(command[1]) == 't')
    command.remove_prefix(2);
  return take_until(command, "=?\r\n;");
}

// Length of one line end at text[at]: "\r\n", "\r" or "\n"; 0 when none.
size_t line_end_at(std::string_view text, size_t at) {
  if (at >= text.size() || !is_line_end(text[at])) return 0;
  if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
    return 2;
  return 1;
}

// Length of one line end that ends just before text[at]; 0 when none.
size_t line_end_before(std::string_view text, size_t at) {
  if (at == 0 || !is_line_end(text[at - 1])) return 0;
  if (text[at - 1] == '\n' && at >= 2 && text[at - 2] == '\r') return 2;
  return 1;
}

}  // namespace

bool is_unsolicited_report(std::string_view line, std::string_view command) {
  for (std::string_view report : kUnsolicitedReports) {
    if (!starts_with(line, report)) continue;
    const std::string_view name = report.substr(0, report.size() - 1);
    return !equal_nocase(command_name(command), name);
  }
  return false;
}

std::string_view drop_unsolicited(char *buffer, size_t capacity,
                                  std::string_view command) {
  if (buffer == nullptr || capacity == 0) return {};
  size_t size = view_of(buffer, capacity).size();
  // A report is removed with one line end before and one after it: the
  // frame the modem put around it, so that what remains is the reply as it
  // would have been without the report.
  size_t start = 0;
  while (start < size) {
    const std::string_view text(buffer, size);
    if (is_line_end(text[start])) {
      ++start;
      continue;
    }
    size_t end = start;
    while (end < size && !is_line_end(text[end])) ++end;
    if (!is_unsolicited_report(text.substr(start, end - start), command)) {
      start = end;
      continue;
    }
    // The line end before the report is its own only when another line
    // end (or the start of the reply) comes before it; otherwise it ends
    // the line above and stays.
    size_t before = line_end_before(text, start);
    if (before > 0 && start - before > 0 &&
        !is_line_end(text[start - before - 1]))
      before = 0;
    const size_t after = line_end_at(text, end);
    const size_t cut_from = start - before;
    const size_t cut_to = end + after;
    std::memmove(buffer + cut_from, buffer + cut_to, size - cut_to);
    size -= cut_to - cut_from;
    std::memset(buffer + size, 0, cut_to - cut_from);
    start = cut_from;
  }
  if (size < capacity) buffer[size] = '\0';
  return {buffer, size};
}

bool ReplyLines::next(std::string_view &line) {
  while (!rest_.empty() && is_line_end(rest_.front())) rest_.remove_prefix(1);
  if (rest_.empty()) return false;
  size_t end = 0;
  while (end < rest_.size() && !is_line_end(rest_[end])) ++end;
  line = rest_.substr(0, end);
  rest_.remove_prefix(end);
  return true;
}

void ReplyFields::drop_comma() {
  skip_space(rest_);
  consume_front(rest_, ",");
}

bool ReplyFields::next_number(int &out) {
  if (!scan_int(rest_, out)) return false;
  drop_comma();
  return true;
}

bool ReplyFields::next_string(std::string_view &out) {
  skip_space(rest_);
  if (consume_front(rest_, "\"")) {
    const size_t close = rest_.find('"');
    if (close == std::string_view::npos) return false;
    out = rest_.substr(0, close);
    rest_.remove_prefix(close + 1);
  } else {
    out = take_until(rest_, ",\r\n");
    if (out.empty() && (rest_.empty() || is_line_end(rest_.front())))
      return false;
    rest_.remove_prefix(out.size());
  }
  drop_comma();
  return true;
}

bool ReplyFields::skip() {
  std::string_view ignored;
  return next_string(ignored);
}

FinalResult ReplyView::final_result() const {
  FinalResult last = FinalResult::kNone;
  ReplyLines all = lines();
  std::string_view line;
  while (all.next(line)) {
    const FinalResult result = final_result_of(line);
    if (result != FinalResult::kNone) last = result;
  }
  return last;
}

bool ReplyView::line_after(std::string_view marker,
                           std::string_view &rest) const {
  std::string_view tail;
  if (!after(marker, tail)) return false;
  rest = take_until(tail, "\r\n");
  return true;
}

}  // namespace lib3g
