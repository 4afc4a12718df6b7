// 3gctl's verbs. Each verb file registers its verbs with a static Verb
// object; main() finds them by name.
#ifndef LIB3G_TOOLS_3GCTL_VERBS_H
#define LIB3G_TOOLS_3GCTL_VERBS_H

#include <string>
#include <vector>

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

 private:
  bool json_;
  std::vector<std::pair<std::string, std::string>> fields_;  // json-ready
};

// Whether standard output is a terminal (progress is shown only then).
bool stdout_is_terminal();

}  // namespace ctl

#endif  // LIB3G_TOOLS_3GCTL_VERBS_H
