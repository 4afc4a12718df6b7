// 3gsim: a simulated router for lib_3g. It builds a sandbox root with the
// modem's ports as pseudo-terminals, a fresh configuration store and
// stand-ins for the firmware tools, runs a command (3gctl open) against a
// scripted modem, and prints what the modem and the firmware saw.
//
//   3gsim list | run PROFILE ... | commands PROFILE ... | check PROFILE...
//   (3gsim --help tells all)
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "modem_profile.h"
#include "sandbox.h"
#include "session.h"
#include "varstore.h"

namespace fs = std::filesystem;

namespace {

// Runs one command against a scripted modem in a sandbox root and reports what happened. run() is
// the main path: it parses the options, loads the profile, creates the sandbox, opens the
// pseudo-terminals, builds the root around them, runs the command, then reads the store back and
// prints it or the list of commands. With --check the profile's expect lines are judged on the
// session's events, the store and the sandbox's files, and they decide the exit status. list and
// check only load profiles. run() gathers the PINs of the profile and the store so that printed
// tool and expect lines can be masked.
constexpr int kUsage = 2;  // bad arguments, and any fault of a profile
constexpr int kExpectFailed = 1;
constexpr int kSimFailed = 125;
constexpr int kDefaultTimeout = 600;

std::string self_dir() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so one byte of the buffer is held back for it.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  buffer[n] = '\0';
  return fs::path(buffer).parent_path().string();
}

// The 3gsim the build made runs from its build directory and takes its
// profiles from the source tree and 3gctl and varstore from the build; an
// installed copy finds only what was installed with it.
bool in_build_tree() {
#ifdef SIM3G_BUILD_DIR
  std::error_code ec;
  // Compares the directories themselves, not their spelling, so a symbolic link in either path
  // does no harm. With ec, a build directory that is gone gives false instead of an exception.
  return fs::equivalent(self_dir(), SIM3G_BUILD_DIR, ec);
#else
  return false;
#endif
}

// The entries of a ':'-separated list of directories, in order, onto
// `dirs`; empty entries are left out.
void split_list(const std::string &list, std::vector<std::string> &dirs) {
  for (size_t at = 0; at <= list.size();) {
    const size_t colon = std::min(list.find(':', at), list.size());
    if (colon > at) dirs.push_back(list.substr(at, colon - at));
    at = colon + 1;
  }
}

// The real firmware programs (auto_apn, get_3g_status, ...): the build's,
// or those installed beside 3gsim.
std::vector<std::string> firmware_dirs() {
  std::vector<std::string> dirs;
#ifdef SIM3G_FIRMWARE_DIRS
  if (in_build_tree()) {
    split_list(SIM3G_FIRMWARE_DIRS, dirs);
    return dirs;
  }
#endif
  dirs.push_back(self_dir());
  return dirs;
}

// An installed file: an absolute path as configured, or one relative to
// the directory 3gsim runs from.
std::string installed_path(const std::string &installed) {
  if (!installed.empty() && installed[0] == '/') return installed;
  return fs::path(self_dir() + "/" + installed).lexically_normal().string();
}

std::string shipped_profile_dir() {
#ifdef SIM3G_MODEM_PROFILE_DIR
  if (in_build_tree()) return SIM3G_MODEM_PROFILE_DIR;
#endif
#ifdef SIM3G_INSTALLED_PROFILE_DIR
  return installed_path(SIM3G_INSTALLED_PROFILE_DIR);
#else
  return installed_path("../share/lib_3g/profiles");
#endif
}

// The library of syslog() preloaded into the programs of a run, so that
// their syslog lines reach the transcript: the build's, or the one
// installed with 3gsim.
std::string syslog_shim() {
#ifdef SIM3G_SYSLOG_SHIM
  if (in_build_tree()) return SIM3G_SYSLOG_SHIM;
#endif
#ifdef SIM3G_INSTALLED_SYSLOG_SHIM
  return installed_path(SIM3G_INSTALLED_SYSLOG_SHIM);
#else
  return "";
#endif
}

// Where the modem profiles are: the directories of $LIB3G_3GSIM_PROFILES
// (separated by ':') first, then the shipped ones. A name found in an
// earlier directory hides the same name further on.
std::vector<std::string> modem_profile_dirs() {
  std::vector<std::string> dirs;
  if (const char *env = std::getenv("LIB3G_3GSIM_PROFILES"); env && *env) {
    split_list(env, dirs);
  }
  dirs.push_back(shipped_profile_dir());
  return dirs;
}

std::string profile_dirs_shown() {
  std::string out;
  for (const std::string &d : modem_profile_dirs())
    out += (out.empty() ? "" : ", ") + d;
  return out;
}

bool ends_with(const std::string &s, const std::string &end) {
  return s.size() >= end.size() &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A name with a slash is a file; so is NAME.profile in the current
// directory, which comes first, as the profile being written there is the
// one meant. Any other name is looked up in the profile directories, with
// or without its ".profile".
std::string find_modem_profile(const std::string &name) {
  std::error_code ec;
  if (name.find('/') != std::string::npos) return name;
  if (ends_with(name, ".profile") && fs::is_regular_file(name, ec)) return name;
  const std::string stem =
      ends_with(name, ".profile") ? name.substr(0, name.size() - 8) : name;
  if (!stem.empty() && fs::is_regular_file(stem + ".profile", ec))
    return "./" + stem + ".profile";
  for (const std::string &d : modem_profile_dirs()) {
    const std::string p = d + "/" + stem + ".profile";
    if (fs::exists(p, ec)) return p;
  }
  return "";
}

// Returns the exit code as well as printing, so a caller can report and leave in one statement.
int usage_error(const std::string &message) {
  std::fprintf(stderr, "3gsim: %s\nTry '3gsim --help' for more information.\n",
               message.c_str());
  return kUsage;
}

int help() {
  std::printf(
      "usage: 3gsim list\n"
      "       3gsim run PROFILE [--keep] [--check] [--quiet] [--timeout "
      "SECONDS] [-- COMMAND...]\n"
      "       3gsim commands PROFILE [--quiet] [--timeout SECONDS] [-- "
      "COMMAND...]\n"
      "       3gsim check PROFILE...\n"
      "       3gsim --help | --version\n"
      "\n"
      "A simulated router: the profile's modem on pseudo-terminals, a sandbox "
      "root,\n"
      "a fresh configuration store, the firmware's own programs (auto_apn,\n"
      "get_3g_status, 3g-action, send_ATcmd, lib3g-hotplug; a profile line\n"
      "\"tools stand-in\" takes stand-ins instead) and stand-ins for the "
      "kernel tools.\n"
      "\n"
      "  list       the modem profiles and what each plays\n"
      "  run        runs COMMAND (default: the profile's, normally 3gctl open) "
      "on\n"
      "             the simulated router and prints the transcript: every AT\n"
      "             exchange, every firmware tool run and the store\n"
      "  commands   runs COMMAND the same way and prints only the AT commands "
      "the\n"
      "             modem was sent, with the profile line that answered each\n"
      "  check      reads each profile (and its recordings) without running "
      "it\n"
      "\n"
      "  --check    exit 1 unless the profile's expect lines hold and COMMAND "
      "ended\n"
      "             by itself (not by the timeout or a signal)\n"
      "  --keep     leave the sandbox in place and print its path\n"
      "  --quiet    say nothing of the run (headers, transcript), only a "
      "failed outcome\n"
      "  --timeout  end COMMAND after SECONDS (default %d; 0: no limit)\n"
      "\n"
      "Standard output carries COMMAND's own output (run) or the table "
      "(commands);\n"
      "3gsim's headers, transcript and outcome go to standard error, so that\n"
      "3gsim run umts-ready -- 3gctl --json signal | python3 -m json.tool "
      "works.\n"
      "\n"
      "While COMMAND runs, lines \"fault KIND [REPLY] [for SECONDS]\" and\n"
      "\"clear KIND\" written to ROOT/3gsim/control play faults: hangup, "
      "lcp-silent,\n"
      "dial-refused, reg-lost, at-silent, sim-pulled, unplug (see 3gsim(1)).\n"
      "\n"
      "PROFILE is a file NAME.profile in the current directory, a name from\n"
      "3gsim list, or a path with a slash. Profiles are looked up in the\n"
      "directories of LIB3G_3GSIM_PROFILES (separated by ':'), then in\n"
      "%s.\n"
      "\n"
      "Exit status: COMMAND's own status (128 + N when signal N ended it); "
      "with\n"
      "--check 0 when the outcome was reached and 1 when not; 2 bad arguments "
      "or\n"
      "a fault in a profile; 125 the simulated router could not be built.\n",
      kDefaultTimeout, shipped_profile_dir().c_str());
  return 0;
}

int version() {
#ifdef SIM3G_VERSION
  std::printf("3gsim (lib_3g) %s\n", SIM3G_VERSION);
#else
  std::printf("3gsim (lib_3g)\n");
#endif
  return 0;
}

int list_modem_profiles(int argc, char **argv) {
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return help();
    if (!a.empty() && a[0] == '-')
      return usage_error("unknown option '" + a + "'");
    return usage_error("list takes no arguments, not '" + a + "'");
  }
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string &d : modem_profile_dirs()) {
    std::error_code ec;
    if (!fs::is_directory(d, ec)) continue;
    for (const auto &e : fs::directory_iterator(d, ec)) {
      if (e.path().extension() != ".profile") continue;
      const std::string name = e.path().stem().string();
      if (std::any_of(found.begin(), found.end(),
                      [&](const auto &f) { return f.first == name; }))
        continue;
      std::string error;
      auto p = sim3g::load_modem_profile(e.path().string(), error);
      found.emplace_back(name, p ? p->about : "(unreadable: " + error + ")");
    }
  }
  std::sort(found.begin(), found.end());
  for (const auto &[name, about] : found)
    std::printf("%-18s %s\n", name.c_str(), about.c_str());
  if (found.empty()) {
    std::fprintf(stderr, "3gsim: no profiles found in %s\n",
                 profile_dirs_shown().c_str());
    return kSimFailed;
  }
  return 0;
}

// ---- the transcript ----

// What 3gsim itself says of a run (the headers, the transcript, the
// outcome) goes to standard error, as docker run and systemd-run --pipe
// keep theirs, so that standard output carries only the command's own
// output; with --quiet it is not said at all (out is null).
__attribute__((format(printf, 2, 3))) void say(FILE *out, const char *format,
                                               ...) {
  if (!out) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
}

// The PIN after a PIN command ("AT+CPIN=...") is shown as "****", as the
// library's own debug line shows it.
std::string mask_commands(const std::string &text) {
  // The mask can be longer than the PIN it hides, so the buffer leaves room to grow; the extra 16
  // bytes also keep it from being empty for an empty text.
  std::vector<char> out(text.size() * 2 + 16);
  lib3g::tooling::mask_pin(text, out.data(), out.size());
  return out.data();
}

std::string hex_of(const std::string &s) {
  std::string out;
  char b[3];
  // Unsigned, because a negative char would be widened to an int with leading ff digits and "%02x"
  // would no longer give two.
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// A tool line can carry the PIN itself or, for the diagnostic channel, its
// digits in hex ("modem ... -M d2010031323334ffffffff7d5dfb7e").
std::string mask_secrets(std::string text,
                         const std::vector<std::string> &pins) {
  text = mask_commands(text);
  for (const std::string &pin : pins) {
    if (pin.empty()) continue;
    for (const std::string &form : {hex_of(pin), pin}) {
      // The whole 8-byte block goes, so that its padding tells nothing
      // of the PIN's length either.
      const size_t span = form == pin ? pin.size() : 16;
      for (size_t at = text.find(form); at != std::string::npos;
           at = text.find(form, at + 4))
        text.replace(at, std::min(span, text.size() - at), "****");
    }
  }
  return text;
}

// A reply shown on one line: its lines joined by " | ", empty lines
// dropped, other control characters escaped.
std::string compact(const std::string &bytes) {
  std::string out, line;
  // Ends one line of the reply. An empty line adds nothing, so "\r\n+CSQ: 15,99\r\n\r\nOK\r\n"
  // becomes "+CSQ: 15,99 | OK".
  auto flush = [&] {
    if (line.empty()) return;
    out += (out.empty() ? "" : " | ") + line;
    line.clear();
  };
  for (unsigned char c : bytes) {
    if (c == '\r' || c == '\n') {
      flush();
    } else if (c < 0x20 || c == 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      line += b;
    } else {
      line += static_cast<char>(c);
    }
  }
  flush();
  // A reply of nothing but line ends, or of no bytes, gets a visible word instead of an empty
  // column.
  return out.empty() ? "(blank)" : out;
}

// One stored key in two forms: shown is for printing and is masked for secret keys, while number
// and text keep the real value, because check() compares them and run() takes the PINs to mask
// from text.
struct StoreEntry {
  uint32_t key;
  std::string name;
  std::string shown;
  bool is_int;
  int32_t number;
  std::string text;
};

std::vector<StoreEntry> read_store(const std::string &dir) {
  std::vector<StoreEntry> out;
  ::setenv("VARSTORE_DIR", dir.c_str(), 1);
  const int h = open_varstore(0, 0);
  if (h < 0) return out;
  std::error_code ec;
  std::vector<uint32_t> keys;
  for (const auto &e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    char *end = nullptr;
    const unsigned long v = std::strtoul(n.c_str(), &end, 16);
    if (n.size() == 8 && *end == '\0') keys.push_back(static_cast<uint32_t>(v));
  }
  std::sort(keys.begin(), keys.end());
  for (uint32_t k : keys) {
    static char value[65536];
    const int n = read_varstore(h, k, value, sizeof value, 1);
    if (n <= 0) continue;
    StoreEntry e{k, "", "", false, 0, ""};
    const lib3g::tooling::KeyInfo *info = lib3g::tooling::find_key(k);
    char id[16];
    std::snprintf(id, sizeof id, "0x%08x", k);
    e.name = info ? info->name : id;
    e.is_int = info ? info->type == lib3g::tooling::KeyType::kInt
                    : n == 4 && value[3] != '\0';
    if (e.is_int && n >= 4) {
      std::memcpy(&e.number, value, 4);
      e.shown = "int " + std::to_string(e.number);
      if (k == KEY_MODEM_VID || k == KEY_MODEM_PID) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " (0x%04x)",
                      static_cast<unsigned>(e.number));
        e.shown += hex;
      }
    } else {
      e.text.assign(value, strnlen(value, static_cast<size_t>(n)));
      e.shown = "str \"" + compact(e.text) + "\"";
      if (e.text.empty()) e.shown = "str \"\"";
    }
    if (lib3g::tooling::is_secret_key(k))
      e.shown = e.is_int ? "int ****" : "str \"****\"";
    out.push_back(e);
  }
  close_varstore(h);
  return out;
}

void print_transcript(FILE *out, const sim3g::ModemProfile &modem_profile,
                      const sim3g::Session &session,
                      const std::vector<StoreEntry> &store,
                      const std::vector<std::string> &pins) {
  if (!out) return;
  std::fprintf(out,
               "\n== transcript: AT exchanges and firmware tools\n"
               "   (> the command, < the modem's answer, # what the modem did, "
               "$ a firmware tool run,\n"
               "    %% a program's syslog line; \"(default rule)\": no rule of "
               "the profile "
               "matched the command)\n");
  for (const sim3g::Event &e : session.events()) {
    // Masked before the reply is put on one line: the mask runs to the end
    // of the line that holds the PIN.
    std::string text = e.kind == '$' || e.kind == '%'
                           ? mask_secrets(e.text, pins)
                           : mask_commands(e.text);
    if (e.kind == '<' || e.kind == '%') text = compact(text);
    // An answer no rule of the profile was written for.
    if (e.kind == '<' && e.by_default) text += "   (default rule)";
    if (e.kind == '>' && !text.empty() && text.back() == '\x1a') {
      text.pop_back();
      text += "^Z";
    }
    const char *mark = e.kind == '>'   ? ">"
                       : e.kind == '<' ? "<"
                       : e.kind == '$' ? "$"
                       : e.kind == '%' ? "%"
                                       : "#";
    std::fprintf(out, "%8.3f  %-13s %s %s\n", e.at, e.where.c_str(), mark,
                 text.c_str());
  }
  std::fprintf(out, "\n== store (%s)\n", modem_profile.name.c_str());
  for (const StoreEntry &e : store)
    std::fprintf(out, "  %-22s %s\n", e.name.c_str(), e.shown.c_str());
}

// ---- the outcome ----

// A pattern matches a command or a tool line as it was sent and as the
// transcript shows it: "AT+CPIN=****" is met by any PIN sent, and
// "expect no at * AT+CPIN=****" by none.
bool check(const sim3g::Expect &e, int exit_code,
           const sim3g::ModemProfile &modem_profile,
           const sim3g::Session &session, const std::vector<StoreEntry> &store,
           const sim3g::Sandbox &sandbox,
           const std::vector<std::string> &pins) {
  using K = sim3g::Expect::Kind;
  const StoreEntry *entry = nullptr;
  for (const StoreEntry &s : store)
    if (s.key == e.key) entry = &s;
  switch (e.kind) {
    case K::kExit:
      return std::to_string(exit_code) == e.value;
    case K::kKeyUnset:
      return entry == nullptr;
    case K::kKey:
      if (!entry) return false;
      return entry->is_int ? std::to_string(entry->number) == e.value
                           : entry->text == e.value;
    case K::kTool:
    case K::kNoTool: {
      bool seen = false;
      for (const std::string &t : session.tool_lines())
        seen = seen || sim3g::pattern_matches(e.value, t, false) ||
               sim3g::pattern_matches(e.value, mask_secrets(t, pins), false);
      return seen == (e.kind == K::kTool);
    }
    case K::kAt:
    case K::kNoAt: {
      std::string device;
      if (e.subject != "*") {
        const sim3g::Port *p = modem_profile.port_for(e.subject);
        if (!p) return false;
        device = p->device();
      }
      int seen = 0;
      for (const sim3g::Event &ev : session.events())
        if (ev.kind == '>' && (device.empty() || ev.where == device) &&
            (sim3g::pattern_matches(e.value, ev.text, true) ||
             sim3g::pattern_matches(e.value, mask_commands(ev.text), true)))
          ++seen;
      if (e.times >= 0) return seen == e.times;
      return (seen > 0) == (e.kind == K::kAt);
    }
    case K::kFile:
    case K::kNoFile: {
      struct stat st;
      const bool exists = ::lstat(sandbox.at(e.subject).c_str(), &st) == 0;
      return exists == (e.kind == K::kFile);
    }
  }
  return false;
}

// ---- the commands a modem is sent ----

// Each AT command once, in the order it first came, with how often it came
// and what answered it: a rule's line, the default rule, or nothing.
void print_commands(const sim3g::ModemProfile &modem_profile,
                    const sim3g::Session &session,
                    const std::vector<std::string> &pins) {
  struct Seen {
    std::string where, command, answered;
    int times;
  };
  std::vector<Seen> seen;
  for (const sim3g::Event &e : session.events()) {
    if (e.kind != '>') continue;
    std::string command = mask_secrets(e.text, pins);
    if (!command.empty() && command.back() == '\x1a')
      command = command.substr(0, command.size() - 1) + "^Z";
    const sim3g::Port *port = modem_profile.port_for(e.where);
    std::string answered =
        e.by_default
            ? (e.line > 0 ? "default (line " + std::to_string(e.line) + ")"
                          : "default (ERROR)")
        : e.line > 0                    ? "line " + std::to_string(e.line)
        : port && !port->replay.empty() ? "recording"
        : port && port->silent          ? "silent port"
                                        : "no answer";
    auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen &s) {
      return s.where == e.where && s.command == command &&
             s.answered == answered;
    });
    if (it != seen.end()) {
      ++it->times;
    } else {
      seen.push_back({e.where, command, answered, 1});
    }
  }
  std::printf("\n== AT commands sent (%zu different)\n", seen.size());
  std::printf("   %-13s %5s  %-20s %s\n", "port", "times", "answered by",
              "command");
  for (const Seen &s : seen)
    std::printf("   %-13s %5d  %-20s %s\n", s.where.c_str(), s.times,
                s.answered.c_str(), s.command.c_str());
}

// ---- the verbs ----

struct Options {
  std::string name;
  bool keep = false;
  bool check = false;
  bool quiet = false;
  int timeout = kDefaultTimeout;
  std::vector<std::string> command;
};

bool parse_seconds(const std::string &text, int &out) {
  // Nine digits at most keep the number at 999999999 or below, which fits a 32-bit int, so atoi
  // cannot overflow. On refusal out keeps its old value.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = std::atoi(text.c_str());
  return true;
}

// Gives -1 when the options are fine, else the exit status.
int parse_options(const std::string &verb, int argc, char **argv, Options &o) {
  const bool runs = verb == "run";
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      o.command.assign(argv + i + 1, argv + argc);
      if (o.command.empty()) return usage_error("-- takes the command to run");
      break;
    }
    if (a == "--help" || a == "-h") return help();
    if (runs && a == "--keep") {
      o.keep = true;
    } else if (runs && a == "--check") {
      o.check = true;
    } else if (a == "--quiet" || a == "-q") {
      o.quiet = true;
    } else if (a == "--timeout" || a.rfind("--timeout=", 0) == 0) {
      std::string value;
      if (a == "--timeout") {
        if (i + 1 == argc)
          return usage_error("--timeout takes a number of seconds");
        value = argv[++i];
      } else {
        value = a.substr(10);
      }
      if (!parse_seconds(value, o.timeout))
        return usage_error(
            "--timeout takes a whole number of seconds (0: no limit), not '" +
            value + "'");
    } else if (!a.empty() && a[0] == '-') {
      return usage_error("unknown option '" + a + "' for " + verb);
    } else if (o.name.empty()) {
      o.name = a;
    } else {
      return usage_error("unexpected argument '" + a +
                         "' (one profile; the command to run goes after --)");
    }
  }
  if (o.name.empty())
    return usage_error(verb + " takes a profile (see 3gsim list)");
  return -1;
}

std::optional<sim3g::ModemProfile> load(const std::string &name) {
  const std::string path = find_modem_profile(name);
  if (path.empty()) {
    std::fprintf(stderr,
                 "3gsim: no profile '%s': not a file here, and not in %s (see "
                 "3gsim list)\n",
                 name.c_str(), profile_dirs_shown().c_str());
    return std::nullopt;
  }
  std::string error;
  auto modem_profile = sim3g::load_modem_profile(path, error);
  if (!modem_profile) std::fprintf(stderr, "3gsim: %s\n", error.c_str());
  return modem_profile;
}

int check_profiles(int argc, char **argv) {
  int checked = 0, failed = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return help();
    if (!a.empty() && a[0] == '-')
      return usage_error("unknown option '" + a + "' for check");
  }
  for (int i = 2; i < argc; ++i, ++checked) {
    const auto p = load(argv[i]);
    if (!p) {
      ++failed;
      continue;
    }
    std::printf("%s: ok, %zu ports, %zu rules, %zu expect lines\n", argv[i],
                p->ports.size(), p->rules.size(), p->expects.size());
  }
  if (checked == 0) return usage_error("check takes one or more profiles");
  return failed ? kUsage : 0;
}

// How the command ended, for the last line of a run.
std::string ending(const std::string &shown, int code,
                   const sim3g::Session &session, int timeout) {
  if (session.timed_out())
    return shown + " ran past the timeout of " + std::to_string(timeout) +
           " s and was ended (status " + std::to_string(code) + ")";
  if (session.killed_by())
    return shown + " was killed by signal " +
           std::to_string(session.killed_by()) + " (" +
           strsignal(session.killed_by()) + ")";
  if (code < 0) return shown + " did not run";
  return shown + " exited with " + std::to_string(code);
}

int run(const std::string &verb, int argc, char **argv) {
  Options o;
  if (const int done = parse_options(verb, argc, argv, o); done >= 0)
    return done;
  auto modem_profile = load(o.name);
  if (!modem_profile) return kUsage;
  std::vector<std::string> command =
      o.command.empty() ? modem_profile->command : o.command;
  // A profile's own command may name files beside the profile ("./NAME").
  if (o.command.empty())
    for (std::string &word : command)
      if (word.rfind("./", 0) == 0) word = modem_profile->dir + word.substr(1);
  std::string error;

  sim3g::install_stop_handlers();
  sim3g::Sandbox sandbox(error);
  if (!sandbox.ok()) {
    // A fault of the user's environment (TMPDIR), not of the router.
    std::fprintf(stderr, "3gsim: %s\n", error.c_str());
    return kUsage;
  }
  if (o.keep) sandbox.keep();
  sandbox.set_firmware_dirs(firmware_dirs());
  sim3g::Session session(*modem_profile, sandbox);
  if (verb == "commands") session.send_output_to_stderr();
  session.capture_syslog(syslog_shim());
  if (!session.open_ports(error) ||
      !sandbox.build(*modem_profile, session.ptys(), error)) {
    std::fprintf(stderr, "3gsim: %s\n", error.c_str());
    return kSimFailed;
  }

  FILE *const report = o.quiet ? nullptr : stderr;
  std::vector<std::string> pins;
  for (const sim3g::StoreValue &v : modem_profile->store)
    if (lib3g::tooling::is_pin_key(v.key)) pins.push_back(v.text);

  say(report, "== 3gsim %s: %s\n", modem_profile->name.c_str(),
      modem_profile->about.c_str());
  say(report, "   root %s\n", sandbox.root().c_str());
  for (const sim3g::Port &p : modem_profile->ports) {
    std::string what =
        p.replay.empty() ? "scripted modem"
                         : "replays " + fs::path(p.replay).filename().string();
    if (p.silent) what = "silent port";
    if (p.speed) what += " at " + std::to_string(p.speed) + " baud only";
    for (size_t i = 0; i < p.links.size(); ++i)
      what += (i ? ", " : ", reached as ") + p.links[i];
    say(report, "   %-13s %s\n", p.device().c_str(), what.c_str());
  }
  std::string shown;
  for (const std::string &c : command) shown += (shown.empty() ? "" : " ") + c;
  say(report, "== %s\n", shown.c_str());

  // The tool stand-ins come first, then 3gctl and varstore: installed, from
  // beside 3gsim; in the build tree, from the build.
  std::string search = sandbox.bin_dir() + ":" + self_dir();
#ifdef SIM3G_TOOL_DIRS
  if (in_build_tree()) search += std::string(":") + SIM3G_TOOL_DIRS;
#endif
  if (const char *p = std::getenv("PATH"); p && *p)
    search += std::string(":") + p;
  const int code = session.run(command, search, o.timeout, error);
  if (code < 0 && !error.empty())
    std::fprintf(stderr, "3gsim: %s\n", error.c_str());

  const auto store = read_store(sandbox.store_dir());
  for (const StoreEntry &e : store)
    if (lib3g::tooling::is_pin_key(e.key)) pins.push_back(e.text);
  if (verb == "commands") {
    print_commands(*modem_profile, session, pins);
  } else {
    print_transcript(report, *modem_profile, session, store, pins);
  }
  say(report, "\n== %s\n", ending(shown, code, session, o.timeout).c_str());

  int result = code;
  if (o.check) {
    // A command that was cut short never reached the outcome, whatever the
    // expect lines say of the moment it was stopped.
    const bool ended_itself = code >= 0 && !session.timed_out() &&
                              !session.killed_by() && !sim3g::stop_requested();
    bool all = ended_itself;
    say(report, "== outcome\n");
    for (const sim3g::Expect &e : modem_profile->expects) {
      const bool ok =
          check(e, code, *modem_profile, session, store, sandbox, pins);
      all = all && ok;
      // Quiet, a run still says what it did not reach.
      say(ok ? report : stderr, "  %-6s %s\n", ok ? "ok" : "FAILED",
          mask_secrets(e.text, pins).c_str());
    }
    if (!ended_itself)
      std::fprintf(stderr, "== outcome NOT reached: %s did not end by itself\n",
                   shown.c_str());
    else if (!all)
      std::fprintf(stderr, "== outcome NOT reached\n");
    else
      say(report, "== outcome reached\n");
    result = all ? 0 : kExpectFailed;
  }
  if (o.keep)
    std::fprintf(stderr, "== sandbox kept: %s\n", sandbox.root().c_str());
  if (sim3g::stop_requested()) result = 130;
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2)
    return usage_error("a command is needed: list, run, commands or check");
  const std::string verb = argv[1];
  if (verb == "list") return list_modem_profiles(argc, argv);
  if (verb == "run" || verb == "commands") return run(verb, argc, argv);
  if (verb == "check") return check_profiles(argc, argv);
  if (verb == "--help" || verb == "-h" || verb == "help") return help();
  if (verb == "--version") return version();
  if (verb == "--keep" || verb == "--check" || verb.rfind("--timeout", 0) == 0)
    return usage_error("unknown option '" + verb +
                       "' before the command: it goes after " +
                       "the profile, as in 3gsim run PROFILE " +
                       (verb[2] == 't' ? "--timeout SECONDS" : verb));
  if (!verb.empty() && verb[0] == '-')
    return usage_error("unknown option '" + verb + "'");
  return usage_error("unknown command '" + verb + "'");
}
