#include "at_reply.h"

namespace ctl {
namespace {

struct FinalCode {
  std::string_view text;
  bool prefix;  // the code carries a detail after it ("+CME ERROR: 10")
  bool error;
};

// The final result codes of V.250 and 27.007, and the Huawei refusal.
constexpr FinalCode kFinalCodes[] = {
    {"OK", false, false},
    {"ERROR", false, true},
    {"+CME ERROR:", true, true},
    {"+CMS ERROR:", true, true},
    {"COMMAND NOT SUPPORT", false, true},
    {"NO CARRIER", false, false},
    {"BUSY", false, false},
    {"NO ANSWER", false, false},
    {"NO DIALTONE", false, false},
    {"CONNECT", true, false},
};

const FinalCode *final_code_of(std::string_view line) {
  for (const FinalCode &code : kFinalCodes) {
    if (line == code.text) return &code;
    if (code.prefix && line.size() > code.text.size() &&
        std::string_view(line.data(), code.text.size()) == code.text)
      return &code;
  }
  return nullptr;
}

// Peels the next non-blank line off `rest`.
std::string_view next_line(std::string_view &rest) {
  for (;;) {
    const size_t start = rest.find_first_not_of("\r\n");
    if (start == std::string_view::npos) {
      rest = std::string_view();
      return rest;
    }
    rest.remove_prefix(start);
    const size_t end = rest.find_first_of("\r\n");
    const size_t n = end == std::string_view::npos ? rest.size() : end;
    std::string_view line(rest.data(), n);
    rest.remove_prefix(n);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (!line.empty()) return line;
  }
}

}  // namespace

AtReply split_at_reply(std::string_view reply) {
  // The final result code is the last one in the reply: unsolicited
  // reports ("^BOOT:...", "^RSSI:17") may follow it, or come before it.
  std::string_view rest = reply;
  size_t final_at = 0;  // 1-based line number of the final code, 0 none
  const FinalCode *code = nullptr;
  size_t n = 0;
  for (std::string_view line = next_line(rest); !line.empty();
       line = next_line(rest)) {
    ++n;
    if (const FinalCode *c = final_code_of(line)) {
      final_at = n;
      code = c;
    }
  }
  AtReply out;
  rest = reply;
  n = 0;
  for (std::string_view line = next_line(rest); !line.empty();
       line = next_line(rest)) {
    if (++n == final_at) {
      out.final_code = line;
      out.error = code->error;
      continue;
    }
    if (out.count < AtReply::kMaxLines)
      out.lines[out.count++] = line;
    else
      out.cut = true;
  }
  return out;
}

}  // namespace ctl
