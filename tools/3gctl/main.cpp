// 3gctl: drives lib_3g from the command line.
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "lib_3g_tooling.h"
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

// The verbs that can take minutes.
constexpr const char *kLongRuns[] = {"open", "ready"};

bool is_long_run(const std::string &verb) {
  for (const char *v : kLongRuns)
    if (verb == v) return true;
  return false;
}

std::FILE *g_figures = stdout;

// From here on what is printed to standard output, by the library's shell
// commands among others, goes to standard error; the verb's figures go to
// the real standard output through figures().
void keep_stdout_for_figures() {
  std::fflush(stdout);
  const int fd = dup(STDOUT_FILENO);
  if (fd < 0) return;
  std::FILE *stream = fdopen(fd, "w");
  if (stream == nullptr) {
    close(fd);
    return;
  }
  dup2(STDERR_FILENO, STDOUT_FILENO);
  g_figures = stream;
}

// Progress of the long runs, on a terminal only: the library's log lines
// (every retry and wait of the readiness check, every step of the open) are
// shown on standard error as they are written to the system log.
void show_log_on_stderr() { openlog(nullptr, LOG_PERROR, LOG_USER); }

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

Verb::Verb(const char *n, const char *h, StoreVerbFn f)
    : name(n), usage(n), help(h), store_fn(f) {
  registry().push_back(this);
}

const std::vector<const Verb *> &verbs() { return registry(); }

std::FILE *figures() { return g_figures; }

Report::~Report() {
  std::FILE *out = figures();
  if (!json_) {
    for (auto &f : fields_) std::fprintf(out, "%s %s\n", f.first.c_str(),
                                         f.second.c_str());
    return;
  }
  std::fprintf(out, "{");
  for (size_t i = 0; i < fields_.size(); ++i)
    std::fprintf(out, "%s\"%s\": %s", i ? ", " : "",
                 json_escape(fields_[i].first).c_str(),
                 fields_[i].second.c_str());
  std::fprintf(out, "}\n");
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

int usage(const char *text) {
  std::fprintf(stderr, "usage: 3gctl %s\n", text);
  return kUsage;
}

int store_unavailable(const char *verb) {
  std::fprintf(stderr, "3gctl %s: cannot open the configuration store\n",
               verb);
  return kNoStore;
}

bool takes_no_arguments(const std::vector<std::string> &args,
                        const char *text) {
  if (args.empty()) return true;
  usage(text);
  return false;
}

std::string without_line_end(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

std::string usb_id_text(int vendor, int product) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04x:0x%04x",
                static_cast<unsigned>(vendor), static_cast<unsigned>(product));
  return text;
}

Store::Store() : handle_(open_varstore(0, 0)) {}
Store::~Store() {
  if (handle_ >= 0) close_varstore(handle_);
}

std::string read_key(int handle, uint32_t key) {
  std::vector<char> value(LIB3G_REPLY_SIZE, '\0');
  const int n = read_varstore(handle, key, value.data(),
                              static_cast<int>(value.size()) - 1, 1);
  return n > 0 ? std::string(value.data(), static_cast<size_t>(n))
               : std::string();
}

int read_int_key(int handle, uint32_t key, int fallback) {
  int value = fallback;
  read_varstore(handle, key, &value, sizeof value, 1);
  return value;
}

std::string read_text_key(int handle, uint32_t key) {
  return read_key(handle, key).c_str();
}

void add_key(Report &report, const Options &options,
             const lib3g::tooling::KeyInfo &key, const std::string &raw,
             bool with_type) {
  const bool text = key.type == lib3g::tooling::KeyType::kString;
  const std::string type = !with_type || options.json ? "" : text ? "str " : "int ";
  if (lib3g::tooling::is_secret_key(key.id)) {
    report.add(key.name, type + "****");
    return;
  }
  if (text) {
    report.add(key.name, type + without_line_end(raw.c_str()));
    return;
  }
  int number = 0;
  std::memcpy(&number, raw.data(),
              raw.size() < sizeof number ? raw.size() : sizeof number);
  if (type.empty()) {
    report.add(key.name, number);
    return;
  }
  report.add(key.name, type + std::to_string(number));
}

bool add_key_value(Report &report, const Options &options, int handle,
                   const lib3g::tooling::KeyInfo &key, bool with_type) {
  const std::string raw = read_key(handle, key.id);
  if (raw.empty()) return false;
  add_key(report, options, key, raw, with_type);
  return true;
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
    if (progress) ctl::show_log_on_stderr();
    ctl::keep_stdout_for_figures();
    if (v->fn != nullptr) return v->fn(rest, options);
    if (!ctl::takes_no_arguments(rest, v->usage)) return ctl::kUsage;
    ctl::Store store;
    if (!store.ok()) return ctl::store_unavailable(v->name);
    return v->store_fn(store.handle(), options);
  }
  std::fprintf(stderr, "3gctl: unknown verb '%s' (see 3gctl --help)\n",
               name.c_str());
  return ctl::kUsage;
}
