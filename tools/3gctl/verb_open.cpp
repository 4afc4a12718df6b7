// 3gctl open: the connection open against the attached (or simulated)
// modem, as the connection manager runs it; prints the result and every key
// the library publishes, by name.
#include <cstdio>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

int open_verb(int handle, const Options &options) {
  std::vector<std::string> before;
  for (const lib3g::tooling::KeyInfo &key : lib3g::tooling::kKeys)
    before.push_back(read_key(handle, key.id));

  // On a terminal, main() shows the library's log lines as they come.
  const int result = open_3g_connection(handle);

  Report report(options);
  report.add("result", result);
  // Status keys holding a value, and the settings the open changed (the
  // PIN fail count).
  size_t i = 0;
  for (const lib3g::tooling::KeyInfo &key : lib3g::tooling::kKeys) {
    const std::string after = read_key(handle, key.id);
    const bool changed = after != before[i++];
    if (after.empty()) continue;
    if (!lib3g::tooling::is_status_key(key.id) && !changed) continue;
    // The PIN settings and the APN passwords are never shown.
    if (lib3g::tooling::is_secret_key(key.id)) continue;
    add_key(report, options, key, after, false);
  }
  return result == 0 ? kOk : kRefused;
}

const Verb kOpen("open",
                 "bring the modem up for a connection; print the result and "
                 "the published keys",
                 open_verb);

}  // namespace
}  // namespace ctl
