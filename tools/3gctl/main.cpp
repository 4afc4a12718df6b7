// 3gctl: drives lib_3g from the command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/transport.h"
#include "lib_3g.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

std::vector<const Verb *> &registry() {
  static std::vector<const Verb *> all;
  return all;
}

std::string json_escape(const std::string &s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Progress of the long runs, on a terminal only: the production bindings,
// with every AT command, pause and firmware tool shown on standard error as
// it starts (the PIN of a PIN command masked).
const lib3g::Platform &system_bindings() { return lib3g::system_platform(); }

int progress_at(const char *port, const char *command, char *reply, int s,
                int us) {
  char line[128];
  std::string_view text = command ? command : "";
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  lib3g::mask_pin(text, line, sizeof line);
  std::fprintf(stderr, "  %s %s\n", port ? port : "?", line);
  return system_bindings().at(port, command, reply, s, us);
}

void progress_sleep(unsigned seconds) {
  std::fprintf(stderr, "  waiting %u s\n", seconds);
  system_bindings().sleep_seconds(seconds);
}

// What the firmware's commands print ("ls /var/dev/modem2" names the link)
// goes to standard error, so that standard output holds only the verb's
// figures, as a script reading --json needs.
int shell_to_stderr(const char *command) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  if (saved >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  const int status = system_bindings().shell(command);
  if (saved >= 0) {
    dup2(saved, STDOUT_FILENO);
    close(saved);
  }
  return status;
}

int progress_shell(const char *command) {
  std::fprintf(stderr, "  running %s\n", command ? command : "");
  return shell_to_stderr(command);
}

const lib3g::Platform kProgress = {
    [] { return system_bindings().root(); },
    progress_shell,
    progress_sleep,
    [](unsigned us) { system_bindings().sleep_microseconds(us); },
    [](int priority, const char *line) { system_bindings().log(priority, line); },
    progress_at,
    [](const char *port, const char *command, char *reply, int s, int us,
       const char *message) {
      return system_bindings().at_msg(port, command, reply, s, us, message);
    }};

const lib3g::Platform kQuiet = {
    [] { return system_bindings().root(); },
    shell_to_stderr,
    [](unsigned s) { system_bindings().sleep_seconds(s); },
    [](unsigned us) { system_bindings().sleep_microseconds(us); },
    [](int priority, const char *line) { system_bindings().log(priority, line); },
    [](const char *port, const char *command, char *reply, int s, int us) {
      return system_bindings().at(port, command, reply, s, us);
    },
    [](const char *port, const char *command, char *reply, int s, int us,
       const char *message) {
      return system_bindings().at_msg(port, command, reply, s, us, message);
    }};

// The verbs that can take minutes.
constexpr const char *kLongRuns[] = {"open", "ready"};

bool is_long_run(const std::string &verb) {
  for (const char *v : kLongRuns)
    if (verb == v) return true;
  return false;
}

void print_help() {
  std::printf("usage: 3gctl [--json] VERB [ARGS...]\n\nverbs:\n");
  for (const Verb *v : registry())
    std::printf("  %-28s %s\n", v->usage, v->help);
}

}  // namespace

Verb::Verb(const char *n, const char *u, const char *h, VerbFn f)
    : name(n), usage(u), help(h), fn(f) {
  registry().push_back(this);
}

const std::vector<const Verb *> &verbs() { return registry(); }

Report::~Report() {
  if (!json_) {
    for (auto &f : fields_) std::printf("%s %s\n", f.first.c_str(),
                                        f.second.c_str());
    return;
  }
  std::printf("{");
  for (size_t i = 0; i < fields_.size(); ++i)
    std::printf("%s\"%s\": %s", i ? ", " : "",
                json_escape(fields_[i].first).c_str(),
                fields_[i].second.c_str());
  std::printf("}\n");
}

void Report::add(const std::string &name, long long value) {
  fields_.emplace_back(name, std::to_string(value));
}

void Report::add_missing(const std::string &name) {
  fields_.emplace_back(name, json_ ? "null" : "-");
}

void Report::add(const std::string &name, const std::string &value) {
  fields_.emplace_back(name, json_ ? "\"" + json_escape(value) + "\"" : value);
}

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

int store_unavailable(const char *verb) {
  std::fprintf(stderr, "3gctl %s: cannot open the configuration store\n",
               verb);
  return kNoStore;
}

bool takes_no_arguments(const std::vector<std::string> &args,
                        const char *usage) {
  if (args.empty()) return true;
  std::fprintf(stderr, "usage: 3gctl %s\n", usage);
  return false;
}

bool add_key_value(Report &report, const Options &options, int handle,
                   const lib3g::KeyInfo &key, bool with_type) {
  std::vector<char> value(LIB3G_REPLY_SIZE, '\0');
  const int n = read_varstore(handle, key.id, value.data(),
                              static_cast<int>(value.size()) - 1, 1);
  if (n <= 0) return false;
  const bool text = key.type == lib3g::KeyType::kString;
  const std::string type = !with_type || options.json ? "" : text ? "str " : "int ";
  if (key.id == KEY_PIN_CODE || key.id == KEY_DEFAULT_PIN) {
    report.add(key.name, type + "****");
  } else if (text) {
    report.add(key.name, type + without_line_end(value.data()));
  } else if (!type.empty()) {
    int number = 0;
    std::memcpy(&number, value.data(), n < 4 ? static_cast<size_t>(n) : 4);
    report.add(key.name, type + std::to_string(number));
  } else {
    int number = 0;
    std::memcpy(&number, value.data(), n < 4 ? static_cast<size_t>(n) : 4);
    report.add(key.name, number);
  }
  return true;
}

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

}  // namespace ctl

int main(int argc, char **argv) {
  ctl::Options options;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      options.json = true;
    } else if (std::strcmp(argv[i], "--help") == 0 ||
               std::strcmp(argv[i], "-h") == 0) {
      ctl::print_help();
      return ctl::kOk;
    } else {
      std::fprintf(stderr, "3gctl: unknown option %s\n", argv[i]);
      return ctl::kUsage;
    }
  }
  if (i >= argc) {
    ctl::print_help();
    return ctl::kUsage;
  }
  const std::string name = argv[i++];
  std::vector<std::string> args(argv + i, argv + argc);
  for (const ctl::Verb *v : ctl::verbs()) {
    if (name != v->name) continue;
    for (const std::string &a : args) {
      if (a == "--help" || a == "-h") {
        std::printf("usage: 3gctl %s\n  %s\n", v->usage, v->help);
        return ctl::kOk;
      }
      if (a == "--json") options.json = true;
    }
    std::vector<std::string> rest;
    for (const std::string &a : args)
      if (a != "--json") rest.push_back(a);
    const bool progress = ctl::is_long_run(name) && ctl::stdout_is_terminal();
    if (progress)
      std::fprintf(stderr, "3gctl %s: working with the modem (this can take minutes)...\n",
                   name.c_str());
    lib3g::ScopedPlatform bindings(progress ? &ctl::kProgress : &ctl::kQuiet);
    return v->fn(rest, options);
  }
  std::fprintf(stderr, "3gctl: unknown verb '%s' (see 3gctl --help)\n",
               name.c_str());
  return ctl::kUsage;
}
