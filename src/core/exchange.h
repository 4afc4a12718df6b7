// One AT exchange as the library's queries run it: clear the reply buffer,
// send the command through the platform seam, and take the reply for
// parsing. What came of it is one of three things, decided here once.
#ifndef LIB3G_CORE_EXCHANGE_H
#define LIB3G_CORE_EXCHANGE_H

#include "core/reply.h"

namespace lib3g {

// The longest silence one read of the exchange waits for.
struct Wait {
  int seconds;
  int microseconds;
};

enum class Outcome {
  kFailed,    // the port could not be opened or written
  kSilent,    // not a byte came back, or the shared port's lock was not had
  kAnswered,  // the modem sent something
};

struct Answer {
  Outcome outcome;
  int count;        // what the transport returned: bytes, 0 or -1
  ReplyView reply;  // the reply without unsolicited reports
  // The reply's last final result code; kNone when it holds none.
  FinalResult final_result;

  bool failed() const { return outcome == Outcome::kFailed; }
  bool silent() const { return outcome == Outcome::kSilent; }
  bool answered() const { return outcome == Outcome::kAnswered; }
};

// The outcome a transport result stands for.
constexpr Outcome outcome_of(int count) {
  return count < 0    ? Outcome::kFailed
         : count == 0 ? Outcome::kSilent
                      : Outcome::kAnswered;
}

// `reply` is a LIB3G_REPLY_SIZE buffer; it is cleared first, and holds the
// filtered reply afterwards (the answer's view points into it).
[[nodiscard]] Answer ask(const char *port, const char *command, char *reply,
                         Wait wait);

// For a command whose reply matters only as "OK" or not: the exchange on
// a reply buffer of its own, out of line, so that the buffer is off the
// stack again before the caller goes on (a 4 KiB buffer left in a frame
// lies under every call made after it). True when the reply says "OK".
bool ask_ok(const char *port, const char *command, Wait wait);

}  // namespace lib3g

#endif  // LIB3G_CORE_EXCHANGE_H
