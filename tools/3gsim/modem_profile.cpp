#include "modem_profile.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lib_3g_tooling.h"

namespace sim3g {
namespace {

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Splits off the first blank-separated word of `rest`.
std::string next_word(std::string &rest) {
  rest = trim(rest);
  size_t end = 0;
  while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end])))
    ++end;
  std::string word = rest.substr(0, end);
  rest = trim(rest.substr(end));
  return word;
}

bool parse_int(const std::string &text, long &out, int base = 0) {
  if (text.empty()) return false;
  char *end = nullptr;
  out = std::strtol(text.c_str(), &end, base);
  return end != text.c_str() && *end == '\0';
}

bool parse_condition(const std::string &word, Condition &c) {
  size_t at = word.find("!=");
  if (at != std::string::npos) {
    c = {word.substr(0, at), false, word.substr(at + 2)};
    return !c.var.empty();
  }
  at = word.find('=');
  if (at == std::string::npos) return false;
  c = {word.substr(0, at), true, word.substr(at + 1)};
  return !c.var.empty();
}

bool parse_assign(const std::string &word, Assign &a) {
  const size_t at = word.find('=');
  if (at == std::string::npos || at == 0) return false;
  a = {word.substr(0, at), word.substr(at + 1)};
  return true;
}

const lib3g::tooling::KeyInfo *key_by_name(const std::string &name) {
  return lib3g::tooling::find_key(std::string_view(name));
}

class Parser {
 public:
  Parser(ModemProfile &p, std::string &error) : p_(p), error_(error) {}

  bool run(const std::string &text) {
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_;
      if (!heredoc_end_.empty()) {
        if (trim(raw) == heredoc_end_) {
          p_.files[heredoc_path_] = heredoc_;
          heredoc_end_.clear();
        } else {
          heredoc_ += raw + "\n";
        }
        continue;
      }
      const std::string l = trim(raw);
      if (l.empty() || l[0] == '#') continue;
      if (!directive(l)) return false;
    }
    if (!heredoc_end_.empty()) {
      line_ = heredoc_line_;
      return fail("file text not closed by " + heredoc_end_);
    }
    if (p_.ports.empty()) return fail("the profile has no port");
    return true;
  }

 private:
  bool fail(const std::string &message) {
    error_ = std::to_string(line_) + ": " + message;
    return false;
  }

  bool directive(const std::string &l) {
    std::string rest = l;
    const std::string word = next_word(rest);
    if (word == "about") { p_.about = rest; return true; }
    if (word == "usb") return usb(rest);
    if (word == "port") return port(rest);
    if (word == "file") return file(rest);
    if (word == "store") return store(rest);
    if (word == "state") return state(rest);
    if (word == "on") return on(rest);
    if (word == "default") return fallback(rest);
    if (word == "unsolicited") return unsolicited(rest);
    if (word == "tool") return tool(rest);
    if (word == "prints") return prints(rest);
    if (word == "modules") return modules(rest);
    if (word == "run") return run_command(rest);
    if (word == "expect") return expect(rest, l);
    return fail("unknown directive '" + word + "'");
  }

  bool usb(std::string rest) {
    long v, pr;
    if (!parse_int(next_word(rest), v, 16) || !parse_int(next_word(rest), pr, 16) ||
        !rest.empty() || v < 0 || v > 0xffff || pr < 0 || pr > 0xffff)
      return fail("usb takes a vendor and a product in hex");
    p_.vendor = static_cast<int>(v);
    p_.product = static_cast<int>(pr);
    p_.has_usb = true;
    return true;
  }

  bool port(std::string rest) {
    Port port;
    port.name = next_word(rest);
    if (port.name.empty() || port.name.find('/') != std::string::npos ||
        port.name[0] == '.')
      return fail("port takes a device name such as ttyUSB0");
    if (p_.port_named(port.name)) return fail("port " + port.name + " twice");
    while (!rest.empty()) {
      const std::string opt = next_word(rest);
      if (opt == "as") {
        const std::string link = next_word(rest);
        if (link.rfind("/dev/", 0) != 0 || link.find("..") != std::string::npos ||
            link.find('/', 5) != std::string::npos)
          return fail("'as' takes a path under /dev such as /dev/modem");
        if (link == port.device()) return fail(link + " is the port itself");
        port.links.push_back(link);
      } else if (opt == "speed") {
        long baud;
        if (!parse_int(next_word(rest), baud, 10) || baud <= 0)
          return fail("speed takes a baud rate");
        port.speed = static_cast<int>(baud);
      } else if (opt == "silent") {
        port.silent = true;
      } else if (opt == "replay") {
        port.replay = next_word(rest);
        if (port.replay.empty()) return fail("replay takes a script file");
        if (port.replay[0] != '/') port.replay = p_.dir + "/" + port.replay;
      } else {
        return fail("unknown port option '" + opt + "'");
      }
    }
    p_.ports.push_back(port);
    return true;
  }

  bool file(std::string rest) {
    const std::string path = next_word(rest);
    if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos)
      return fail("file takes an absolute path");
    if (rest.rfind("<<", 0) == 0) {
      heredoc_end_ = trim(rest.substr(2));
      if (heredoc_end_.empty()) return fail("file PATH <<END needs an end word");
      heredoc_path_ = path;
      heredoc_line_ = line_;
      heredoc_.clear();
      return true;
    }
    p_.files[path] = unescape(rest);
    return true;
  }

  bool store(std::string rest) {
    StoreValue v;
    v.name = next_word(rest);
    const lib3g::tooling::KeyInfo *info = key_by_name(v.name);
    long id;
    std::string type;
    if (info) {
      v.key = info->id;
      v.is_int = info->type == lib3g::tooling::KeyType::kInt;
    } else if (parse_int(v.name, id, 16)) {
      v.key = static_cast<uint32_t>(id);
      type = next_word(rest);
      if (type != "int" && type != "str") return fail("store 0xKEY takes int or str");
      v.is_int = type == "int";
    } else {
      return fail("unknown key '" + v.name + "'");
    }
    if (v.is_int) {
      long n;
      if (!parse_int(rest, n)) return fail("store " + v.name + " takes a number");
      v.number = static_cast<int32_t>(n);
    } else {
      v.text = unescape(rest);
    }
    p_.store.push_back(v);
    return true;
  }

  bool state(std::string rest) {
    while (!rest.empty()) {
      Assign a;
      if (!parse_assign(next_word(rest), a)) return fail("state takes var=value");
      p_.state[a.var] = a.value;
    }
    return true;
  }

  // Conditions, assignments and the delay of a rule, up to its reply.
  bool clauses(std::string &rest, std::vector<Condition> &when,
               std::vector<Assign> &set, int *delay) {
    std::string mode;
    while (!rest.empty()) {
      std::string probe = rest;
      const std::string word = next_word(probe);
      if (word == "when" || word == "set") {
        mode = word;
        rest = probe;
        continue;
      }
      if (word == "after" && delay) {
        long ms;
        if (!parse_int(next_word(probe), ms, 10) || ms < 0 || ms > 60000)
          return fail("after takes milliseconds (0 to 60000)");
        *delay = static_cast<int>(ms);
        rest = probe;
        continue;
      }
      if (word == "reply" || word == "raw" || word == "silent") return true;
      if (mode == "when") {
        Condition c;
        if (!parse_condition(word, c)) return fail("bad condition '" + word + "'");
        when.push_back(c);
      } else if (mode == "set") {
        Assign a;
        if (!parse_assign(word, a)) return fail("bad assignment '" + word + "'");
        set.push_back(a);
      } else {
        return fail("expected when, set, after, reply, raw or silent at '" + word + "'");
      }
      rest = probe;
    }
    return true;
  }

  bool answer(std::string &rest, Rule &r) {
    const std::string kind = next_word(rest);
    if (kind == "silent") {
      r.silent = true;
      return rest.empty() || fail("nothing may follow silent");
    }
    if (kind == "reply") {
      r.reply = frame_lines(rest);
      return true;
    }
    if (kind == "raw") {
      r.reply = unescape(rest);
      return true;
    }
    return fail("a rule ends with reply, raw or silent");
  }

  bool on(std::string rest) {
    Rule r;
    r.line = line_;
    r.pattern = next_word(rest);
    if (r.pattern.empty()) return fail("on takes a command pattern");
    if (!clauses(rest, r.when, r.set, &r.delay_ms) || !answer(rest, r)) return false;
    p_.rules.push_back(r);
    return true;
  }

  bool fallback(std::string rest) {
    Rule r;
    r.line = line_;
    r.pattern = "*";
    if (!answer(rest, r)) return false;
    p_.fallback = r;
    return true;
  }

  bool unsolicited(std::string rest) {
    Unsolicited u;
    long every;
    if (!parse_int(next_word(rest), every, 10) || every < 1)
      return fail("unsolicited takes a count (every Nth reply) first");
    u.every = static_cast<int>(every);
    std::string probe = rest;
    if (next_word(probe) == "after") {
      u.after = true;
      rest = probe;
    }
    u.text = unescape(rest);
    if (u.text.empty()) return fail("unsolicited takes the report line");
    p_.unsolicited.push_back(u);
    return true;
  }

  bool tool(std::string rest) {
    ToolRule t;
    t.line = line_;
    // The pattern runs up to the first "when" or "set".
    const size_t at = rest.find(" set ");
    const size_t w = rest.find(" when ");
    const size_t cut = std::min(at, w);
    if (cut == std::string::npos) return fail("tool PATTERN [when ...] set var=value");
    t.pattern = trim(rest.substr(0, cut));
    rest = rest.substr(cut);
    if (!clauses(rest, t.when, t.set, nullptr)) return false;
    if (!rest.empty()) return fail("tool rules take no reply");
    if (t.set.empty()) return fail("a tool rule sets something");
    p_.tool_rules.push_back(t);
    return true;
  }

  bool prints(std::string rest) {
    const std::string tool = next_word(rest);
    if (tool.empty()) return fail("prints TOOL TEXT");
    p_.tool_output[tool] = unescape(rest);
    return true;
  }

  bool modules(std::string rest) {
    p_.modules.clear();
    while (!rest.empty()) p_.modules.push_back(next_word(rest));
    return true;
  }

  bool run_command(std::string rest) {
    p_.command.clear();
    while (!rest.empty()) p_.command.push_back(next_word(rest));
    return !p_.command.empty() || fail("run takes a command");
  }

  bool expect(std::string rest, const std::string &whole) {
    Expect e;
    e.line = line_;
    e.text = whole;
    std::string word = next_word(rest);
    bool negated = false;
    if (word == "no") {
      negated = true;
      word = next_word(rest);
    }
    if (word == "exit") {
      long n;
      if (negated || !parse_int(rest, n, 10)) return fail("expect exit N");
      e.kind = Expect::Kind::kExit;
      e.value = std::to_string(n);
    } else if (word == "tool") {
      e.kind = negated ? Expect::Kind::kNoTool : Expect::Kind::kTool;
      e.value = rest;
    } else if (word == "at") {
      e.kind = negated ? Expect::Kind::kNoAt : Expect::Kind::kAt;
      e.subject = next_word(rest);
      e.value = rest;
      if (e.value.empty()) return fail("expect at PORT PATTERN");
    } else if (word == "file") {
      e.kind = negated ? Expect::Kind::kNoFile : Expect::Kind::kFile;
      e.subject = next_word(rest);
      if (e.subject.empty() || e.subject[0] != '/') return fail("expect file PATH");
    } else if (const lib3g::tooling::KeyInfo *info = key_by_name(word); info && !negated) {
      e.key = info->id;
      e.subject = word;
      e.value = rest;
      e.kind = rest == "unset" ? Expect::Kind::kKeyUnset : Expect::Kind::kKey;
    } else {
      return fail("expect exit, KEY_..., tool, at or file");
    }
    p_.expects.push_back(e);
    return true;
  }

  ModemProfile &p_;
  std::string &error_;
  int line_ = 0;
  int heredoc_line_ = 0;
  std::string heredoc_end_, heredoc_path_, heredoc_;
};

}  // namespace

const Port *ModemProfile::port_named(const std::string &n) const {
  for (const Port &p : ports)
    if (p.name == n) return &p;
  return nullptr;
}

const Port *ModemProfile::port_for(const std::string &path) const {
  for (const Port &p : ports) {
    if (p.device() == path) return &p;
    for (const std::string &l : p.links)
      if (l == path) return &p;
  }
  return nullptr;
}

std::string unescape(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    switch (c) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '0': out += '\0'; break;
      case 'x': {
        long v;
        if (i + 2 < text.size() && parse_int(text.substr(i + 1, 2), v, 16)) {
          out += static_cast<char>(v);
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      }
      default: out += c; break;  // \\ \| and any other
    }
  }
  return out;
}

std::string frame_lines(const std::string &text) {
  std::string out, line;
  auto flush = [&] {
    out += "\r\n" + unescape(trim(line)) + "\r\n";
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      line += text[i];
      line += text[++i];
      continue;
    }
    if (text[i] == '|') {
      flush();
      continue;
    }
    line += text[i];
  }
  flush();
  return out;
}

bool pattern_matches(const std::string &pattern, const std::string &text,
                     bool ignore_case) {
  auto same = [&](const std::string &a, const std::string &b, size_t n) {
    return ignore_case ? strncasecmp(a.c_str(), b.c_str(), n) == 0
                       : a.compare(0, n, b, 0, n) == 0;
  };
  if (!pattern.empty() && pattern.back() == '*') {
    const size_t n = pattern.size() - 1;
    return text.size() >= n && same(pattern, text, n);
  }
  return text.size() == pattern.size() && same(pattern, text, text.size());
}

std::optional<ModemProfile> parse_modem_profile(const std::string &text,
                                     const std::string &name,
                                     const std::string &dir,
                                     std::string &error) {
  ModemProfile p;
  p.name = name;
  p.dir = dir;
  p.fallback.pattern = "*";
  p.fallback.reply = frame_lines("ERROR");
  Parser parser(p, error);
  if (!parser.run(text)) return std::nullopt;
  return p;
}

std::optional<ModemProfile> load_modem_profile(const std::string &path,
                                    std::string &error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string base = path.substr(path.rfind('/') + 1);
  if (base.size() > 8 && base.compare(base.size() - 8, 8, ".profile") == 0)
    base.resize(base.size() - 8);
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  auto p = parse_modem_profile(text.str(), base, dir, error);
  if (!p) error = path + ":" + error;
  return p;
}

}  // namespace sim3g
