// What 3gctl open and ready show on a terminal while they wait: the
// library's log lines as the firmware's log readers know them, each step
// with a line of meaning beside it ("check_modem_info[3,5]" is "asking the
// modem's model name (5 tries left)").
#ifndef LIB3G_TOOLS_3GCTL_PROGRESS_H
#define LIB3G_TOOLS_3GCTL_PROGRESS_H

#include <sys/types.h>

#include <string_view>

#include "verbs.h"

namespace ctl {

// What the lines before told: the readiness stage last tried, whose answer
// the next "check_modem_info[...]" line shows.
struct LogContext {
  int stage = 0;
};

// The meaning of one log line (its message, without the program's name and
// the line end) into out; false for a line that needs none.
bool log_meaning(std::string_view line, LogContext &context, Text<192> &out);

// While it runs, standard error goes through a reader that copies each line
// to the terminal and adds its meaning; the library's log lines are shown
// there too. finish() puts standard error back once every line is shown.
class Progress {
 public:
  Progress() = default;
  ~Progress() { finish(); }
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;
  void start();
  void finish();

 private:
  int saved_stderr_ = -1;
  int stop_ = -1;  // closed to tell the reader to drain and end
  pid_t reader_ = -1;
};

}  // namespace ctl

#endif  // LIB3G_TOOLS_3GCTL_PROGRESS_H
