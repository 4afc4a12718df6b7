#include "link_scripts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fw_tool.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "link_files.h"
#include "link_state.h"
#include "varstore.h"

namespace datalink {
namespace {

constexpr const char *kTool = "3g-action";

// chat's status for the script's "ERROR" (the fifth ABORT answer).
constexpr int kChatErrorAbort = 8;
constexpr size_t kRestOfLine = 32;

// Reads what the modem still sends of its line, from standard input (the
// data port pppd gave): at most kRestOfLine bytes, up to its line end,
// for at most half a second. Returns the bytes read into out.
size_t rest_of_line(char *out) {
  size_t n = 0;
  const long long end = monotonic_ms() + 500;
  while (n < kRestOfLine) {
    const long long left = end - monotonic_ms();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (p.revents & POLLIN) == 0) break;
    const ssize_t got = ::read(STDIN_FILENO, out + n, kRestOfLine - n);
    if (got <= 0) break;
    const bool line_end =
        std::memchr(out + n, '\n', static_cast<size_t>(got)) != nullptr;
    n += static_cast<size_t>(got);
    if (line_end) break;
  }
  return n;
}

bool plain_path(const char *path) {
  return path[0] == '/' && lib3g::tooling::root_is_valid(path) &&
         std::strstr(path, "..") == nullptr;
}

bool is_ipv4(const char *text) {
  in_addr a{};
  return text != nullptr && std::strlen(text) < 16 &&
         inet_pton(AF_INET, text, &a) == 1;
}

// Tells the supervisor (the holder of the link's record) that the link
// is up.
void tell_supervisor(const char *record) {
  long pid = 0;
  if (fw::record_holder(record, &pid) && pid > 1)
    ::kill(static_cast<pid_t>(pid), SIGUSR1);
}

}  // namespace

// 3g-action dial CHAT SCRIPT RECORD: runs "CHAT -v -V -f SCRIPT" on the
// modem line pppd gave (standard input and output), keeps the end of what
// chat reports on its standard error, and records chat's exit status and
// the modem's last words in RECORD (mode 0600) for the keeper. Exits as
// chat did.
int dial(const char *chat, const char *script, const char *record) {
  if (!plain_path(chat) || !plain_path(script) || !plain_path(record)) {
    std::fprintf(stderr, "%s dial: the paths must be plain\n", kTool);
    return fw::kExitUsage;
  }
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return 1;
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::dup2(err[1], STDERR_FILENO);
    const char *argv[] = {"chat", "-v", "-V", "-f", script, nullptr};
    ::execv(chat, const_cast<char *const *>(argv));
    ::_exit(127);
  }
  ::close(err[1]);
  // The last kTail bytes of chat's report, in a ring.
  constexpr size_t kTail = 512;
  char ring[kTail];
  size_t used = 0, head = 0;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      ring[head] = buffer[i];
      head = (head + 1) % kTail;
      if (used < kTail) ++used;
    }
  }
  ::close(err[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  char tail[kTail + kRestOfLine];
  for (size_t i = 0; i < used; ++i)
    tail[i] = ring[(head + kTail - used + i) % kTail];
  // chat stops reading at the "ERROR" of "+CME ERROR: 30": the rest of the
  // modem's line is still on the line, and tells why.
  if (code == kChatErrorAbort) used += rest_of_line(tail + used);
  char words[48];
  last_words(std::string_view(tail, used), words, sizeof words);
  char text[80];
  const int length = std::snprintf(text, sizeof text, "%d\n%s\n", code, words);
  if (length > 0 && static_cast<size_t>(length) < sizeof text)
    fw::write_atomic(record, text, static_cast<size_t>(length), 0600);
  return code;
}

// Run by pppd as "3g-action IFACE TTY SPEED LOCAL REMOTE 3g-action": the
// ip-down script when pppd has set the link's statistics (CONNECT_TIME),
// else the ip-up script.
int ip_script(const char *root, const ScriptPaths &p, char **argv) {
  const char *iface = argv[1];
  const char *local = argv[4];
  if (!ifname_is_valid(iface)) return fw::kExitUsage;
  const int handle = open_varstore(0, 0);
  if (handle < 0) return 1;
  const bool down = std::getenv("CONNECT_TIME") != nullptr;
  if (down) {
    char rx[24], tx[24];
    const char *sent = std::getenv("BYTES_SENT");
    const char *received = std::getenv("BYTES_RCVD");
    if (read_counters(root, iface, rx, tx)) {
      write_text(handle, KEY_LINK_RX_BYTES, rx);
      write_text(handle, KEY_LINK_TX_BYTES, tx);
    } else if (sent != nullptr && received != nullptr && decimal(sent) &&
               decimal(received)) {
      write_text(handle, KEY_LINK_RX_BYTES, received);
      write_text(handle, KEY_LINK_TX_BYTES, sent);
    }
    clear_address(handle);
    ::unlink(p.ifname);
    syslog(LOG_USER | LOG_INFO, "ip-down: %s", iface);
    close_varstore(handle);
    return 0;
  }
  if (!is_ipv4(local)) {
    close_varstore(handle);
    return fw::kExitUsage;
  }
  const char *dns1 = std::getenv("DNS1");
  const char *dns2 = std::getenv("DNS2");
  if (!is_ipv4(dns1)) dns1 = nullptr;
  if (!is_ipv4(dns2)) dns2 = nullptr;
  char text[128];
  int n = std::snprintf(text, sizeof text, "%s\n", iface);
  fw::write_atomic(p.ifname, text, static_cast<size_t>(n), 0644);
  if (dns1 != nullptr || dns2 != nullptr) {
    n = std::snprintf(text, sizeof text,
                      "# the 3G link's DNS servers (3g-action)\n%s%s%s%s%s%s",
                      dns1 ? "nameserver " : "", dns1 ? dns1 : "",
                      dns1 ? "\n" : "", dns2 ? "nameserver " : "",
                      dns2 ? dns2 : "", dns2 ? "\n" : "");
    if (n > 0 && static_cast<size_t>(n) < sizeof text &&
        !fw::write_atomic(p.resolv, text, static_cast<size_t>(n), 0644))
      syslog(LOG_USER | LOG_ERR, "ip-up: %s cannot be written", p.resolv);
  }
  write_text(handle, KEY_LINK_ADDRESS, local);
  write_text(handle, KEY_LINK_DNS1, dns1 ? dns1 : "");
  write_text(handle, KEY_LINK_DNS2, dns2 ? dns2 : "");
  write_text(handle, KEY_LINK_RX_BYTES, "0");
  write_text(handle, KEY_LINK_TX_BYTES, "0");
  publish_state(handle, LIB3G_LINK_UP, "up");
  close_varstore(handle);
  syslog(LOG_USER | LOG_INFO, "ip-up: %s %s", iface, local);
  tell_supervisor(p.record);
  return 0;
}

}  // namespace datalink
