// 3gctl's verbs. Each verb file registers its verbs with a static Verb
// object; main() finds them by name.
#ifndef LIB3G_TOOLS_3GCTL_VERBS_H
#define LIB3G_TOOLS_3GCTL_VERBS_H

#include <string>
#include <vector>

#include "core/keys.h"

namespace ctl {

// Exit codes shared by every verb.
enum Exit : int {
  kOk = 0,         // the call succeeded
  kFailed = 1,     // the call failed (-1, no answer the verb needed)
  kUsage = 2,      // bad arguments
  kRefused = 3,    // the modem or the library refused (no SIM, lock, ...)
  kSilent = 4,     // the modem did not answer
  kNoStore = 5,    // the configuration store could not be opened
};

struct Options {
  bool json = false;
};

using VerbFn = int (*)(const std::vector<std::string> &args,
                       const Options &options);

struct Verb {
  Verb(const char *name, const char *usage, const char *help, VerbFn fn);
  const char *name;
  const char *usage;
  const char *help;
  VerbFn fn;
};

const std::vector<const Verb *> &verbs();

// Prints "NAME value" lines (or one JSON object with --json).
class Report {
 public:
  explicit Report(const Options &options) : json_(options.json) {}
  ~Report();
  void add(const std::string &name, long long value);
  void add(const std::string &name, const std::string &value);
  // A key with no value: "NAME -" as text, null in JSON.
  void add_missing(const std::string &name);

 private:
  bool json_;
  std::vector<std::pair<std::string, std::string>> fields_;  // json-ready
};

// Whether standard output is a terminal (progress is shown only then).
bool stdout_is_terminal();

// Shared by the verbs: the message and exit code for a store that cannot
// be opened; a check that a verb got no arguments (prints "usage: 3gctl
// USAGE" otherwise); a modem figure without the line end it came with.
int store_unavailable(const char *verb);
bool takes_no_arguments(const std::vector<std::string> &args,
                        const char *usage);
std::string without_line_end(std::string text);

// Adds the store key's value under its name (KEY_3G_STATE 1); with_type
// prefixes the type as text ("int 1", "str voda UK"). The PIN keys show
// "****". Returns false, adding nothing, when the key holds no value.
bool add_key_value(Report &report, const Options &options, int handle,
                   const lib3g::KeyInfo &key, bool with_type);

}  // namespace ctl

#endif  // LIB3G_TOOLS_3GCTL_VERBS_H
