// Tables of captured replies for the status parsers: every case as it was
// captured and with each unsolicited report slipped in, and the reply
// taken for parsing the way the queries take it.
#ifndef LIB3G_TESTS_STATUS_STATUS_PARSE_CASES_H
#define LIB3G_TESTS_STATUS_STATUS_PARSE_CASES_H

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/reply.h"
#include "lib_3g.h"
#include "unsolicited_reports.h"

namespace l3gtest {

// Every case once per variant of its reply (with_reports), named
// "<case>, <variant>". A case needs a `name` and a `reply`.
template <class Case>
std::vector<Case> with_every_report(const std::vector<Case> &cases) {
  std::vector<Case> out;
  for (const Case &c : cases) {
    for (const ReplyVariant &variant : with_reports(c.reply)) {
      Case v = c;
      v.name = c.name + ", " + variant.label;
      v.reply = variant.reply;
      out.push_back(v);
    }
  }
  return out;
}

// A reply in a reply buffer, taken for parsing (unsolicited reports out)
// as after the exchange of `command`.
class TakenReply {
 public:
  TakenReply(const std::string &reply, const char *command) {
    std::memset(buffer_, 0, sizeof buffer_);
    reply.copy(buffer_, sizeof buffer_ - 1);
    text_ = lib3g::take_reply(buffer_, command);
  }
  TakenReply(const TakenReply &) = delete;
  TakenReply &operator=(const TakenReply &) = delete;
  std::string_view text() const { return text_; }
  lib3g::ReplyView view() const { return lib3g::ReplyView(text_); }

 private:
  char buffer_[LIB3G_REPLY_SIZE];
  std::string_view text_;
};

}  // namespace l3gtest

#endif  // LIB3G_TESTS_STATUS_STATUS_PARSE_CASES_H
