// Taking a modem reply for parsing. Every parser reads the reply through
// take_reply, never straight from the buffer, so that what must go before
// parsing goes in one place: the unsolicited reports that Huawei-style
// sticks send every few seconds ("\r\n^RSSI:19\r\n", "\r\n^BOOT:...\r\n")
// and that land inside a reply when they arrive during the wait.
#ifndef LIB3G_CORE_REPLY_H
#define LIB3G_CORE_REPLY_H

#include <string_view>

#include "core/text.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"

namespace lib3g {

// Whether line (one line of a reply, without its line end) is an
// unsolicited report that is not the answer to `command`.
bool is_unsolicited_report(std::string_view line, std::string_view command);

// Removes, in place, every unsolicited report line from the text held in
// buffer[capacity] together with the line ends around it, and returns a
// view of what is left. `command` is the command that was sent: a report
// named like it ("^RSSI:" after "AT^RSSI?") is its answer and stays.
std::string_view drop_unsolicited(char *buffer, size_t capacity,
                                  std::string_view command);

// `reply` is a LIB3G_REPLY_SIZE buffer filled by the exchange of `command`.
// Rewrites the buffer in place; returns a view of the text to parse.
inline std::string_view take_reply(char *reply, std::string_view command) {
  return drop_unsolicited(reply, LIB3G_REPLY_SIZE, command);
}

// The final result codes, named once for the library and the tools.
using tooling::final_result_of;
using tooling::FinalResult;
using tooling::is_refusal;

// The lines of a reply without their line ends, empty lines skipped:
//   "\r\n+CSQ: 15,99\r\n\r\nOK\r\n" -> "+CSQ: 15,99", "OK"
class ReplyLines {
 public:
  explicit ReplyLines(std::string_view text) : rest_(text) {}
  // The next line; false after the last.
  bool next(std::string_view &line);

 private:
  std::string_view rest_;
};

// The comma-separated fields of an information answer, read in order as
// oFono reads them: "+COPS: 0,0,\"Vodafone\",2" after the tag is
// " 0,0,\"Vodafone\",2": next_number 0, next_number 0, next_string
// "Vodafone", next_number 2.
class ReplyFields {
 public:
  explicit ReplyFields(std::string_view text) : rest_(text) {}
  // A decimal figure ("%d"), then the comma after it if there is one.
  bool next_number(int &out);
  // A quoted text without its quotes, or a bare one up to the next comma
  // or line end; then the comma after it.
  bool next_string(std::string_view &out);
  // Passes over one field of any kind.
  bool skip();
  // What is not read yet.
  std::string_view rest() const { return rest_; }

 private:
  void drop_comma();
  std::string_view rest_;
};

// A reply as the parsers see it: the modem's answer with the unsolicited
// reports taken out (take_reply).
class ReplyView {
 public:
  constexpr ReplyView() = default;
  constexpr explicit ReplyView(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  bool empty() const { return text_.empty(); }
  bool has(std::string_view needle) const { return contains(text_, needle); }
  // The firmware has always judged most answers by their words, wherever
  // they stand: "ERROR" anywhere (so also "+CME ERROR: 10", or a line that
  // only holds the word) refuses, "OK" anywhere accepts, final result code
  // or not. The queries whose outcome follows that word rule call these
  // two, which the name says at each of them; where what counts is how the
  // answer ended, the judge is its final result code (Answer::final_result,
  // final_result()).
  bool error_anywhere() const { return has("ERROR"); }
  bool ok_anywhere() const { return has("OK"); }
  // The last line that is a final result code; kNone when there is none.
  FinalResult final_result() const;
  ReplyLines lines() const { return ReplyLines(text_); }
  // The text after the first `marker`, to the end of the reply, as
  // strstr() gives it; false when the marker is absent.
  bool after(std::string_view marker, std::string_view &rest) const {
    return lib3g::after(text_, marker, rest);
  }
  // The number right after the first `marker`, read as
  // sscanf(strstr(text, marker), "<marker> %d") reads it; value is written
  // only when there is one.
  bool number_after(std::string_view marker, int &value) const {
    std::string_view rest;
    int found = 0;
    if (!after(marker, rest) || !scan_int(rest, found)) return false;
    value = found;
    return true;
  }
  // The rest of the line that holds the first `marker`, after the marker:
  // "+CREG:" in "\r\n+CREG: 0,1\r\n\r\nOK\r\n" -> " 0,1".
  bool line_after(std::string_view marker, std::string_view &rest) const;

 private:
  std::string_view text_;
};

}  // namespace lib3g

#endif  // LIB3G_CORE_REPLY_H
