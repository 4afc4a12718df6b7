// varstore: read and write configuration store keys from scripts.
//
//   varstore get KEY            prints an int value as a number, a string
//                               value as its text
//   varstore set KEY VALUE      a key of lib_3g.h, typed by the catalogue
//   varstore set KEY --int N
//   varstore set KEY --str TEXT
//   varstore unset KEY
//   varstore list               prints "KEY int N" or "KEY str TEXT" lines
//
// KEY is a name of lib_3g.h (KEY_SIGNAL_STRENGTH) or a hex id such as
// 0x801e0e00. The store directory is VARSTORE_DIR. Like the library, the
// command needs only the C library and the store library.
#include <dirent.h>
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib_3g_tooling.h"
#include "varstore.h"

namespace {

namespace tooling = lib3g::tooling;

constexpr int kValueMax = 65536;

// kUsage covers more than a malformed command line: parse_key and parse_int failures end with it
// too, so a script can tell bad input (2) from a store or key problem (1).
enum Exit : int { kOk = 0, kFailed = 1, kUsage = 2 };

constexpr const char kUsageText[] =
    "usage: varstore get KEY | set KEY VALUE | set KEY --int N |"
    " set KEY --str TEXT | unset KEY | list\n";

constexpr const char kHelpText[] =
    "\n"
    "Reads and writes the router's configuration store, one value per key.\n"
    "KEY is a key name of lib_3g.h (KEY_SIGNAL_STRENGTH) or a hex id\n"
    "(0x801e0e00). \"set KEY VALUE\" takes the type from the key catalogue;\n"
    "--int and --str choose it for any key.\n"
    "\n"
    "  get KEY     print the value: an int as a number, a string as its text\n"
    "  set ...     store a value (a setting is on the flash when set returns)\n"
    "  unset KEY   remove the key\n"
    "  list        print every key as \"0xID int N\" or \"0xID str TEXT\"\n"
    "  --help      show this text; --version: the version\n"
    "\n"
    "The store is the directory VARSTORE_DIR (default /var/varstore).\n"
    "Exit status: 0 done; 1 the key holds nothing (get) or the store\n"
    "failed (the message says why); 2 bad arguments.\n";

// A bad command line: the fault in one line, and where the help is.
int usage(const char *fault, const char *detail = "") {
  // The fault text is a format and detail fills its one %s. Texts without a %s leave detail at its
  // empty default.
  tooling::usage_fault("varstore", fault, detail);
  return kUsage;
}

// What is wrong with a call that valid_call refused.
int bad_call(int argc, char **argv) {
  // main comes here with argc below 2 before valid_call has run, so this test must precede any use
  // of argv[1].
  if (argc < 2) return usage("no verb given: get, set, unset or list");
  const char *verb = argv[1];
  if (std::strcmp(verb, "list") == 0) return usage("list takes no arguments");
  if (std::strcmp(verb, "get") == 0 || std::strcmp(verb, "unset") == 0)
    return usage(argc == 2 ? "%s takes a KEY" : "%s takes one KEY only", verb);
  // Four arguments never arrive here, because valid_call accepts them. With five, argv[3] is
  // neither flag: "varstore set K a b" is told "not 'a'".
  if (std::strcmp(verb, "set") == 0)
    return usage(argc < 4    ? "set takes a KEY and a VALUE (or --int N, --str "
                               "TEXT)"
                 : argc == 5 ? "set KEY takes --int N or --str TEXT, "
                               "not '%s'"
                             : "set takes KEY VALUE, KEY --int N or "
                               "KEY --str TEXT (quote a VALUE with "
                               "blanks)",
                 argc == 5 ? argv[3] : "");
  return usage("unknown verb '%s': get, set, unset or list", verb);
}

// A key of the catalogue by name (any case), or a hex id.
bool parse_key(const char *text, uint32_t *key, const tooling::KeyInfo **info) {
  *info = nullptr;
  // Names are tried before hex, so a text that matches a catalogue name is never read as a number.
  for (const tooling::KeyInfo &k : tooling::kKeys) {
    if (strcasecmp(text, k.name) != 0) continue;
    *key = k.id;
    *info = &k;
    return true;
  }
  char *end = nullptr;
  // strtoul reports overflow only through errno, so an old value must be cleared first.
  errno = 0;
  const unsigned long v = std::strtoul(text, &end, 16);
  // The upper bound matters where unsigned long has 64 bits. The minus sign is refused by itself
  // because strtoul accepts it and wraps the result to a large positive number.
  if (errno != 0 || end == text || *end != '\0' || v > 0xffffffffUL ||
      text[0] == '-') {
    tooling::usage_fault("varstore",
                         "unknown key '%s': give a key name of lib_3g.h "
                         "(KEY_SIGNAL_STRENGTH) or a hex id (0x801e0e00)",
                         text);
    return false;
  }
  *key = static_cast<uint32_t>(v);
  *info = tooling::find_key(*key);
  // True does not promise a catalogue entry: info may be null for a hex id, and key_label and
  // cmd_set both handle that.
  return true;
}

// A 4-byte value that is not a terminated printable string reads as an int.
bool looks_like_string(const char *value, int n) {
  // The n test comes first so that value[n - 1] is never read for an empty value. The terminator
  // is required because print_value hands the bytes to %s.
  if (n <= 0 || value[n - 1] != '\0') return false;
  for (int i = 0; i < n - 1; ++i) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass; as negative chars they would
    // fall below 0x20 and be refused.
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // An inner NUL disqualifies the value, since %s would stop there and hide the rest. The int 5,
    // stored as 05 00 00 00 on a little-endian machine, already fails at its first byte.
    if (c == '\0' || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
      return false;
  }
  return n != 4 || value[0] != '\0';
}

// Picks the form from the bytes alone, not from the catalogue type: four bytes that are not text
// print as an int, text as it stands, the rest as hex. The bytes 01 ff 00 list as "raw 01ff00".
void print_value(const char *value, int n, bool with_type) {
  if (n == 4 && !looks_like_string(value, n)) {
    int v;
    // Copied rather than cast, because a char buffer need not be aligned for an int.
    std::memcpy(&v, value, 4);
    std::printf(with_type ? "int %d\n" : "%d\n", v);
  } else if (looks_like_string(value, n)) {
    std::printf(with_type ? "str %s\n" : "%s\n", value);
  } else {
    std::printf(with_type ? "raw " : "");
    for (int i = 0; i < n; ++i)
      std::printf("%02x", static_cast<unsigned char>(value[i]));
    std::printf("\n");
  }
}

// "KEY_SIGNAL_STRENGTH (0x801e0e00)" or "0x12345678", for messages.
const char *key_label(uint32_t key, const tooling::KeyInfo *info) {
  // One static buffer serves all calls, so a label is valid only until the next call; use at most
  // one per message.
  static char label[80];
  if (info != nullptr)
    std::snprintf(label, sizeof label, "%s (0x%08x)", info->name,
                  static_cast<unsigned>(key));
  else
    std::snprintf(label, sizeof label, "0x%08x", static_cast<unsigned>(key));
  return label;
}

// Callers clear errno before the store call and pass it in by value, so later calls cannot change
// the reason. Zero means that the library gave none.
int store_failed(const char *what, uint32_t key, const tooling::KeyInfo *info,
                 int error) {
  std::fprintf(stderr, "varstore: cannot %s %s in %s: %s\n", what,
               key_label(key, info), tooling::store_directory(),
               error != 0 ? std::strerror(error) : "the store refused it");
  return kFailed;
}

int cmd_get(int h, uint32_t key, const tooling::KeyInfo *info) {
  // Static keeps these 64 KiB off the stack.
  static char value[kValueMax];
  errno = 0;
  const int n = read_varstore(h, key, value, sizeof value, 1);
  if (n < 0) return store_failed("read", key, info, errno);
  // Empty and failed reads share exit status 1; only the message tells them apart.
  if (n == 0) {
    std::fprintf(stderr, "varstore: %s holds nothing\n", key_label(key, info));
    return kFailed;
  }
  print_value(value, n, false);
  return kOk;
}

int cmd_list(int h) {
  const char *dir = tooling::store_directory();
  DIR *d = opendir(dir);
  if (d == nullptr) {
    std::fprintf(stderr, "varstore: cannot list the store %s: %s\n", dir,
                 std::strerror(errno));
    return kFailed;
  }
  static char value[kValueMax];
  for (;;) {
    // Cleared on every round, because the store read and the printing below may leave errno set,
    // which would make a normal end look like a failure.
    errno = 0;
    const dirent *e = readdir(d);
    if (e == nullptr) break;
    // Key files are named by eight hex digits, such as 801e0e00; other entries are passed over.
    if (e->d_name[0] == '.' || std::strlen(e->d_name) != 8) continue;
    char *end = nullptr;
    const unsigned long v = std::strtoul(e->d_name, &end, 16);
    if (*end != '\0') continue;
    const uint32_t key = static_cast<uint32_t>(v);
    const int n = read_varstore(h, key, value, sizeof value, 1);
    // A key that is empty or cannot be read is left out, and the listing goes on.
    if (n <= 0) continue;
    std::printf("0x%08x ", static_cast<unsigned>(key));
    print_value(value, n, true);
  }
  // readdir sets errno only on failure: a listing cut short is a failure,
  // not an empty store.
  const int error = errno;
  // The error is copied before this call because closedir may change errno.
  closedir(d);
  if (error == 0) return kOk;
  std::fprintf(stderr, "varstore: the listing of %s failed: %s\n", dir,
               std::strerror(error));
  // Lines printed before the failure stay on stdout, so a caller must check the exit status before
  // relying on the list.
  return kFailed;
}

bool parse_int(const char *text, int *out) {
  char *end = nullptr;
  errno = 0;
  // Base 0 lets the prefix choose: 0x10 gives 16, and 010 is octal and gives 8.
  const long v = std::strtol(text, &end, 0);
  // Where long has 64 bits, 2147483648 converts without an error, so the int limits are tested
  // separately.
  if (errno != 0 || *end != '\0' || end == text || v < INT_MIN || v > INT_MAX) {
    tooling::usage_fault("varstore", "bad int '%s' (a decimal or 0x number)",
                         text);
    return false;
  }
  *out = static_cast<int>(v);
  return true;
}

int write_int(int h, uint32_t key, const tooling::KeyInfo *info,
              const char *text) {
  int v = 0;
  // Parsed before the write, so a bad number leaves the stored value as it was.
  if (!parse_int(text, &v)) return kUsage;
  errno = 0;
  // Stores the int's four bytes in host order, the form print_value copies back.
  if (write_varstore(h, key, &v, 4, 0) != 0)
    return store_failed("write", key, info, errno);
  return kOk;
}

int write_text(int h, uint32_t key, const tooling::KeyInfo *info,
               const char *text) {
  errno = 0;
  // The length counts the terminator, which looks_like_string demands on reading: "abc" is written
  // as 4 bytes, an empty text as 1.
  if (write_varstore(h, key, text, static_cast<int>(std::strlen(text)) + 1,
                     0) != 0)
    return store_failed("write", key, info, errno);
  return kOk;
}

// Relies on valid_call: argc is 4 or 5, and with 5 argv[3] is one of the two flags, so whatever is
// not --int is --str.
int cmd_set(int h, uint32_t key, const tooling::KeyInfo *info, int argc,
            char **argv) {
  if (argc == 4) {
    if (info == nullptr)
      return usage(
          "%s is not in the key catalogue: say its type, set KEY "
          "--int N or set KEY --str TEXT",
          key_label(key, info));
    return info->type == tooling::KeyType::kInt
               ? write_int(h, key, info, argv[3])
               : write_text(h, key, info, argv[3]);
  }
  // An explicit flag wins over the catalogue type.
  if (std::strcmp(argv[3], "--int") == 0)
    return write_int(h, key, info, argv[4]);
  return write_text(h, key, info, argv[4]);
}

int cmd_unset(int h, uint32_t key, const tooling::KeyInfo *info) {
  errno = 0;
  if (unset_varstore(h, key) != 0)
    return store_failed("remove", key, info, errno);
  return kOk;
}

// Reads argv[1], so argc must be at least 2. A form added here also needs its fault text in
// bad_call.
bool valid_call(int argc, char **argv) {
  const char *verb = argv[1];
  if (std::strcmp(verb, "list") == 0) return argc == 2;
  if (std::strcmp(verb, "get") == 0 || std::strcmp(verb, "unset") == 0)
    return argc == 3;
  if (std::strcmp(verb, "set") == 0)
    return argc == 4 || (argc == 5 && (std::strcmp(argv[3], "--int") == 0 ||
                                       std::strcmp(argv[3], "--str") == 0));
  return false;
}

// The store could not be opened: where, why, and what to try.
int store_unavailable() {
  // Saved first, before other calls can overwrite the reason open_varstore left.
  const int error = errno;
  const char *dir = tooling::store_directory();
  // The length is tested before errno is used, so an overlong path gets its own advice.
  if (std::strlen(dir) > tooling::kStoreDirMax) {
    std::fprintf(stderr,
                 "varstore: cannot open the configuration store: its "
                 "directory %s is longer than %zu bytes; set VARSTORE_DIR to "
                 "a shorter path\n",
                 dir, tooling::kStoreDirMax);
    return kFailed;
  }
  std::fprintf(stderr,
               "varstore: cannot open the configuration store in %s: %s; set "
               "VARSTORE_DIR to a directory you can write\n",
               dir, error != 0 ? std::strerror(error) : "unknown reason");
  return kFailed;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsageText, stdout);
    std::fputs(kHelpText, stdout);
    return kOk;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    tooling::print_version("varstore");
    return kOk;
  }
  if (argc < 2 || !valid_call(argc, argv)) return bad_call(argc, argv);
  // A bad key is a usage error before the store is touched.
  uint32_t key = 0;
  const tooling::KeyInfo *info = nullptr;
  const bool keyed = std::strcmp(argv[1], "list") != 0;
  if (keyed && !parse_key(argv[2], &key, &info)) return kUsage;
  errno = 0;
  const int h = open_varstore(0, 0);
  if (h < 0) return store_unavailable();
  // The command functions return their status instead of exiting, so the single close below serves
  // them all.
  int rc = kUsage;
  if (std::strcmp(argv[1], "list") == 0)
    rc = cmd_list(h);
  else if (std::strcmp(argv[1], "get") == 0)
    rc = cmd_get(h, key, info);
  else if (std::strcmp(argv[1], "unset") == 0)
    rc = cmd_unset(h, key, info);
  else
    rc = cmd_set(h, key, info, argc, argv);
  close_varstore(h);
  return rc;
}
