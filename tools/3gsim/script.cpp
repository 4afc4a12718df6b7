/*
 * Turns recorded modem traffic into operations and checks live writes against them. parse_script
 * splits the text into lines and passes the data of reads and writes through script_decode;
 * script_encode is the reverse, and script_write_matches compares a recorded write with the bytes
 * that arrived.
 */
#include "script.h"

#include <cstdlib>
#include <sstream>

namespace sim3g {

std::string script_decode(const std::string &data) {
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    // A '^' at the very end has no partner and is kept as it is.
    if (data[i] != '^' || i + 1 == data.size()) {
      out += data[i];
      continue;
    }
    const char c = data[++i];
    out += c == '`' ? '^' : static_cast<char>(c - 64);
  }
  return out;
}

std::string script_encode(const std::string &bytes) {
  std::string out;
  // Unsigned, so that bytes from 128 up don't compare as negative and get escaped.
  for (unsigned char c : bytes) {
    if (c == '^') {
      out += "^`";
    } else if (c < 32) {
      out += '^';
      out += static_cast<char>(c + 64);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::vector<ScriptOp>> parse_script(const std::string &text,
                                                  std::string &error) {
  std::vector<ScriptOp> ops;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == 'Q') break;
    const char op = line[0];
    if ((op != 'r' && op != 'w' && op != 'f') || line.size() < 3 ||
        line[1] != ' ') {
      error = std::to_string(number) + ": not an r, w, f or Q line";
      return std::nullopt;
    }
    // Only the first space after the number separates, so the data keeps its own spaces.
    const size_t space = line.find(' ', 2);
    const std::string value =
        line.substr(2,
                    space == std::string::npos ? std::string::npos : space - 2);
    char *end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || v < 0) {
      error = std::to_string(number) + ": bad number '" + value + "'";
      return std::nullopt;
    }
    ScriptOp o;
    o.op = op;
    o.value = static_cast<int>(v);
    if (op != 'f' && space != std::string::npos)
      o.data = script_decode(line.substr(space + 1));
    ops.push_back(o);
  }
  return ops;
}

bool script_write_matches(const std::string &recorded,
                          const std::string &written, int fuzz) {
  if (recorded.size() != written.size()) return false;
  size_t differ = 0;
  for (size_t i = 0; i < recorded.size(); ++i)
    if (recorded[i] != written[i]) ++differ;
  // Multiplied out to avoid rounding: with 10 bytes and fuzz 20, 2 differences pass (200 <= 200)
  // and 3 fail. Two empty strings match.
  return differ * 100 <= static_cast<size_t>(fuzz) * recorded.size();
}

}  // namespace sim3g
