// 3gctl open: the connection open against the attached (or simulated)
// modem, as the connection manager runs it; prints the result and every key
// the library publishes, by name.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/store.h"
#include "lib_3g.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

// A key's raw value; empty when it holds nothing.
std::string raw_value(int handle, uint32_t key) {
  char buffer[LIB3G_REPLY_SIZE] = {};
  const int n = read_varstore(handle, key, buffer, sizeof buffer - 1, 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

void add_key(Report &report, const lib3g::KeyInfo &key,
             const std::string &raw) {
  if (key.type == lib3g::KeyType::kString) {
    report.add(key.name, std::string(raw.c_str()));
    return;
  }
  int value = 0;
  std::memcpy(&value, raw.data(),
              raw.size() < sizeof value ? raw.size() : sizeof value);
  report.add(key.name, value);
}

bool is_status_key(uint32_t id) { return (id & 0x80000000u) != 0; }

int open_verb(const std::vector<std::string> &args, const Options &options) {
  if (!takes_no_arguments(args, "open")) return kUsage;
  lib3g::OwnStore store;
  if (!store.ok()) return store_unavailable("open");
  const int handle = store.handle();
  std::vector<std::string> before;
  for (const lib3g::KeyInfo &key : lib3g::kKeys)
    before.push_back(raw_value(handle, key.id));

  // On a terminal, main() shows every command and pause as it starts.
  const int result = open_3g_connection(handle);

  Report report(options);
  report.add("result", result);
  // Status keys holding a value, and the settings the open changed (the
  // PIN fail count).
  size_t i = 0;
  for (const lib3g::KeyInfo &key : lib3g::kKeys) {
    const std::string after = raw_value(handle, key.id);
    const bool changed = after != before[i++];
    if (after.empty()) continue;
    if (!is_status_key(key.id) && !changed) continue;
    // The PIN settings are never shown.
    if (key.id == KEY_PIN_CODE || key.id == KEY_DEFAULT_PIN) continue;
    add_key(report, key, after);
  }
  return result == 0 ? kOk : kRefused;
}

const Verb kOpen("open", "open",
                 "bring the modem up for a connection; print the result and "
                 "the published keys",
                 open_verb);

}  // namespace
}  // namespace ctl
