// 3gctl's verbs. Each verb file registers its verbs with a static Verb
// object; main() finds them by name. Like the firmware, 3gctl sees the
// library only through lib_3g.h and the store through varstore.h; what
// else it needs to know of the library is in lib_3g_tooling.h.
#ifndef LIB3G_TOOLS_3GCTL_VERBS_H
#define LIB3G_TOOLS_3GCTL_VERBS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lib_3g_tooling.h"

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
// A verb that takes no arguments and works on the store: main() checks the
// arguments and opens the store for it, and passes the handle.
using StoreVerbFn = int (*)(int handle, const Options &options);

struct Verb {
  Verb(const char *name, const char *usage, const char *help, VerbFn fn);
  Verb(const char *name, const char *help, StoreVerbFn fn);
  const char *name;
  const char *usage;
  const char *help;
  VerbFn fn = nullptr;
  StoreVerbFn store_fn = nullptr;
};

const std::vector<const Verb *> &verbs();

// Where a verb prints its figures. While a verb runs, standard output is
// standard error, so that what the firmware's commands print (the library
// runs "ls /var/dev/modem2" and the like) never mixes with the figures a
// script reads.
std::FILE *figures();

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

// Shared by the verbs: "usage: 3gctl USAGE" on standard error and the exit
// code for bad arguments; the message and exit code for a store that
// cannot be opened; a check that a verb got no arguments (the usage line
// otherwise); a modem figure without the line end it came with; a USB ID
// as "0xVVVV:0xPPPP".
int usage(const char *text);
int store_unavailable(const char *verb);
bool takes_no_arguments(const std::vector<std::string> &args,
                        const char *usage);
std::string without_line_end(std::string text);
std::string usb_id_text(int vendor, int product);

// A store handle for the duration of a verb.
class Store {
 public:
  Store();
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;
  bool ok() const { return handle_ >= 0; }
  int handle() const { return handle_; }

 private:
  int handle_;
};

// A key's raw value, as the store holds it; empty when it holds nothing.
std::string read_key(int handle, uint32_t key);
// An int key, `fallback` when it holds nothing; a string key up to its
// terminator ("" when it holds nothing).
int read_int_key(int handle, uint32_t key, int fallback);
std::string read_text_key(int handle, uint32_t key);

// Adds a key's raw value under the key's name (KEY_3G_STATE 1); with_type
// prefixes the type as text ("int 1", "str voda UK"). The PIN keys show
// "****".
void add_key(Report &report, const Options &options,
             const lib3g::tooling::KeyInfo &key, const std::string &raw,
             bool with_type);
// The same, read from the store. Returns false, adding nothing, when the
// key holds no value.
bool add_key_value(Report &report, const Options &options, int handle,
                   const lib3g::tooling::KeyInfo &key, bool with_type);

}  // namespace ctl

#endif  // LIB3G_TOOLS_3GCTL_VERBS_H
