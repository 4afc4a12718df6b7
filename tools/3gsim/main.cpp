// 3gsim: a simulated router for lib_3g. It builds a sandbox root with the
// modem's ports as pseudo-terminals, a fresh configuration store and
// stand-ins for the firmware tools, runs a command (3gctl open) against a
// scripted modem, and prints what the modem and the firmware saw.
//
//   3gsim list
//   3gsim run PROFILE [--keep] [--check] [--timeout S] [-- COMMAND...]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

constexpr int kUsage = 2;
constexpr int kExpectFailed = 1;
constexpr int kSimFailed = 125;

std::string self_dir() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return ".";
  buffer[n] = '\0';
  return fs::path(buffer).parent_path().string();
}

// Where the modem profiles are: $LIB3G_3GSIM_PROFILES first; installed,
// PREFIX/share/lib_3g/profiles beside PREFIX/bin/3gsim; in the build tree,
// the source's tools/3gsim/profiles, known at compile time.
std::vector<std::string> modem_profile_dirs() {
  std::vector<std::string> dirs;
  if (const char *env = std::getenv("LIB3G_3GSIM_PROFILES"); env && *env) dirs.push_back(env);
  dirs.push_back(self_dir() + "/../share/lib_3g/profiles");
#ifdef SIM3G_MODEM_PROFILE_DIR
  dirs.push_back(SIM3G_MODEM_PROFILE_DIR);
#endif
  return dirs;
}

std::string find_modem_profile(const std::string &name) {
  if (name.find('/') != std::string::npos) return name;
  for (const std::string &d : modem_profile_dirs()) {
    const std::string p = d + "/" + name + ".profile";
    if (fs::exists(p)) return p;
  }
  return "";
}

int list_modem_profiles() {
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
    if (!found.empty()) break;
  }
  std::sort(found.begin(), found.end());
  for (const auto &[name, about] : found) std::printf("%-18s %s\n", name.c_str(), about.c_str());
  if (found.empty()) {
    std::fprintf(stderr, "3gsim: no profiles found\n");
    return kSimFailed;
  }
  return 0;
}

// ---- the transcript ----

// The PIN after a PIN command ("AT+CPIN=...") is shown as "****", as the
// library's own debug line shows it.
std::string mask_commands(const std::string &text) {
  std::vector<char> out(text.size() * 2 + 16);
  lib3g::tooling::mask_pin(text, out.data(), out.size());
  return out.data();
}

std::string hex_of(const std::string &s) {
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out;
}

// A tool line can carry the PIN itself or, for the diagnostic channel, its
// digits in hex ("modem ... -M d2010031323334ffffffff7d5dfb7e").
std::string mask_secrets(std::string text, const std::vector<std::string> &pins) {
  text = mask_commands(text);
  for (const std::string &pin : pins) {
    if (pin.empty()) continue;
    for (const std::string &form : {hex_of(pin), pin}) {
      // The whole 8-byte block goes, so that its padding tells nothing
      // of the PIN's length either.
      const size_t span = form == pin ? pin.size() : 16;
      for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 4))
        text.replace(at, std::min(span, text.size() - at), "****");
    }
  }
  return text;
}

// A reply shown on one line: its lines joined by " | ", empty lines
// dropped, other control characters escaped.
std::string compact(const std::string &bytes) {
  std::string out, line;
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
  return out.empty() ? "(blank)" : out;
}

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
    e.is_int = info ? info->type == lib3g::tooling::KeyType::kInt : n == 4 && value[3] != '\0';
    if (e.is_int && n >= 4) {
      std::memcpy(&e.number, value, 4);
      e.shown = "int " + std::to_string(e.number);
      if (k == KEY_MODEM_VID || k == KEY_MODEM_PID) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " (0x%04x)", static_cast<unsigned>(e.number));
        e.shown += hex;
      }
    } else {
      e.text.assign(value, strnlen(value, static_cast<size_t>(n)));
      e.shown = "str \"" + compact(e.text) + "\"";
      if (e.text.empty()) e.shown = "str \"\"";
    }
    if (lib3g::tooling::is_secret_key(k)) e.shown = e.is_int ? "int ****" : "str \"****\"";
    out.push_back(e);
  }
  close_varstore(h);
  return out;
}

void print_transcript(const sim3g::ModemProfile &modem_profile, const sim3g::Session &session,
                      const std::vector<StoreEntry> &store,
                      const std::vector<std::string> &pins) {
  std::printf("\n== transcript: AT exchanges and firmware tools\n"
              "   (> the command, < the modem's answer, # what the modem did, "
              "$ a firmware tool run)\n");
  for (const sim3g::Event &e : session.events()) {
    // Masked before the reply is put on one line: the mask runs to the end
    // of the line that holds the PIN.
    std::string text = e.kind == '$' ? mask_secrets(e.text, pins) : mask_commands(e.text);
    if (e.kind == '<') text = compact(text);
    if (e.kind == '>' && !text.empty() && text.back() == '\x1a') {
      text.pop_back();
      text += "^Z";
    }
    const char *mark = e.kind == '>' ? ">" : e.kind == '<' ? "<" : e.kind == '$' ? "$"
                                                                                 : "#";
    std::printf("%8.3f  %-13s %s %s\n", e.at, e.where.c_str(), mark, text.c_str());
  }
  std::printf("\n== store (%s)\n", modem_profile.name.c_str());
  for (const StoreEntry &e : store) std::printf("  %-22s %s\n", e.name.c_str(), e.shown.c_str());
}

// ---- the outcome ----

bool check(const sim3g::Expect &e, int exit_code, const sim3g::ModemProfile &modem_profile,
           const sim3g::Session &session, const std::vector<StoreEntry> &store,
           const sim3g::Sandbox &sandbox) {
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
                           : entry->text == sim3g::unescape(e.value);
    case K::kTool:
    case K::kNoTool: {
      bool seen = false;
      for (const std::string &t : session.tool_lines())
        seen = seen || sim3g::pattern_matches(e.value, t, false);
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
      bool seen = false;
      for (const sim3g::Event &ev : session.events())
        seen = seen || (ev.kind == '>' && (device.empty() || ev.where == device) &&
                        sim3g::pattern_matches(e.value, ev.text, true));
      return seen == (e.kind == K::kAt);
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

int usage() {
  std::fprintf(stderr,
               "usage: 3gsim list\n"
               "       3gsim run PROFILE [--keep] [--check] [--timeout SECONDS] "
               "[-- COMMAND...]\n"
               "Runs COMMAND (default: the profile's, normally 3gctl open) on a "
               "simulated router\nwith the profile's modem, then prints the "
               "transcript. --keep leaves the sandbox;\n--check exits 1 unless "
               "the profile's stated outcome was reached.\n");
  return kUsage;
}

int run(int argc, char **argv) {
  std::string name;
  bool keep = false, want_check = false;
  int timeout = 600;
  std::vector<std::string> command;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      command.assign(argv + i + 1, argv + argc);
      break;
    }
    if (a == "--keep") {
      keep = true;
    } else if (a == "--check") {
      want_check = true;
    } else if (a == "--timeout" && i + 1 < argc) {
      timeout = std::atoi(argv[++i]);
    } else if (a == "--help" || a == "-h") {
      usage();
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      return usage();
    } else if (name.empty()) {
      name = a;
    } else {
      return usage();
    }
  }
  if (name.empty()) return usage();
  const std::string path = find_modem_profile(name);
  if (path.empty()) {
    std::fprintf(stderr, "3gsim: no profile '%s' (see 3gsim list)\n", name.c_str());
    return kUsage;
  }
  std::string error;
  auto modem_profile = sim3g::load_modem_profile(path, error);
  if (!modem_profile) {
    std::fprintf(stderr, "3gsim: %s\n", error.c_str());
    return kUsage;
  }
  if (command.empty()) command = modem_profile->command;

  sim3g::install_stop_handlers();
  sim3g::Sandbox sandbox(error);
  if (!sandbox.ok()) {
    std::fprintf(stderr, "3gsim: %s\n", error.c_str());
    return kSimFailed;
  }
  if (keep) sandbox.keep();
  sim3g::Session session(*modem_profile, sandbox);
  if (!session.open_ports(error) || !sandbox.build(*modem_profile, session.ptys(), error)) {
    std::fprintf(stderr, "3gsim: %s\n", error.c_str());
    return kSimFailed;
  }

  std::vector<std::string> pins;
  for (const sim3g::StoreValue &v : modem_profile->store)
    if (lib3g::tooling::is_pin_key(v.key)) pins.push_back(v.text);

  std::printf("== 3gsim %s: %s\n", modem_profile->name.c_str(), modem_profile->about.c_str());
  std::printf("   root %s\n", sandbox.root().c_str());
  for (const sim3g::Port &p : modem_profile->ports) {
    std::string what = p.replay.empty() ? "scripted modem"
                                        : "replays " + fs::path(p.replay).filename().string();
    if (p.silent) what = "silent port";
    if (p.speed) what += " at " + std::to_string(p.speed) + " baud only";
    for (size_t i = 0; i < p.links.size(); ++i)
      what += (i ? ", " : ", reached as ") + p.links[i];
    std::printf("   %-13s %s\n", p.device().c_str(), what.c_str());
  }
  std::string shown;
  for (const std::string &c : command) shown += (shown.empty() ? "" : " ") + c;
  std::printf("== %s\n", shown.c_str());

  // The tool stand-ins come first, then 3gctl from next to 3gsim (installed)
  // or from the build tree.
  std::string search = sandbox.bin_dir() + ":" + self_dir();
#ifdef SIM3G_CTL_DIR
  search += std::string(":") + SIM3G_CTL_DIR;
#endif
  if (const char *p = std::getenv("PATH"); p && *p) search += std::string(":") + p;
  const int code = session.run(command, search, timeout, error);
  if (code < 0 && !error.empty()) std::fprintf(stderr, "3gsim: %s\n", error.c_str());

  const auto store = read_store(sandbox.store_dir());
  for (const StoreEntry &e : store)
    if (lib3g::tooling::is_pin_key(e.key)) pins.push_back(e.text);
  print_transcript(*modem_profile, session, store, pins);
  std::printf("\n== %s exited with %d\n", shown.c_str(), code);

  int result = code;
  if (want_check) {
    bool all = true;
    std::printf("== outcome\n");
    for (const sim3g::Expect &e : modem_profile->expects) {
      const bool ok = check(e, code, *modem_profile, session, store, sandbox);
      all = all && ok;
      std::printf("  %-6s %s\n", ok ? "ok" : "FAILED", mask_secrets(e.text, pins).c_str());
    }
    std::printf("== %s\n", all ? "outcome reached" : "outcome NOT reached");
    result = all ? 0 : kExpectFailed;
  }
  if (keep) std::printf("== sandbox kept: %s\n", sandbox.root().c_str());
  if (sim3g::stop_requested()) result = 130;
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  const std::string verb = argv[1];
  if (verb == "list") return list_modem_profiles();
  if (verb == "run") return run(argc, argv);
  if (verb == "--help" || verb == "-h" || verb == "help") {
    usage();
    return 0;
  }
  return usage();
}
