// The rules of a test's scripted modem, the unit fake (fakes.h) and the
// pty modem (pty_modem.h) alike: a command pattern, the port it holds for
// ("" any) and what answers. A pattern matches as a 3gsim profile's does
// (equal, or for a pattern ending in '*' every command with that prefix)
// but exactly: with the command's "\r" and its case. The rule added last
// answers first, so that a test refines its fixture's rules by adding one;
// 3gsim's scripted modem (tools/3gsim/modem.cpp) resolves the other way
// round, in the order a profile is written, and answers an unmatched
// command with its default, where a test's modem stays silent. The README's
// profile format tells both. A whole profile joins a test's rules as one
// catch-all rule (profile_modem.h).
#ifndef LIB3G_TESTS_SUPPORT_SCRIPTED_RULES_H
#define LIB3G_TESTS_SUPPORT_SCRIPTED_RULES_H

#include <string>
#include <utility>
#include <vector>

#include "modem_profile.h"

namespace l3gtest {

template <typename Handler>
class ScriptedRules {
 public:
  void add(std::string pattern, std::string port, Handler handler) {
    rules_.push_back({std::move(pattern), std::move(port), std::move(handler)});
  }
  // The handler of the newest rule that holds; nullptr: silence.
  const Handler *find(const std::string &port,
                      const std::string &command) const {
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
      if (!it->port.empty() && it->port != port) continue;
      if (sim3g::pattern_matches(it->pattern, command, false))
        return &it->handler;
    }
    return nullptr;
  }
  void clear() { rules_.clear(); }

 private:
  struct Rule {
    std::string pattern;
    std::string port;
    Handler handler;
  };
  std::vector<Rule> rules_;
};

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_SCRIPTED_RULES_H
