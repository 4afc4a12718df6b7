// Recordings of a real modem in the script format of umockdev-record -s:
// one operation a line, "r DELAY DATA" (the device sent DATA, DELAY ms after
// the operation before), "w DELAY DATA" (the program wrote DATA), "f PERCENT -"
// (allowed mismatch of the writes that follow), "Q" (end) and "#" comments.
// In DATA a byte below 32 is written as '^' and the byte plus 64 ("^M" for
// "\r", "^J" for "\n"), and '^' itself as "^`".
#ifndef SIM3G_SCRIPT_H
#define SIM3G_SCRIPT_H

#include <optional>
#include <string>
#include <vector>

namespace sim3g {

struct ScriptOp {
  char op = 'r';  // 'r', 'w' or 'f'
  int value = 0;  // delay in ms ('r', 'w') or fuzz percentage ('f')
  std::string data;
};

std::string script_decode(const std::string &data);
std::string script_encode(const std::string &bytes);
// Parses a script; nullopt with "LINE: message" in error on a bad line.
std::optional<std::vector<ScriptOp>> parse_script(const std::string &text,
                                                  std::string &error);
// Whether `written` matches a recorded write with at most `fuzz` percent of
// its bytes different.
bool script_write_matches(const std::string &recorded,
                          const std::string &written, int fuzz);

}  // namespace sim3g

#endif  // SIM3G_SCRIPT_H
