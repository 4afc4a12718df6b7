// A modem reply as a status query hands it to its parser: in a reply
// buffer, with the unsolicited reports taken out (take_reply).
#ifndef LIB3G_TESTS_STATUS_TAKEN_REPLY_H
#define LIB3G_TESTS_STATUS_TAKEN_REPLY_H

#include <algorithm>
#include <array>
#include <string>

#include "core/reply.h"
#include "lib_3g.h"

namespace l3gtest {

class TakenReply {
 public:
  // `reply` as the modem sent it in answer to `command`; the transport
  // keeps at most LIB3G_REPLY_SIZE - 1 bytes of it.
  TakenReply(const std::string &reply, const char *command) {
    buffer_.fill('\0');
    std::copy_n(reply.begin(), std::min(reply.size(), buffer_.size() - 1),
                buffer_.begin());
    view_ = lib3g::ReplyView(lib3g::take_reply(buffer_.data(), command));
  }
  TakenReply(const TakenReply &) = delete;
  TakenReply &operator=(const TakenReply &) = delete;

  lib3g::ReplyView view() const { return view_; }
  std::string_view text() const { return view_.text(); }

 private:
  std::array<char, LIB3G_REPLY_SIZE> buffer_;
  lib3g::ReplyView view_;
};

}  // namespace l3gtest

#endif  // LIB3G_TESTS_STATUS_TAKEN_REPLY_H
