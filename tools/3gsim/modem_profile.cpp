/*
 * Turns the text of a modem profile into a ModemProfile, or into an error message that names the
 * line at fault. load_modem_profile reads the file and hands its text to parse_modem_profile,
 * which fills in the built-in default answer and lets a Parser go through the lines once. Each
 * directive checks its own words and stores its result in the profile, while the variable names it
 * meets are noted for a check after the last line, so that rules may use variables set further
 * down. Replay scripts are read only by load_modem_profile, once the profile itself has parsed.
 * Parsing stops at the first error.
 */
#include "modem_profile.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lib_3g_tooling.h"

namespace sim3g {
namespace {

// Text of nothing but blanks gives "". The casts to unsigned char are needed because isspace is
// undefined for negative char values.
std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Splits off the first blank-separated word of `rest`.
std::string next_word(std::string &rest) {
  // Trimming before and after the word means that rest.empty() afterwards tells the caller there
  // is nothing more on the line. When no word is left, the word returned is "".
  rest = trim(rest);
  size_t end = 0;
  while (end < rest.size() &&
         !std::isspace(static_cast<unsigned char>(rest[end])))
    ++end;
  std::string word = rest.substr(0, end);
  rest = trim(rest.substr(end));
  return word;
}

// The whole text must be a number: "12ab" and "" are refused. With the default base 0 a prefix
// chooses the base, so "0x10" is 16 and "010" is 8; callers that want plain decimal pass 10.
bool parse_int(const std::string &text, long &out, int base = 0) {
  if (text.empty()) return false;
  char *end = nullptr;
  // strtol sets `end` to the first character it could not use. It stays at the start when there
  // were no digits at all, which is why both tests are needed below.
  out = std::strtol(text.c_str(), &end, base);
  return end != text.c_str() && *end == '\0';
}

bool parse_condition(const std::string &word, Condition &c) {
  // "!=" must be looked for before "=": otherwise "sim!=ready" would be split at its "=" into the
  // variable "sim!" and the value "ready".
  size_t at = word.find("!=");
  if (at != std::string::npos) {
    c = {word.substr(0, at), false, word.substr(at + 2)};
    return !c.var.empty();
  }
  at = word.find('=');
  if (at == std::string::npos) return false;
  // The value may be empty. "x=" then holds while x is unset or empty, because Modem::holds
  // compares an unset variable as "".
  c = {word.substr(0, at), true, word.substr(at + 1)};
  return !c.var.empty();
}

bool parse_assign(const std::string &word, Assign &a) {
  // The split is at the first "=", so "a=b=c" gives a the value "b=c". An empty value is allowed,
  // an empty name is not.
  const size_t at = word.find('=');
  if (at == std::string::npos || at == 0) return false;
  a = {word.substr(0, at), word.substr(at + 1)};
  return true;
}

// Null for a name the catalogue lacks; callers test for that before they use the result.
const lib3g::tooling::KeyInfo *key_by_name(const std::string &name) {
  return lib3g::tooling::find_key(std::string_view(name));
}

// Edits (a letter added, dropped or changed, case aside) between two key
// names; names longer than a key can be count as far apart.
size_t edits_between(const std::string &a, const std::string &b) {
  // The limit keeps the table below at a fixed size. Returning 64 for a longer name puts it well
  // beyond the two edits unknown_key accepts.
  constexpr size_t kMax = 64;
  if (a.size() > kMax || b.size() > kMax) return kMax;
  // One row of the edit-distance table is enough: row[j] holds the edits between the part of `a`
  // read so far and the first j letters of `b`. It starts as 0, 1, 2, ..., the letters to add when
  // nothing of `a` has been read.
  size_t row[kMax + 1];
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Both `above` and `diagonal` are values of the previous row, so they have to be saved
      // before row[j] is overwritten.
      const size_t above = row[j];
      const bool same = std::toupper(static_cast<unsigned char>(a[i - 1])) ==
                        std::toupper(static_cast<unsigned char>(b[j - 1]));
      // The three choices are dropping a letter of `a`, adding one of `b`, or going on diagonally,
      // which costs nothing when the letters agree. "KEY_PIN_COD" against "KEY_PIN_CODE" ends at
      // 1.
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "unknown key 'KEY_PIN_COD'", with the catalogue's nearest name when one
// is a slip away (at most two edits, or the name in another case).
std::string unknown_key(const std::string &name) {
  std::string message = "unknown key '" + name + "'";
  const lib3g::tooling::KeyInfo *best = nullptr;
  // Starting at 3 with a strict "<" below lets 0, 1 or 2 edits through; 0 is a name that differs
  // only in case. Among equally near names the first in the catalogue is kept.
  size_t best_edits = 3;
  for (const lib3g::tooling::KeyInfo &k : lib3g::tooling::kKeys) {
    const size_t edits = edits_between(name, k.name);
    if (edits < best_edits) {
      best = &k;
      best_edits = edits;
    }
  }
  if (best) message += ": did you mean '" + std::string(best->name) + "'?";
  return message + " (the key names of lib_3g.h; 3gctl keys --all lists them)";
}

// The line speeds a pseudo-terminal is set to and 3gsim reads back.
bool is_line_speed(long baud) {
  for (long b : {1200L, 2400L, 4800L, 9600L, 19200L, 38400L, 57600L, 115200L,
                 230400L, 460800L, 921600L})
    if (baud == b) return true;
  return false;
}

// Where a "#" comment starts: a "#" at the start of the line or after a
// blank, that no backslash escapes. "ATD#777" and "\#" are text.
size_t comment_start(const std::string &line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
      continue;
    }
    if (line[i] == '#' &&
        (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))))
      return i;
  }
  return std::string::npos;
}

// Letters, digits, "_" and "-" are allowed. This also refuses leftovers of a bad split, such as
// the "a=b" that parse_condition makes of "a=b!=c".
bool is_variable_name(const std::string &name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
      return false;
  return true;
}

// The line's own values that every rule can test: the device a command came
// in on and the line speed.
bool is_line_variable(const std::string &name) {
  return name == "port" || name == "speed";
}

std::string lower(std::string s) {
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Reads one profile text into the ModemProfile it was given. It is made for a single run: the line
// counter and the lists of names are not reset, and the profile and the error string are held by
// reference, so both must outlive it.
class Parser {
 public:
  Parser(ModemProfile &p, std::string &error) : p_(p), error_(error) {}

  bool run(const std::string &text) {
    std::istringstream in(text);
    std::string raw;
    while (std::getline(in, raw)) {
      ++line_;
      // A non-empty end word is the sign that file text is being collected. Such lines are kept as
      // they are, before any handling of comments, blank lines or escapes, so a "#" in them is
      // text.
      if (!heredoc_end_.empty()) {
        // The end word is compared trimmed, so it may be indented, but it must stand alone on its
        // line.
        if (trim(raw) == heredoc_end_) {
          p_.files[heredoc_path_] = heredoc_;
          heredoc_end_.clear();
        } else {
          heredoc_ += raw + "\n";
        }
        continue;
      }
      // The comment goes before the line is split into words. Escapes are still unresolved here,
      // so "\#" survives the cut and is turned into "#" later by unescape.
      const size_t hash = comment_start(raw);
      const std::string l =
          trim(hash == std::string::npos ? raw : raw.substr(0, hash));
      if (l.empty()) continue;
      if (!directive(l)) return false;
    }
    if (!heredoc_end_.empty()) {
      // The error points at the line that opened the file text, since the end of the profile would
      // tell the reader little.
      line_ = heredoc_line_;
      return fail("file text not closed by " + heredoc_end_);
    }
    if (p_.ports.empty())
      return fail("the profile has no port (expected port NAME ...)");
    // Tested at the end because the udev and usb lines may come in either order.
    if (p_.udev && !p_.has_usb)
      return fail_at(udev_line_,
                     "udev needs the stick's USB ID: a usb VID PID line");
    return variables_agree();
  }

 private:
  // A variable name and the line it stands on, for the messages of variables_agree.
  struct Use {
    std::string name;
    int line;
  };

  // Returns false so that a directive can end with "return fail(...)". The error has the form "12:
  // message", and load_modem_profile puts the path and a colon in front.
  bool fail(const std::string &message) {
    error_ = std::to_string(line_) + ": " + message;
    return false;
  }
  // Moves line_ away from the line being read, so it fits only where parsing ends with this error.
  bool fail_at(int line, const std::string &message) {
    line_ = line;
    return fail(message);
  }

  // Replaces what `out` held, since unescape clears it first. A repeated directive that stores
  // through here, such as about, therefore keeps its last text.
  bool text(const std::string &from, std::string &out) {
    std::string why;
    return unescape(from, out, why) || fail(why);
  }

  // A reply or raw text: escapes resolved, "{var}" kept as a variable.
  bool reply_text(const std::string &from, Text &out) {
    // `bytes` gathers plain text with its escapes unresolved until a variable or the end comes.
    // "+CFUN: {cfun}" becomes two pieces, the text "+CFUN: " and the variable cfun. Pieces are
    // added to `out` without clearing it, which framed_lines relies on.
    std::string bytes;
    for (size_t i = 0; i < from.size(); ++i) {
      // An escaped character is copied together with its backslash, so "\{" is not taken for a
      // variable. A lone backslash at the end falls through to the plain text, where unescape
      // refuses it.
      if (from[i] == '\\' && i + 1 < from.size()) {
        bytes += from[i];
        bytes += from[++i];
        continue;
      }
      if (from[i] == '}')
        return fail("a } without its {: write \\} for the brace itself");
      if (from[i] != '{') {
        bytes += from[i];
        continue;
      }
      const size_t close = from.find('}', i);
      const std::string name =
          close == std::string::npos ? "" : from.substr(i + 1, close - i - 1);
      if (!is_variable_name(name))
        return fail(
            "{ takes a variable name and }, as in {cfun}: write \\{ for the "
            "brace "
            "itself");
      if (!bytes.empty()) {
        out.push_back({false, ""});
        if (!text(bytes, out.back().text)) return false;
        bytes.clear();
      }
      out.push_back({true, name});
      // Whether the variable exists is not yet known here, as a later line may set it;
      // variables_agree looks it up at the end.
      used_.push_back({name, line_});
      // Leaves i on the "}", which the loop's own step then passes.
      i = close;
    }
    if (!bytes.empty()) {
      out.push_back({false, ""});
      if (!text(bytes, out.back().text)) return false;
    }
    return true;
  }

  // A reply written as "LINE | LINE": each line framed "\r\nLINE\r\n" as a
  // modem with echo off sends it.
  bool framed_lines(const std::string &from, Text &out) {
    std::string line;
    // "+CSQ: 17,99 | OK" becomes "\r\n+CSQ: 17,99\r\n\r\nOK\r\n": each line brings its own "\r\n"
    // on both sides.
    auto flush = [&] {
      out.push_back({false, "\r\n"});
      // Blanks around the "|" are trimmed away before escapes are resolved, so a blank that has to
      // be sent at the edge of a line can be written as \x20.
      if (!reply_text(trim(line), out)) return false;
      out.push_back({false, "\r\n"});
      line.clear();
      return true;
    };
    for (size_t i = 0; i < from.size(); ++i) {
      if (from[i] == '\\' && i + 1 < from.size()) {
        line += from[i];
        line += from[++i];
      } else if (from[i] == '|') {
        if (!flush()) return false;
      } else {
        line += from[i];
      }
    }
    // The last line has no "|" after it and is added here.
    return flush();
  }

  // Notes a variable that gets a value. port and speed are refused because Modem::holds and
  // Modem::expand take them from the line itself, so a value set for them would never be read.
  bool defined(const std::string &name) {
    if (is_line_variable(name))
      return fail(
          "'" + name +
          "' is the line's own (the port or its speed) and cannot be set");
    defined_.push_back({name, line_});
    return true;
  }

  // Every variable a rule tests or a reply shows is given a value somewhere,
  // and names are compared exactly: "Sim" is not "sim".
  bool variables_agree() {
    // Compares each definition with the earlier ones, so the later line is reported and the
    // earlier one is named in the message. The same name set twice is fine.
    for (size_t i = 0; i < defined_.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (defined_[i].name != defined_[j].name &&
            lower(defined_[i].name) == lower(defined_[j].name))
          return fail_at(defined_[i].line,
                         "variable '" + defined_[i].name + "' differs from '" +
                             defined_[j].name + "' (line " +
                             std::to_string(defined_[j].line) +
                             ") only in case: variable names are compared "
                             "exactly");
    for (const Use &u : used_) {
      if (is_line_variable(u.name)) continue;
      // Remembers a name that differs only in case, for the hint, while the search goes on; an
      // exact match replaces it and ends the search.
      const Use *like = nullptr;
      for (const Use &d : defined_) {
        if (d.name == u.name) {
          like = &d;
          break;
        }
        if (lower(d.name) == lower(u.name)) like = &d;
      }
      if (like && like->name == u.name) continue;
      if (like)
        return fail_at(u.line, "no variable '" + u.name + "': did you mean '" +
                                   like->name + "' (line " +
                                   std::to_string(like->line) +
                                   ")? variable names are compared exactly");
      return fail_at(u.line, "no variable '" + u.name +
                                 "': no state or set line gives it a value");
    }
    return true;
  }

  // Each handler gets the rest of the line without the directive word and uses it up word by word.
  // Directive words are compared exactly, case included.
  bool directive(const std::string &l) {
    std::string rest = l;
    const std::string word = next_word(rest);
    if (word == "about") return text(rest, p_.about);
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
    if (word == "tools") return tools(rest);
    if (word == "expect") return expect(rest, l);
    if (word == "sim") return sim(rest);
    if (word == "network") return network(rest);
    if (word == "fault") return fault(rest);
    if (word == "udev") return udev(rest);
    return fail(
        "unknown directive '" + word +
        "' (expected about, usb, port, file, store, state, on, default, "
        "unsolicited, tool, prints, modules, run, tools, sim, network, fault, "
        "udev or expect)");
  }

  bool usb(std::string rest) {
    // The two next_word calls take their words in order because || works from left to right, and
    // rest.empty() is meaningful only after both. Base 16 reads "12d1" and "0x12d1" alike.
    long v, pr;
    if (!parse_int(next_word(rest), v, 16) ||
        !parse_int(next_word(rest), pr, 16) || !rest.empty() || v < 0 ||
        v > 0xffff || pr < 0 || pr > 0xffff)
      return fail("usb takes a vendor and a product in hex");
    p_.vendor = static_cast<int>(v);
    p_.product = static_cast<int>(pr);
    p_.has_usb = true;
    return true;
  }

  bool port(std::string rest) {
    Port port;
    port.line = line_;
    port.name = next_word(rest);
    if (port.name.empty() || port.name.find('/') != std::string::npos ||
        port.name[0] == '.')
      return fail("port takes a device name such as ttyUSB0");
    // Names must differ because port_named returns the first match.
    if (p_.port_named(port.name)) return fail("port " + port.name + " twice");
    while (!rest.empty()) {
      const std::string opt = next_word(rest);
      if (opt == "as") {
        const std::string link = next_word(rest);
        if (link.rfind("/dev/", 0) != 0 ||
            link.find("..") != std::string::npos ||
            link.find('/', 5) != std::string::npos)
          return fail("'as' takes a path under /dev such as /dev/modem");
        if (link == port.device()) return fail(link + " is the port itself");
        // "as" may be repeated, and each one adds another link to the port.
        port.links.push_back(link);
      } else if (opt == "speed") {
        long baud;
        const std::string word = next_word(rest);
        if (!parse_int(word, baud, 10) || !is_line_speed(baud))
          return fail(
              "speed takes a line speed: 1200, 2400, 4800, 9600, 19200, 38400, "
              "57600, "
              "115200, 230400, 460800 or 921600, not '" +
              word + "'");
        // With a speed set, Modem::command stays silent when the line runs at any other speed; 0
        // means that every speed is understood.
        port.speed = static_cast<int>(baud);
      } else if (opt == "silent") {
        port.silent = true;
      } else if (opt == "replay") {
        port.replay = next_word(rest);
        if (port.replay.empty()) return fail("replay takes a script file");
        // A relative script path is taken from the profile's directory, not from the one the
        // program was started in. The script itself is read later, by load_modem_profile.
        if (port.replay[0] != '/') port.replay = p_.dir + "/" + port.replay;
      } else {
        return fail("unknown port option '" + opt +
                    "' (expected as, speed, silent or replay)");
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
      // From here on run() collects the lines that follow, until one of them is the end word. The
      // path and the line number are kept for that time.
      heredoc_end_ = trim(rest.substr(2));
      if (heredoc_end_.empty())
        return fail("file PATH <<END needs an end word");
      heredoc_path_ = path;
      heredoc_line_ = line_;
      heredoc_.clear();
      return true;
    }
    // Without "<<" the rest of the line, with its escapes resolved, is the whole content; nothing
    // after the path makes an empty file. A second file line for the same path replaces the first.
    return text(rest, p_.files[path]);
  }

  // A value of the store or of an expect line: "" stands for the empty text.
  bool value_text(const std::string &from, std::string &out) {
    // The empty text needs a spelling of its own because callers take an empty rest as a missing
    // value.
    if (from == "\"\"") {
      out.clear();
      return true;
    }
    return text(from, out);
  }

  bool store(std::string rest) {
    StoreValue v;
    v.name = next_word(rest);
    if (v.name.empty()) return fail("store takes a key and a value");
    // A key the catalogue knows brings its type with it. Another key must be given as a hex number
    // followed by int or str, as in "store 0x10 str hello".
    const lib3g::tooling::KeyInfo *info = key_by_name(v.name);
    long id;
    std::string type;
    if (info) {
      v.key = info->id;
      v.is_int = info->type == lib3g::tooling::KeyType::kInt;
    } else if (parse_int(v.name, id, 16)) {
      v.key = static_cast<uint32_t>(id);
      type = next_word(rest);
      if (type != "int" && type != "str")
        return fail("store 0xKEY takes int or str");
      v.is_int = type == "int";
    } else {
      return fail(unknown_key(v.name));
    }
    if (rest.empty())
      return fail(
          "store " + v.name + " takes a value" +
          (v.is_int ? " (a number)" : " (a text; \"\" for the empty text)"));
    if (v.is_int) {
      long n;
      // Base 0 applies here, so "0x1f" and "31" store the same number.
      if (!parse_int(rest, n))
        return fail("store " + v.name + " takes a number");
      v.number = static_cast<int32_t>(n);
    } else if (!value_text(rest, v.text)) {
      return false;
    }
    p_.store.push_back(v);
    return true;
  }

  // The digits stay text, so leading zeros count: "0042" is a valid PIN and is not the same as
  // "42".
  static bool digits(const std::string &text, size_t min, size_t max) {
    if (text.size() < min || text.size() > max) return false;
    for (char c : text)
      if (c < '0' || c > '9') return false;
    return true;
  }

  // sim PIN PUK [pin-tries N] [puk-tries N] [state S] [iccid DIGITS]
  //     [no-tries]
  bool sim(std::string rest) {
    SimCard &c = p_.sim;
    if (c.present) return fail("sim twice");
    c.present = true;
    c.line = line_;
    c.pin = next_word(rest);
    c.puk = next_word(rest);
    if (!digits(c.pin, 4, 8) || !digits(c.puk, 8, 8))
      return fail("sim takes a PIN of 4 to 8 digits and a PUK of 8 digits");
    while (!rest.empty()) {
      const std::string opt = next_word(rest);
      long n;
      if (opt == "pin-tries" || opt == "puk-tries") {
        // A count of 0 is allowed. Modem::enter_code treats it like a last try: the next wrong
        // code moves the SIM on. With 3 PIN tries, the third wrong PIN in a row does so.
        if (!parse_int(next_word(rest), n, 10) || n < 0 || n > 99)
          return fail(opt + " takes a count from 0 to 99");
        (opt == "pin-tries" ? c.pin_tries : c.puk_tries) = static_cast<int>(n);
      } else if (opt == "state") {
        c.state = next_word(rest);
        if (c.state != "ready" && c.state != "pin" && c.state != "puk" &&
            c.state != "blocked")
          return fail("state takes ready, pin, puk or blocked");
      } else if (opt == "iccid") {
        c.iccid = next_word(rest);
        if (!digits(c.iccid, 18, 20))
          return fail("iccid takes 18 to 20 digits");
      } else if (opt == "no-tries") {
        c.tells_tries = false;
      } else {
        return fail(
            "unknown sim option '" + opt +
            "' (expected pin-tries, puk-tries, state, iccid or no-tries)");
      }
    }
    // The SIM's state and counters are ordinary variables, so rules can test them and replies can
    // show them. Noting them as defined lets variables_agree accept "sim" without a state line.
    for (const char *var : {"sim", "pintries", "puktries"})
      if (!defined(var)) return false;
    // These overwrite what an earlier state line gave the three variables, while a state line
    // further down overwrites these.
    p_.state["sim"] = c.state;
    p_.state["pintries"] = std::to_string(c.pin_tries);
    p_.state["puktries"] = std::to_string(c.puk_tries);
    return true;
  }

  bool state(std::string rest) {
    if (rest.empty()) return fail("state takes VAR=VALUE ...");
    while (!rest.empty()) {
      Assign a;
      const std::string word = next_word(rest);
      if (!parse_assign(word, a) || !is_variable_name(a.var))
        return fail("state takes VAR=VALUE, not '" + word + "'");
      if (!defined(a.var)) return false;
      // Each Modem starts from a copy of this map. When a variable is set twice, the later value
      // stays.
      p_.state[a.var] = a.value;
    }
    return true;
  }

  // Conditions, assignments and the delay of a rule, up to its reply.
  bool clauses(std::string &rest, std::vector<Condition> &when,
               std::vector<Assign> &set, int *delay) {
    // The clause being read, "when" or "set", or empty when only a keyword may come next. Both on
    // and tool use this method; tool passes a null `delay`, and then "after" is not a keyword.
    std::string mode;
    // Comparing the list's size with this finds a clause without content: in "when set x=1"
    // nothing was added to `when` before set came.
    size_t before = 0;  // conditions or assignments when the clause began
    bool delayed = false;
    auto clause_done = [&]() {
      if (mode == "when" && when.size() == before)
        return fail("when takes VAR=VALUE or VAR!=VALUE");
      if (mode == "set" && set.size() == before)
        return fail("set takes VAR=VALUE");
      return true;
    };
    while (!rest.empty()) {
      // Words are taken from a copy, and `rest` moves on only once a word has been accepted. The
      // reply, raw or silent that ends the loop is thus still in `rest` for answer() to read.
      std::string probe = rest;
      const std::string word = next_word(probe);
      if (word == "when" || word == "set") {
        if (!clause_done()) return false;
        mode = word;
        before = word == "when" ? when.size() : set.size();
        rest = probe;
        continue;
      }
      if (word == "after" && delay) {
        if (!clause_done()) return false;
        // A delay closes the clause before it, so further conditions or assignments need a new
        // when or set.
        mode.clear();
        if (delayed) return fail("after given twice");
        long ms;
        if (!parse_int(next_word(probe), ms, 10) || ms < 0 || ms > 60000)
          return fail("after takes milliseconds (0 to 60000)");
        *delay = static_cast<int>(ms);
        delayed = true;
        rest = probe;
        continue;
      }
      if (word == "reply" || word == "raw" || word == "silent") break;
      if (mode == "when") {
        Condition c;
        if (!parse_condition(word, c) || !is_variable_name(c.var))
          return fail("bad condition '" + word +
                      "' (expected VAR=VALUE or VAR!=VALUE)");
        // Conditions add up over several when clauses, and Modem::holds wants all of them true.
        // The name is noted so that variables_agree can check it.
        used_.push_back({c.var, line_});
        when.push_back(c);
      } else if (mode == "set") {
        Assign a;
        if (!parse_assign(word, a) || !is_variable_name(a.var))
          return fail("bad assignment '" + word + "' (expected VAR=VALUE)");
        if (!defined(a.var)) return false;
        set.push_back(a);
      } else {
        return fail(std::string(delay ? "expected when, set, after, reply, raw "
                                        "or silent"
                                      : "expected when or set") +
                    " at '" + word + "'");
      }
      rest = probe;
    }
    return clause_done();
  }

  // Reads the last part of a rule. "reply" frames its lines with "\r\n", "raw" sends exactly what
  // is written, and both may contain variables.
  bool answer(std::string &rest, Rule &r) {
    const std::string kind = next_word(rest);
    if (kind == "silent") {
      r.silent = true;
      return rest.empty() || fail("nothing may follow silent");
    }
    if (kind == "reply") {
      if (rest.empty())
        return fail(
            "reply takes the answer's lines, as in 'reply +CSQ: 17,99 | OK'");
      return framed_lines(rest, r.reply);
    }
    if (kind == "raw") {
      if (rest.empty())
        return fail("raw takes the bytes to send (silent sends nothing)");
      return reply_text(rest, r.reply);
    }
    return fail("a rule ends with reply, raw or silent");
  }

  bool on(std::string rest) {
    Rule r;
    r.line = line_;
    r.pattern = next_word(rest);
    if (r.pattern.empty()) return fail("on takes a command pattern");
    // The order matters: clauses() stops in front of the reply, and answer() goes on from there.
    if (!clauses(rest, r.when, r.set, &r.delay_ms) || !answer(rest, r))
      return false;
    // File order is kept because Modem::command takes the first rule that matches.
    p_.rules.push_back(r);
    return true;
  }

  bool fallback(std::string rest) {
    Rule r;
    r.line = line_;
    r.pattern = "*";
    if (!answer(rest, r)) return false;
    // Replaces the built-in ERROR answer set by parse_modem_profile, or that of an earlier default
    // line.
    p_.fallback = r;
    return true;
  }

  bool unsolicited(std::string rest) {
    Unsolicited u;
    long every;
    // A count of 0 must be refused, as Modem::with_reports divides by it. With 3, the report goes
    // out with the 3rd, 6th and 9th replies.
    if (!parse_int(next_word(rest), every, 10) || every < 1)
      return fail("unsolicited takes a count (every Nth reply) first");
    u.every = static_cast<int>(every);
    // The word is taken from a copy, so it stays part of the report when it is not "after".
    std::string probe = rest;
    if (next_word(probe) == "after") {
      u.after = true;
      rest = probe;
    }
    // The text is stored without line ends; Modem::with_reports puts "\r\n" on both sides.
    if (!text(rest, u.text)) return false;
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
    // A tool's command line contains blanks, so the pattern cannot be read as one word. npos is
    // the largest size_t, so min picks the clause that comes first, or the one there is, and gives
    // npos when there is neither.
    const size_t cut = std::min(at, w);
    if (cut == std::string::npos)
      return fail("tool PATTERN [when ...] set var=value");
    t.pattern = trim(rest.substr(0, cut));
    rest = rest.substr(cut);
    if (!clauses(rest, t.when, t.set, nullptr)) return false;
    // clauses() stops at reply, raw or silent without an error, so such a word is still here and
    // is refused.
    if (!rest.empty()) return fail("tool rules take no reply");
    if (t.set.empty()) return fail("a tool rule sets something");
    p_.tool_rules.push_back(t);
    return true;
  }

  bool prints(std::string rest) {
    const std::string tool = next_word(rest);
    if (tool.empty()) return fail("prints TOOL TEXT");
    return text(rest, p_.tool_output[tool]);
  }

  bool modules(std::string rest) {
    // A later modules line replaces the earlier one, and a line without names leaves the list
    // empty.
    p_.modules.clear();
    while (!rest.empty()) p_.modules.push_back(next_word(rest));
    return true;
  }

  bool tools(std::string rest) {
    const std::string which = next_word(rest);
    if (which == "real" && rest.empty())
      p_.stand_in_firmware = false;
    else if (which == "stand-in" && rest.empty())
      p_.stand_in_firmware = true;
    else
      return fail("tools takes real or stand-in");
    return true;
  }

  // network COMMAND ARGS...; "network pppd [OPTION...]" is the operator's
  // pppd, built in, with the options given added to its own.
  bool network(std::string rest) {
    if (!p_.network.empty()) return fail("network twice");
    std::vector<std::string> words = split_words(rest);
    if (words.empty())
      return fail("network takes a command (or pppd, the operator's pppd)");
    if (words[0] == "pppd") {
      p_.network = kNetworkPppd;
      // Options from the profile come after the built-in ones, as further arguments of the same
      // command.
      p_.network.insert(p_.network.end(), words.begin() + 1, words.end());
    } else {
      p_.network = words;
    }
    return files_beside(p_.network, "network");
  }

  // fault KIND [REPLY] at SECONDS [for SECONDS]
  bool fault(std::string rest) {
    std::vector<std::string> words = split_words(rest);
    // Stays at words.size() when there is no "at". The loop does not stop at the first one, so the
    // last "at" counts and the reply text may contain that word itself.
    size_t at = words.size();
    for (size_t i = 0; i < words.size(); ++i)
      if (words[i] == "at") at = i;
    PlannedFault f;
    f.line = line_;
    char *end = nullptr;
    // The first test guards words[at + 1] and covers both a missing "at" and one without a number.
    // The whole word must be a number; !(f.at >= 0) also refuses NaN, which "f.at < 0" would let
    // through. The limit of 864000 seconds is ten days.
    if (at + 1 >= words.size() ||
        (f.at = std::strtod(words[at + 1].c_str(), &end), *end != '\0') ||
        end == words[at + 1].c_str() || !(f.at >= 0) || f.at > 864000)
      return fail("fault takes KIND [REPLY] at SECONDS [for SECONDS]");
    // Takes out "at" and its number, so that parse_fault gets the kind, the reply and any "for
    // SECONDS" as one list.
    words.erase(words.begin() + static_cast<long>(at),
                words.begin() + static_cast<long>(at) + 2);
    std::string why;
    if (!parse_fault(words, f.spec, why)) return fail(why);
    // Keeps the faults sorted by time. The strict ">" leaves faults of the same time in file
    // order: 5, 10, 5 is stored as the first 5, the second 5, then 10.
    size_t i = p_.faults.size();
    while (i > 0 && p_.faults[i - 1].at > f.at) --i;
    p_.faults.insert(p_.faults.begin() + static_cast<long>(i), f);
    return true;
  }

  bool udev(std::string rest) {
    if (!rest.empty()) return fail("udev takes nothing");
    p_.udev = true;
    // Kept for the check at the end of run(), which reports this line when no usb line was found.
    udev_line_ = line_;
    return true;
  }

  bool run_command(std::string rest) {
    // Unlike network, which may be given once, a later run line replaces the earlier one.
    p_.command.clear();
    while (!rest.empty()) p_.command.push_back(next_word(rest));
    if (p_.command.empty()) return fail("run takes a command");
    return files_beside(p_.command, "run");
  }

  // A word "./NAME" of a run or network command is a file beside the
  // profile: one that is not there is a fault of the profile, found by
  // 3gsim check rather than at the run.
  bool files_beside(const std::vector<std::string> &words,
                    const char *directive) {
    for (const std::string &w : words) {
      if (w.rfind("./", 0) != 0) continue;
      // substr(1) drops the dot and keeps the slash: "./ppp.sh" in the directory "profiles" is
      // looked up as "profiles/ppp.sh".
      const std::string path = p_.dir + w.substr(1);
      struct stat st;
      // stat follows symbolic links, so a link to a regular file passes, while a directory does
      // not.
      if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(std::string(directive) + " names " + w +
                    ", but there is no file " + path + " beside the profile");
    }
    return true;
  }

  bool expect(std::string rest, const std::string &whole) {
    Expect e;
    e.line = line_;
    // The whole directive is kept as written, beside the parts it is split into below.
    e.text = whole;
    std::string word = next_word(rest);
    bool negated = false;
    if (word == "no") {
      negated = true;
      word = next_word(rest);
    }
    const lib3g::tooling::KeyInfo *info = key_by_name(word);
    if (word == "exit") {
      long n;
      if (negated || !parse_int(rest, n, 10)) return fail("expect exit N");
      e.kind = Expect::Kind::kExit;
      // Writing the number out again gives it one form, so "007" is stored as "7".
      e.value = std::to_string(n);
    } else if (word == "tool") {
      e.kind = negated ? Expect::Kind::kNoTool : Expect::Kind::kTool;
      e.value = rest;
      if (e.value.empty()) return fail("expect tool PATTERN");
    } else if (word == "at") {
      e.kind = negated ? Expect::Kind::kNoAt : Expect::Kind::kAt;
      e.subject = next_word(rest);
      // "expect at PORT PATTERN times N": exactly N times.
      const size_t times = rest.rfind(" times ");
      if (times != std::string::npos) {
        long n;
        if (negated || !parse_int(rest.substr(times + 7), n, 10) || n < 0)
          return fail("expect at PORT PATTERN times N");
        e.times = static_cast<int>(n);
        rest = trim(rest.substr(0, times));
      }
      e.value = rest;
      if (e.value.empty()) return fail("expect at PORT PATTERN");
    } else if (word == "file") {
      e.kind = negated ? Expect::Kind::kNoFile : Expect::Kind::kFile;
      e.subject = next_word(rest);
      if (e.subject.empty() || e.subject[0] != '/')
        return fail("expect file PATH");
    } else if (info || word.rfind("KEY_", 0) == 0) {
      // A word that starts with KEY_ but is not in the catalogue gets the spelling hint instead of
      // the general message.
      if (!info) return fail(unknown_key(word));
      if (negated)
        return fail("expect no takes tool, at or file; a key is 'expect " +
                    word + " unset'");
      e.key = info->id;
      e.subject = word;
      const bool is_int = info->type == lib3g::tooling::KeyType::kInt;
      if (rest.empty())
        return fail(
            "expect " + word + " takes a value" +
            (is_int ? " (a number)" : " (a text; \"\" for the empty text)") +
            " or unset");
      // The bare word unset is taken as the key having no value, for text keys too.
      e.kind = rest == "unset" ? Expect::Kind::kKeyUnset : Expect::Kind::kKey;
      long n;
      if (e.kind == Expect::Kind::kKeyUnset) {
        e.value = rest;
      } else if (is_int) {
        if (!parse_int(rest, n))
          return fail("expect " + word + " takes a number or unset");
        // Stored in decimal whatever base the profile used, so "0x10" becomes "16".
        e.value = std::to_string(n);
      } else if (!value_text(rest, e.value)) {
        return false;
      }
    } else {
      return fail("expect takes exit, KEY_..., tool, at or file, not '" + word +
                  "'");
    }
    p_.expects.push_back(e);
    return true;
  }

  ModemProfile &p_;
  std::string &error_;
  // Number of the line being read, counted from 1; file text counts too, so messages after it
  // still name the right line.
  int line_ = 0;
  int heredoc_line_ = 0;
  int udev_line_ = 0;
  // The end word, the path and the text collected so far of a file directive. An empty end word
  // means that no file text is open.
  std::string heredoc_end_, heredoc_path_, heredoc_;
  // One entry for each place a variable is set, tested or shown, in file order and with repeats.
  std::vector<Use> defined_, used_;
};

}  // namespace

// "unshare -n" runs pppd in a network namespace of its own, which keeps its interface and routes
// apart from the host's.
const std::vector<std::string> kNetworkPppd = {"unshare",
                                               "-n",
                                               "/usr/sbin/pppd",
                                               "notty",
                                               "10.64.0.1:10.64.64.64",
                                               "ms-dns",
                                               "10.64.0.53",
                                               "ms-dns",
                                               "10.64.0.54",
                                               "noauth",
                                               "nodetach",
                                               "passive",
                                               "local",
                                               "logfd",
                                               "2"};

// The pointer leads into `ports`, so adding a port can make it invalid. Null when no port has the
// name.
const Port *ModemProfile::port_named(const std::string &n) const {
  for (const Port &p : ports)
    if (p.name == n) return &p;
  return nullptr;
}

// Finds a port by its device path or by one of its links. If two ports share a path, the one
// written first in the profile is found.
const Port *ModemProfile::port_for(const std::string &path) const {
  for (const Port &p : ports) {
    if (p.device() == path) return &p;
    for (const std::string &l : p.links)
      if (l == path) return &p;
  }
  return nullptr;
}

// Resolves escapes in a single pass, so a character an escape has produced is not read again:
// "\\n" gives a backslash and an n. On failure `why` holds the reason and `out` only the part done
// so far.
bool unescape(const std::string &text, std::string &out, std::string &why) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (i + 1 == text.size()) {
      why =
          "a \\ at the end escapes nothing: write \\\\ for the backslash "
          "itself";
      return false;
    }
    const char c = text[++i];
    switch (c) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      // Takes no further digits: "\012" is a NUL byte followed by "12". The NUL is an ordinary
      // character of the std::string and does not end it.
      case '0':
        out += '\0';
        break;
      case '\\':
      // These characters have a meaning of their own to comment_start, framed_lines or reply_text.
      // Those pass the escaped pair on untouched, and the backslash is dropped here.
      case '|':
      case '#':
      case '{':
      case '}':
        out += c;
        break;
      case 'x': {
        long v;
        // Near the end of the text substr gives fewer than two characters, which the size test
        // catches. The digits are tested one by one because strtol alone would also take a sign,
        // as in "+1".
        const std::string digits = text.substr(i + 1, 2);
        if (digits.size() != 2 ||
            !std::isxdigit(static_cast<unsigned char>(digits[0])) ||
            !std::isxdigit(static_cast<unsigned char>(digits[1])) ||
            !parse_int(digits, v, 16)) {
          why =
              "\\x takes two hex digits, as in \\x1a, not '\\x" + digits + "'";
          return false;
        }
        out += static_cast<char>(v);
        // Passes the first digit and lands on the second; the loop's own step goes beyond it.
        i += 2;
        break;
      }
      default:
        why = std::string("unknown escape \\") + c +
              " (expected \\r \\n \\t \\0 \\xHH \\\\ \\| \\# \\{ or \\})";
        return false;
    }
  }
  return true;
}

bool pattern_matches(const std::string &pattern, const std::string &text,
                     bool ignore_case) {
  auto same = [&](const std::string &a, const std::string &b, size_t n) {
    return ignore_case ? strncasecmp(a.c_str(), b.c_str(), n) == 0
                       : a.compare(0, n, b, 0, n) == 0;
  };
  if (!pattern.empty() && pattern.back() == '*') {
    // A "*" is special only as the last character. "AT+CPIN=*" compares 8 characters, so it
    // matches "AT+CPIN=1234" and also "AT+CPIN=" itself; "*" alone compares none and matches
    // everything.
    const size_t n = pattern.size() - 1;
    return text.size() >= n && same(pattern, text, n);
  }
  // Without the "*" the lengths must agree too, so "AT" does not match "ATZ".
  return text.size() == pattern.size() && same(pattern, text, text.size());
}

std::optional<ModemProfile> parse_modem_profile(const std::string &text,
                                                const std::string &name,
                                                const std::string &dir,
                                                std::string &error) {
  ModemProfile p;
  p.name = name;
  p.dir = dir;
  // Set before parsing, so that a default line in the profile can replace it. A profile without
  // one answers unmatched commands with ERROR.
  p.fallback.pattern = "*";
  p.fallback.reply = {{false, "\r\nERROR\r\n"}};
  Parser parser(p, error);
  if (!parser.run(text)) return std::nullopt;
  return p;
}

std::optional<ModemProfile> load_modem_profile(const std::string &path,
                                               std::string &error) {
  // A directory opens as a stream that reads nothing.
  struct stat st;
  const bool is_dir = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::ifstream in(path);
  if (!in || is_dir) {
    error =
        "cannot read " + path + ": " + std::strerror(is_dir ? EISDIR : errno);
    return std::nullopt;
  }
  std::stringstream text;
  // An empty file gives empty text here, which the parser then refuses for having no port.
  text << in.rdbuf();
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole path is the name.
  // "profiles/stick.profile" gives the name "stick" and the directory "profiles".
  std::string base = path.substr(path.rfind('/') + 1);
  // The size must be greater than 8, so that a file called just ".profile" keeps its name instead
  // of ending up with none.
  if (base.size() > 8 && base.compare(base.size() - 8, 8, ".profile") == 0)
    base.resize(base.size() - 8);
  const size_t slash = path.rfind('/');
  const std::string dir =
      slash == std::string::npos ? "." : path.substr(0, slash);
  auto p = parse_modem_profile(text.str(), base, dir, error);
  if (!p) {
    error = path + ":" + error;
    return p;
  }
  // Only ports with a replay option have a script to read. One that cannot be read or parsed makes
  // the whole load fail, so a returned profile has its scripts in place.
  for (Port &port : p->ports) {
    if (port.replay.empty()) continue;
    const std::string where = path + ":" + std::to_string(port.line) + ": ";
    std::ifstream recording(port.replay);
    if (!recording) {
      error = where + "cannot read the recording " + port.replay + ": " +
              std::strerror(errno);
      return std::nullopt;
    }
    std::stringstream script;
    script << recording.rdbuf();
    std::string why;
    auto ops = parse_script(script.str(), why);
    if (!ops) {
      // The script is named first because the fault lies there. Cutting two characters drops the
      // ": " at the end of `where`, which leaves the path and line of the port directive.
      error = port.replay + ":" + why + " (the recording of " +
              where.substr(0, where.size() - 2) + ")";
      return std::nullopt;
    }
    port.script = std::move(*ops);
  }
  return p;
}

}  // namespace sim3g
