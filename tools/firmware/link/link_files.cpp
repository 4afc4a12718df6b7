#include "link_files.h"

#include <cstdio>

#include "fw_tool.h"
#include "lib_3g_tooling.h"

namespace datalink {
namespace {

constexpr bool is_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

// What the script gives up on: the modem's failure answers to the context
// definition and the dial. The first that comes ends chat with status 4,
// the next with 5, and so on.
constexpr const char *kAbortAnswers[] = {"BUSY", "NO CARRIER", "NO DIALTONE",
                                         "NO ANSWER", "ERROR"};
// Seconds chat waits for "OK" after the context definition, and for
// "CONNECT" after the dial (the network may take a while to attach).
constexpr const char *kCommandTimeout = "20";
constexpr const char *kDialTimeout = "60";

// The data port's line speed; a USB modem's serial interface runs at any.
constexpr const char *kDataSpeed = "115200";

// The options after the port and the chat command: pppd stays in the
// foreground of its supervisor (3g-action), the modem's lines are used,
// the network is not asked to authenticate itself (an operator never
// does), and the link becomes the default route with the network's DNS.
constexpr const char *kFixedOptions[] = {"nodetach",     "modem",
                                         "crtscts",      "noauth",
                                         "defaultroute", "usepeerdns",
                                         "noipdefault",  "novj"};

// A path as it goes into the options file: the rooted fixed paths only
// hold the characters a valid root may hold.
bool plain(const char *path) {
  return path != nullptr && path[0] == '/' &&
         lib3g::tooling::root_is_valid(path);
}

// A root or store directory: empty, or plain.
bool plain_or_empty(const char *path) {
  return path != nullptr && (path[0] == '\0' || plain(path));
}

void add_number(fw::Writer &w, int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  w.add(text);
}

// One word for pppd's options parser: a backslash before every character
// but a letter or digit.
void add_quoted(fw::Writer &w, std::string_view text) {
  for (char c : text) {
    if (!is_alnum(c)) w.add('\\');
    w.add(c);
  }
}

}  // namespace

bool apn_is_valid(std::string_view apn) {
  if (apn.empty() || apn.size() > kMaxApn) return false;
  for (char c : apn)
    if (!is_alnum(c) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

bool secret_is_valid(std::string_view text) {
  if (text.size() > kMaxSecret) return false;
  for (char c : text)
    if (c < 0x20 || c > 0x7e) return false;
  return true;
}

size_t chat_script(std::string_view apn, char *out, size_t capacity) {
  if (!apn.empty() && !apn_is_valid(apn)) {
    if (capacity > 0) out[0] = '\0';
    return 0;
  }
  fw::Writer w(out, capacity);
  w.add("# 3G data link: define the PDP context and dial (3g-action)\n");
  for (const char *answer : kAbortAnswers)
    w.add("ABORT '").add(answer).add("'\n");
  w.add("TIMEOUT ").add(kCommandTimeout).add('\n');
  if (apn.empty()) {
    w.add("'' 'AT'\n");
  } else {
    w.add("'' 'AT+CGDCONT=1,\"IP\",\"")
        .add(apn.data(), apn.size())
        .add("\"'\n");
  }
  w.add("OK 'ATD*99#'\n");
  w.add("TIMEOUT ").add(kDialTimeout).add('\n');
  // Nothing is sent after "CONNECT": PPP starts on the line.
  w.add("CONNECT \\c\n");
  return w.length();
}

size_t ppp_options(const PppSetup &setup, char *out, size_t capacity) {
  fw::Writer w(out, capacity);
  if (!plain(setup.device) || !plain(setup.program) || !plain(setup.chat) ||
      !plain(setup.script) || !plain(setup.record) ||
      !plain_or_empty(setup.root) || !plain_or_empty(setup.store) ||
      !secret_is_valid(setup.user) || !secret_is_valid(setup.password) ||
      setup.echo_interval < 1 || setup.echo_failure < 1) {
    if (capacity > 0) out[0] = '\0';
    return 0;
  }
  w.add("# pppd options of the 3G data link (3g-action); mode 0600\n");
  w.add(setup.device).add('\n');
  w.add(kDataSpeed).add('\n');
  // 3g-action runs chat and records how it ended, for the keeper.
  w.add("connect \"").add(setup.program).add(" dial ").add(setup.chat);
  w.add(' ').add(setup.script).add(' ').add(setup.record).add("\"\n");
  for (const char *option : kFixedOptions) w.add(option).add('\n');
  w.add("lcp-echo-interval ");
  add_number(w, setup.echo_interval);
  w.add("\nlcp-echo-failure ");
  add_number(w, setup.echo_failure);
  w.add("\nipparam ").add(kIpParam).add('\n');
  w.add("ip-up-script ").add(setup.program).add('\n');
  w.add("ip-down-script ").add(setup.program).add('\n');
  if (setup.root[0] != '\0') w.add("set LIB3G_ROOT=").add(setup.root).add('\n');
  if (setup.store[0] != '\0')
    w.add("set VARSTORE_DIR=").add(setup.store).add('\n');
  if (!setup.user.empty()) {
    w.add("user ");
    add_quoted(w, setup.user);
    w.add('\n');
  }
  if (!setup.password.empty()) {
    w.add("password ");
    add_quoted(w, setup.password);
    w.add('\n');
  }
  return w.length();
}

size_t abort_answer_count() {
  return sizeof kAbortAnswers / sizeof kAbortAnswers[0];
}

const char *abort_answer(size_t index) {
  return index < abort_answer_count() ? kAbortAnswers[index] : nullptr;
}

void last_words(std::string_view report, char *out, size_t size) {
  if (size == 0) return;
  out[0] = '\0';
  constexpr std::string_view kCme = "+CME ERROR: ";
  const size_t cme = report.rfind(kCme);
  if (cme != std::string_view::npos) {
    size_t end = cme + kCme.size();
    // A 3GPP error number has at most four digits.
    while (end < report.size() && end < cme + kCme.size() + 4 &&
           report[end] >= '0' && report[end] <= '9')
      ++end;
    std::snprintf(out, size, "%.*s", static_cast<int>(end - cme),
                  report.data() + cme);
    return;
  }
  size_t best = std::string_view::npos;
  for (const char *answer : kAbortAnswers) {
    const size_t at = report.rfind(answer);
    if (at != std::string_view::npos &&
        (best == std::string_view::npos || at > best)) {
      best = at;
      std::snprintf(out, size, "%s", answer);
    }
  }
}

}  // namespace datalink
