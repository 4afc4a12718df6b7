// 3gctl at PORT COMMAND [--wait SECONDS]: one AT exchange.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

bool parse_wait(const std::string &text, int &seconds, int &micro) {
  char *end = nullptr;
  const double w = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !(w >= 0) || w > 3600)
    return false;
  seconds = static_cast<int>(w);
  micro = static_cast<int>((w - seconds) * 1e6 + 0.5);
  if (micro >= 1000000) {
    ++seconds;
    micro -= 1000000;
  }
  return true;
}

int at_verb(const std::vector<std::string> &args, const Options &) {
  std::vector<std::string> pos;
  int seconds = 1, micro = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--wait") {
      if (i + 1 >= args.size() || !parse_wait(args[i + 1], seconds, micro)) {
        std::fprintf(stderr, "3gctl at: --wait takes seconds (0 to 3600)\n");
        return kUsage;
      }
      ++i;
      continue;
    }
    pos.push_back(args[i]);
  }
  if (pos.size() != 2) {
    return usage("at PORT COMMAND [--wait SECONDS]");
  }
  std::string command = pos[1];
  if (command.empty() || command.back() != '\r') command += '\r';
  static char reply[LIB3G_REPLY_SIZE];
  const int n = send_AT_command(pos[0].c_str(), command.c_str(), reply,
                                seconds, micro);
  if (n < 0) {
    std::fprintf(stderr, "3gctl at: the exchange failed on %s\n",
                 pos[0].c_str());
    return kFailed;
  }
  if (n == 0) {
    std::fprintf(stderr, "3gctl at: no answer from %s\n", pos[0].c_str());
    return kSilent;
  }
  std::fwrite(reply, 1, static_cast<size_t>(n), figures());
  if (reply[n - 1] != '\n') std::fputc('\n', figures());
  return kOk;
}

const Verb kAt("at", "at PORT COMMAND [--wait S]",
               "send one AT command and print the reply", at_verb);

}  // namespace
}  // namespace ctl
