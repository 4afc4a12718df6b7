// 3gctl: drives lib_3g from the command line.
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "progress.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

constexpr const Verb *kVerbs[] = {
    &kOpenVerb,      &kStatusVerb,   &kKeysVerb,    &kSetVerb,
    &kAtVerb,        &kIdVerb,       &kModelVerb,   &kReadyVerb,
    &kSignalVerb,    &kOperatorVerb, &kImsiVerb,    &kRadioVerb,
    &kVersionVerb,   &kInfoVerb,     &kBalanceVerb, &kPinStatusVerb,
    &kSimStatusVerb, &kUnblockVerb,  &kOplockVerb,  &kPreferModeVerb,
    &kResetVerb,     &kLinkVerb,
};

// The length of the well-formed UTF-8 sequence at the start of s (RFC 3629:
// no overlong form, no surrogate, nothing past U+10FFFF), 0 when there is
// none.
size_t utf8_sequence(std::string_view s) {
  const auto byte = [&](size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u;
  };
  const unsigned c = byte(0);
  const auto tail = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      if ((byte(i) & 0xc0u) != 0x80u) return false;
    return true;
  };
  if (c < 0x80) return 1;
  if (c >= 0xc2 && c <= 0xdf) return tail(1, 2) ? 2 : 0;
  if (c >= 0xe0 && c <= 0xef) {
    const unsigned b = byte(1);
    if ((c == 0xe0 && b < 0xa0) || (c == 0xed && b > 0x9f)) return 0;
    return tail(1, 3) ? 3 : 0;
  }
  if (c >= 0xf0 && c <= 0xf4) {
    const unsigned b = byte(1);
    if ((c == 0xf0 && b < 0x90) || (c == 0xf4 && b > 0x8f)) return 0;
    return tail(1, 4) ? 4 : 0;
  }
  return 0;
}

// A JSON string: quotes, backslashes and control characters escaped; a
// byte that is not part of well-formed UTF-8 (a modem's reply may hold any
// byte) becomes "\ufffd", the replacement character, so the output is
// always valid JSON.
void put_json_string(std::FILE *out, std::string_view s) {
  std::fputc('"', out);
  while (!s.empty()) {
    const size_t n = utf8_sequence(s);
    if (n == 0) {
      std::fputs("\\ufffd", out);
      s.remove_prefix(1);
      continue;
    }
    if (n > 1) {
      std::fwrite(s.data(), 1, n, out);
      s.remove_prefix(n);
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s.front());
    s.remove_prefix(1);
    if (c == '"' || c == '\\') {
      std::fputc('\\', out);
      std::fputc(c, out);
    } else if (c < 0x20) {
      std::fprintf(out, "\\u%04x", c);
    } else {
      std::fputc(c, out);
    }
  }
  std::fputc('"', out);
}

// The verbs that can take minutes.
bool is_long_run(const char *verb) {
  return std::strcmp(verb, "open") == 0 || std::strcmp(verb, "ready") == 0;
}

// Starts as plain stdout, so figures() also works before keep_stdout_for_figures runs and when
// that function gives up early.
std::FILE *g_figures = stdout;

// From here on what is printed to standard output, by the library's shell
// commands among others, goes to standard error; the verb's figures go to
// the real standard output through figures().
void keep_stdout_for_figures() {
  // Text still in the buffer belongs to the real standard output and must leave before descriptor
  // 1 changes its target.
  std::fflush(stdout);
  // Close-on-exec: the firmware programs the library starts, above all the
  // status monitor that stays in the background, must not hold the caller's
  // output open (a "$(3gctl open)" would wait for the monitor to end).
  const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  std::FILE *stream = fdopen(fd, "w");
  if (stream == nullptr) {
    close(fd);
    return;
  }
  // Done last, once the new stream exists: after this the real output can be reached only through
  // that stream. A failure further up leaves descriptor 1 as it was, and the figures still arrive.
  // The stream is never closed here; the normal exit from main flushes it.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  g_figures = stream;
}

// A verb's run, its arguments checked and its store opened for it.
int run_verb(const Verb &v, Args args, const Options &options) {
  if (v.fn != nullptr) return v.fn(args, options);
  if (!takes_no_arguments(args, v.usage)) return kUsage;
  Store store;
  if (!store.ok()) return store_unavailable(v.name);
  return v.store_fn(store.handle(), options);
}

constexpr const char kIntro[] =
    "usage: 3gctl [--json] VERB [ARGS...]\n"
    "       3gctl --help | --version | VERB --help\n"
    "\n"
    "Drives the USB 3G modem through lib_3g, as the router's firmware does.\n"
    "Outside a 3gsim sandbox it acts on the real machine: it talks to the\n"
    "modem's ports, runs the firmware's tools (rmmod, modprobe, ...) and\n"
    "writes the store in VARSTORE_DIR (default /var/varstore). LIB3G_ROOT\n"
    "puts the router's paths under another directory.\n"
    "\n"
    "Verbs that print figures print \"NAME value\" lines, a number followed\n"
    "by its meaning in brackets, or one JSON object with --json (a number\n"
    "keeps its value and gains NAME_meaning).\n"
    "\n"
    "verbs:\n";

constexpr const char kExitText[] =
    "\n"
    "Exit status: 0 success; 1 the call failed (the message says what and\n"
    "why); 2 bad arguments or an unusable LIB3G_ROOT; 3 refused (by the\n"
    "library: no SIM, operator lock; or an error reply to at); 4 the modem\n"
    "did not answer; 5 the configuration store could not be opened.\n"
    "\"3gctl VERB --help\" says what a verb does, prints and exits with.\n";

void print_help() {
  std::fputs(kIntro, stdout);
  for (const Verb *v : kVerbs) {
    // A usage of up to 28 characters shares its line with the summary. A longer one gets a line to
    // itself, and the empty padded field below puts its summary in the same column as the others.
    // The verbs appear in table order.
    if (std::strlen(v->usage) <= 28) {
      std::printf("  %-28s %s\n", v->usage, v->summary);
      continue;
    }
    std::printf("  %s\n  %-28s %s\n", v->usage, "", v->summary);
  }
  std::fputs(kExitText, stdout);
}

void print_verb_help(const Verb &v) {
  std::printf("usage: 3gctl [--json] %s\n\n%s\n", v.usage, v.help);
}

// The library refuses a LIB3G_ROOT it cannot use and touches nothing: 3gctl
// says so before any verb runs, as it does for a root that is no directory
// (the firmware programs judge it the same way).
bool root_usable() { return tooling::usable_root("3gctl") != nullptr; }

const Verb *find_verb(const char *name) {
  for (const Verb *v : kVerbs)
    if (std::strcmp(name, v->name) == 0) return v;
  return nullptr;
}

bool is_help(const char *a) {
  return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0;
}

// Store failures: the errno of the failed open, kept for the message.
int g_store_errno = 0;

}  // namespace

// Ask for the stream each time it is needed: a pointer taken before keep_stdout_for_figures would
// go on to write to standard error.
std::FILE *figures() { return g_figures; }

Report::Report(const Options &options) : json_(options.json) {}

// The closing brace is written here, so JSON output is complete only once the Report is destroyed.
// A report without fields still prints a valid object, {}.
Report::~Report() {
  if (!json_) return;
  std::fputs(fields_ == 0 ? "{}\n" : "}\n", figures());
}

// Writes the name and what separates it from the field before; the caller must follow with exactly
// one value. In JSON the first field opens the object and later ones begin with a comma, which is
// why fields_ must be counted here.
void Report::begin(const char *name) {
  std::FILE *out = figures();
  if (!json_) {
    std::fprintf(out, "%s ", name);
    return;
  }
  std::fputs(fields_ == 0 ? "{" : ", ", out);
  put_json_string(out, name);
  std::fputs(": ", out);
  ++fields_;
}

// With a meaning, a value of 3 prints as "NAME 3 (meaning)", or in JSON as two fields, "NAME": 3
// and "NAME_meaning": "meaning". The second field is written without begin, as its comma is
// certain by then.
void Report::number(const char *name, long long value, const char *meaning) {
  std::FILE *out = figures();
  begin(name);
  std::fprintf(out, "%lld", value);
  if (meaning == nullptr) {
    if (!json_) std::fputc('\n', out);
    return;
  }
  if (!json_) {
    std::fprintf(out, " (%s)\n", meaning);
    return;
  }
  std::fputs(", ", out);
  Text<96> key;
  key.add(name).add("_meaning");
  put_json_string(out, key.view());
  std::fputs(": ", out);
  put_json_string(out, meaning);
}

// The value is written by its length and needs no terminator. In text mode its bytes go out as
// they are, including any line end inside it.
void Report::text(const char *name, std::string_view value) {
  std::FILE *out = figures();
  begin(name);
  if (json_) {
    put_json_string(out, value);
    return;
  }
  std::fwrite(value.data(), 1, value.size(), out);
  std::fputc('\n', out);
}

void Report::missing(const char *name, const char *shown) {
  begin(name);
  if (json_)
    std::fputs("null", figures());
  else
    std::fprintf(figures(), "%s\n", shown);
}

// Lists exist in JSON only. In text mode nothing is printed, so a verb has to write such lines
// itself.
void Report::texts(const char *name, const std::string_view *items,
                   size_t count) {
  if (!json_) return;
  std::FILE *out = figures();
  begin(name);
  std::fputc('[', out);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) std::fputs(", ", out);
    put_json_string(out, items[i]);
  }
  std::fputc(']', out);
}

// Ask this before keep_stdout_for_figures; afterwards descriptor 1 leads to standard error and the
// answer is about that.
bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

// The verb's name: the first word of its usage text.
static Text<32> verb_of(const char *text) {
  const char *blank = std::strchr(text, ' ');
  return Text<32>().add(std::string_view(
      text, blank != nullptr ? static_cast<size_t>(blank - text)
                             : std::strlen(text)));
}

int usage(const char *text) {
  return bad_argument(verb_of(text).c_str(),
                      "wrong arguments (usage: 3gctl %s)", text);
}

int bad_argument(const char *verb, const char *format, ...) {
  char fault[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(fault, sizeof fault, format, args);
  va_end(args);
  tooling::usage_fault(Text<48>().add("3gctl ").add(verb).c_str(), "%s", fault);
  return kUsage;
}

int store_unavailable(const char *verb) {
  const char *dir = tooling::store_directory();
  // The length comes first so that the message can name the limit, which an errno text would not
  // do.
  if (std::strlen(dir) > tooling::kStoreDirMax) {
    std::fprintf(stderr,
                 "3gctl %s: cannot open the configuration store: its "
                 "directory %s is longer than %zu bytes; set VARSTORE_DIR to "
                 "a shorter path\n",
                 verb, dir, tooling::kStoreDirMax);
    return kNoStore;
  }
  std::fprintf(stderr,
               "3gctl %s: cannot open the configuration store in %s: %s; set "
               "VARSTORE_DIR to a directory you can write (3gsim sets it in "
               "its sandbox)\n",
               verb, dir,
               g_store_errno != 0 ? std::strerror(g_store_errno)
                                  : "unknown reason");
  return kNoStore;
}

bool takes_no_arguments(Args args, const char *text) {
  if (args.empty()) return true;
  bad_argument(verb_of(text).c_str(), "takes no arguments, got '%s'", args[0]);
  return false;
}

std::string_view without_line_end(std::string_view text) {
  // Removes the whole run of line ends, so "E1550\r\n" becomes "E1550". The result points into the
  // caller's text and is valid no longer than that.
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

Text<32> usb_id_text(int vendor, int product) {
  Text<32> text;
  // Vendor 18 and product 4660 give 0x0012:0x1234.
  text.add_format("0x%04x:0x%04x", static_cast<unsigned>(vendor),
                  static_cast<unsigned>(product));
  return text;
}

// The two parts are joined without a separator, so the path must begin with a slash: "/tmp/r" and
// "/var/x" give "/tmp/r/var/x". With no root set the path comes back alone.
Text<512> rooted(const char *path) {
  Text<512> text;
  const char *root = std::getenv("LIB3G_ROOT");
  if (root != nullptr) text.add(root);
  text.add(path);
  return text;
}

Store::Store() {
  // Library calls do not clear errno on success, so an old value could pass for the reason of this
  // failure. It is saved straight after the open, before another call can change it; 0 makes
  // store_unavailable say "unknown reason".
  errno = 0;
  handle_ = open_varstore(0, 0);
  if (handle_ < 0) g_store_errno = errno;
}

Store::~Store() {
  if (handle_ >= 0) close_varstore(handle_);
}

// One byte is held back so that the terminator fits even behind a value that fills the buffer. A
// failed read and an empty key both end as size 0, and callers cannot tell them apart.
void read_key(int handle, uint32_t key, KeyValue &value) {
  const int n = read_varstore(handle, key, value.bytes,
                              static_cast<int>(sizeof value.bytes) - 1, 1);
  value.size = n > 0 ? n : 0;
  value.bytes[value.size] = '\0';
}

// The result is ignored because a key that holds nothing leaves the buffer alone, and the fallback
// stored there beforehand is what gets returned.
int read_int_key(int handle, uint32_t key, int fallback) {
  int value = fallback;
  read_varstore(handle, key, &value, sizeof value, 1);
  return value;
}

Text<LIB3G_NAME_SIZE> read_text_key(int handle, uint32_t key) {
  // Zeroed, and read one byte short, so the text is terminated even if the stored value is not.
  char value[LIB3G_NAME_SIZE] = {};
  read_varstore(handle, key, value, sizeof value - 1, 1);
  Text<LIB3G_NAME_SIZE> text;
  text.add(value);
  return text;
}

void add_key(Report &report, const Options &options,
             const tooling::KeyInfo &key, const KeyValue &value, bool with_type,
             std::string_view note) {
  const bool is_text = key.type == tooling::KeyType::kString;
  const char *type = !with_type || options.json ? ""
                     : is_text                  ? "str "
                                                : "int ";
  const std::string_view tail = options.json ? std::string_view() : note;
  const auto shown_text = [&](std::string_view shown) {
    Text<LIB3G_REPLY_SIZE + 96> line;
    line.add(type).add(shown);
    if (!tail.empty()) line.add(" ").add(tail);
    report.text(key.name, line.view());
  };
  if (is_text) {
    // The value up to its terminator, without the line end a modem sent.
    const std::string_view shown =
        without_line_end(std::string_view(value.bytes));
    // An empty secret hides nothing: it says that there is none.
    if (shown.empty()) return shown_text(options.json ? "" : "(empty)");
    if (tooling::is_secret_key(key.id)) return shown_text("****");
    return shown_text(shown);
  }
  if (tooling::is_secret_key(key.id)) return shown_text("****");
  int number = 0;
  std::memcpy(&number, value.bytes,
              static_cast<size_t>(value.size) < sizeof number
                  ? static_cast<size_t>(value.size)
                  : sizeof number);
  Text<16> hex;
  if (tooling::is_usb_id_key(key.id))
    hex.add_format("0x%04x", static_cast<unsigned>(number));
  const char *meaning =
      tooling::is_usb_id_key(key.id)
          ? hex.c_str()
          : tooling::meaning_of(tooling::key_meanings(key.id), number);
  if (type[0] == '\0' && tail.empty()) {
    report.number(key.name, number, meaning);
    return;
  }
  Text<160> shown;
  shown.add_format("%d", number);
  if (meaning != nullptr) shown.add(" (").add(meaning).add(")");
  shown_text(shown.view());
}

bool add_key_value(Report &report, const Options &options, int handle,
                   const tooling::KeyInfo &key, bool with_type) {
  // One buffer serves all calls, and each read_key sets its size and terminator anew, so nothing
  // of the previous key is printed.
  static KeyValue value;
  read_key(handle, key.id, value);
  // Nothing has been printed at this point, which leaves the caller free to skip the key or report
  // it as missing.
  if (value.size == 0) return false;
  add_key(report, options, key, value, with_type);
  return true;
}

}  // namespace ctl

int main(int argc, char **argv) {
  ctl::Options options;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      options.json = true;
    } else if (ctl::is_help(argv[i])) {
      ctl::print_help();
      return ctl::kOk;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      lib3g::tooling::print_version("3gctl");
      return ctl::kOk;
    } else {
      lib3g::tooling::usage_fault("3gctl", "unknown option '%s'", argv[i]);
      return ctl::kUsage;
    }
  }
  if (i >= argc) {
    lib3g::tooling::usage_fault("3gctl", "no verb given");
    return ctl::kUsage;
  }
  const char *name = argv[i++];
  const ctl::Verb *v = ctl::find_verb(name);
  if (v == nullptr) {
    lib3g::tooling::usage_fault("3gctl", "unknown verb '%s'", name);
    return ctl::kUsage;
  }
  // The verb's own arguments, without --json (taken anywhere) and --help.
  char **rest = argv + i;
  int count = 0;
  for (int a = i; a < argc; ++a) {
    if (ctl::is_help(argv[a])) {
      ctl::print_verb_help(*v);
      return ctl::kOk;
    }
    if (std::strcmp(argv[a], "--json") == 0) {
      options.json = true;
      continue;
    }
    rest[count++] = argv[a];
  }
  const ctl::Args args{count, rest};
  if (!ctl::root_usable()) return ctl::kUsage;
  const bool progress = ctl::is_long_run(name) && ctl::stdout_is_terminal();
  if (progress)
    std::fprintf(
        stderr, "3gctl %s: working with the modem (this can take minutes)...\n",
        name);
  // Progress of the long runs, on a terminal only: the library's log lines
  // (every retry and wait of the readiness check, every step of the open)
  // as they are written to the system log, each with what it means.
  // The figures come after the last progress line: they are held until the
  // reader has shown every line.
  static char held[16384];
  ctl::Progress shown;
  if (progress) shown.start();
  ctl::keep_stdout_for_figures();
  if (progress) std::setvbuf(ctl::figures(), held, _IOFBF, sizeof held);
  const int status = ctl::run_verb(*v, args, options);
  shown.finish();
  std::fflush(ctl::figures());
  return status;
}
