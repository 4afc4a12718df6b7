// 3gctl: drives lib_3g from the command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    return v->fn(rest, options);
  }
  std::fprintf(stderr, "3gctl: unknown verb '%s' (see 3gctl --help)\n",
               name.c_str());
  return ctl::kUsage;
}
