// 3gctl's verbs. Each verb file defines its Verb objects; main.cpp lists
// them. Like the firmware, 3gctl sees the library only through lib_3g.h
// and the store through varstore.h; what else it needs to know of the
// library (key names, what the numbers mean) is in lib_3g_tooling.h.
//
// A router ships 3gctl: it loads with the C library and our two libraries
// only, so it uses no standard container, string or stream, no exceptions
// and no heap; texts are built in bounded buffers.
#ifndef LIB3G_TOOLS_3GCTL_VERBS_H
#define LIB3G_TOOLS_3GCTL_VERBS_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "lib_3g.h"
#include "lib_3g_tooling.h"

namespace ctl {

namespace tooling = lib3g::tooling;

// Exit codes shared by every verb; each verb's --help says which it uses.
enum Exit : int {
  kOk = 0,       // the call succeeded
  kFailed = 1,   // the call failed; the message says what and why
  kUsage = 2,    // bad arguments or a LIB3G_ROOT that cannot be used
  kRefused = 3,  // refused: by the library (no SIM, lock) or the modem
                 // (an error reply to 3gctl at)
  kSilent = 4,   // the modem did not answer
  kNoStore = 5,  // the configuration store could not be opened
};

struct Options {
  bool json = false;
};

// A verb's arguments (after the verb, without the global options).
struct Args {
  int count = 0;
  char *const *items = nullptr;
  bool empty() const { return count == 0; }
  const char *operator[](int i) const { return items[i]; }
};

using VerbFn = int (*)(Args args, const Options &options);
// A verb that takes no arguments and works on the store: main() checks the
// arguments and opens the store for it, and passes the handle.
using StoreVerbFn = int (*)(int handle, const Options &options);

struct Verb {
  const char *name;
  const char *usage;    // "at PORT COMMAND [--wait S] [--baud B]"
  const char *summary;  // one line for 3gctl --help
  const char *help;     // 3gctl VERB --help: what it does, prints, exits with
  VerbFn fn;
  StoreVerbFn store_fn;
};

// Every verb, in the order 3gctl --help lists them.
extern const Verb kAtVerb, kIdVerb, kModelVerb, kOpenVerb, kReadyVerb,
    kStatusVerb, kKeysVerb, kSetVerb, kSignalVerb, kOperatorVerb, kImsiVerb,
    kRadioVerb, kVersionVerb, kInfoVerb, kBalanceVerb, kPinStatusVerb,
    kSimStatusVerb, kUnblockVerb, kOplockVerb, kPreferModeVerb, kResetVerb,
    kLinkVerb;

// Where a verb prints its figures. While a verb runs, standard output is
// standard error, so that what the firmware's commands print never mixes
// with the figures a script reads.
std::FILE *figures();

// Prints "NAME value" lines as they are added, or one JSON object with
// --json (closed when the report goes). A number with a meaning prints as
// "NAME 2 (no SIM)", and in JSON as the number plus "NAME_meaning".
class Report {
 public:
  explicit Report(const Options &options);
  ~Report();
  Report(const Report &) = delete;
  Report &operator=(const Report &) = delete;

  void number(const char *name, long long value, const char *meaning = nullptr);
  void text(const char *name, std::string_view value);
  // A key with no value: "NAME -" (or "NAME shown") as text, null in JSON.
  void missing(const char *name, const char *shown = "-");
  // JSON only: a list of texts.
  void texts(const char *name, const std::string_view *items, size_t count);

 private:
  void begin(const char *name);
  bool json_;
  int fields_ = 0;
};

// A bounded text: appends are cut at the capacity, always terminated.
template <size_t N>
class Text {
 public:
  Text() { data_[0] = '\0'; }
  Text &add(std::string_view piece) {
    const size_t room = N - 1 - size_;
    const size_t n = piece.size() < room ? piece.size() : room;
    for (size_t i = 0; i < n; ++i) data_[size_ + i] = piece[i];
    size_ += n;
    data_[size_] = '\0';
    return *this;
  }
  Text &add_format(const char *format, ...)
      __attribute__((format(printf, 2, 3)));
  const char *c_str() const { return data_; }
  std::string_view view() const { return std::string_view(data_, size_); }
  bool empty() const { return size_ == 0; }

 private:
  char data_[N];
  size_t size_ = 0;
};

template <size_t N>
Text<N> &Text<N>::add_format(const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(data_ + size_, N - size_, format, args);
  va_end(args);
  if (n > 0) size_ = size_ + static_cast<size_t>(n) < N ? size_ + n : N - 1;
  return *this;
}

// Whether standard output is a terminal (progress is shown only then).
bool stdout_is_terminal();

// Shared by the verbs: "3gctl VERB: wrong arguments (usage: 3gctl USAGE)"
// and the help hint on standard error, and the exit code for bad arguments; the message (directory, reason, VARSTORE_DIR) and
// exit code for a store that cannot be opened; a check that a verb got no
// arguments (the usage line otherwise).
int usage(const char *text);
// A bad argument of a verb: "3gctl VERB: FAULT" and "Try '3gctl VERB
// --help'." on standard error; returns the exit code for bad arguments.
int bad_argument(const char *verb, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
int store_unavailable(const char *verb);
bool takes_no_arguments(Args args, const char *usage);
// A modem figure without the line end it came with.
std::string_view without_line_end(std::string_view text);
// A USB ID as "0xVVVV:0xPPPP".
Text<32> usb_id_text(int vendor, int product);
// A router path under LIB3G_ROOT, as the library reaches it.
Text<512> rooted(const char *path);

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

// A key's raw value as the store holds it.
struct KeyValue {
  char bytes[LIB3G_REPLY_SIZE];
  int size = 0;  // 0 when the key holds nothing
  std::string_view view() const {
    return std::string_view(bytes, static_cast<size_t>(size));
  }
};
void read_key(int handle, uint32_t key, KeyValue &value);
// An int key, `fallback` when it holds nothing; a string key up to its
// terminator ("" when it holds nothing).
int read_int_key(int handle, uint32_t key, int fallback);
Text<LIB3G_NAME_SIZE> read_text_key(int handle, uint32_t key);

// Adds a key's value under the key's name (KEY_3G_STATE 1 (done: ...));
// with_type prefixes the type as text ("int 1", "str voda UK"). The secrets
// show "****"; an empty string shows "(empty)" as text, a secret too; the
// USB ID keys add their hex form. A note ("[age 3 s]") ends the text line;
// JSON leaves it out.
void add_key(Report &report, const Options &options,
             const tooling::KeyInfo &key, const KeyValue &value, bool with_type,
             std::string_view note = {});
// The same, read from the store. Returns false, adding nothing, when the
// key holds no value.
bool add_key_value(Report &report, const Options &options, int handle,
                   const tooling::KeyInfo &key, bool with_type);

// The meaning of a number in a table (nullptr when it lists none).
template <size_t N>
const char *meaning(const tooling::ValueMeaning (&rows)[N], int value) {
  return tooling::meaning_of(tooling::table_of(rows), value);
}

}  // namespace ctl

#endif  // LIB3G_TOOLS_3GCTL_VERBS_H
