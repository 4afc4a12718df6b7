// The two files 3g-action start writes for a data link: the chat script
// that defines the PDP context and dials, and the options file that pppd
// reads with its "file" option (the port, the chat command, and the user
// name and password, which thus never appear on a command line). Pure
// functions over the settings, into bounded buffers.
#ifndef LIB3G_TOOLS_FIRMWARE_LINK_FILES_H
#define LIB3G_TOOLS_FIRMWARE_LINK_FILES_H

#include <cstddef>
#include <string_view>

namespace datalink {

// The longest access point name (3GPP: 100 octets), user name and password
// taken from the store.
inline constexpr size_t kMaxApn = 100;
inline constexpr size_t kMaxSecret = 127;

// Whether an APN can go into the modem's "AT+CGDCONT" and the chat script
// as it stands: 1 to kMaxApn letters, digits, '.', '-' and '_' (the
// characters of the names operators give). Anything else, a quote, a
// backslash, a space or a '^', would change the AT command or the script.
bool apn_is_valid(std::string_view apn);

// Whether a user name or password can be written to the options file:
// up to kMaxSecret printable ASCII characters (no control character, so no
// line break). Empty: none.
bool secret_is_valid(std::string_view text);

// The chat script, in chat's script-file format:
//   ABORT 'BUSY'
//   ...
//   TIMEOUT 20
//   '' 'AT+CGDCONT=1,"IP","internet"'
//   OK 'ATD*99#'
//   TIMEOUT 60
//   CONNECT \c
// An empty APN leaves the context line out: the modem dials the context
// it has stored. Returns the length written (terminated), 0 when the APN
// is refused or the text does not fit.
size_t chat_script(std::string_view apn, char *out, size_t capacity);

struct PppSetup {
  const char *device;   // the data port, rooted ("/dev/modem")
  const char *program;  // 3g-action itself: the connect wrapper and the
                        // ip-up and ip-down scripts
  const char *chat;     // the chat program, rooted ("/usr/sbin/chat")
  const char *script;   // the chat script written by chat_script, rooted
  const char *record;   // where the wrapper records chat's exit, rooted
  const char *root;     // LIB3G_ROOT for the scripts; "" the real root
  const char *store;    // VARSTORE_DIR for the scripts; "" the default
  std::string_view user;
  std::string_view password;
  int echo_interval;  // seconds between LCP echo requests
  int echo_failure;   // unanswered echoes before the link is dead
};

// The options file for pppd, one option a line:
//   /dev/modem
//   115200
//   connect "/usr/sbin/3g-action dial /usr/sbin/chat /var/run/3g-action.chat
//            /var/run/3g-action.dial"
//   nodetach
//   ...
//   lcp-echo-interval 10
//   lcp-echo-failure 3
//   ipparam 3g-action
//   ip-up-script /usr/sbin/3g-action
//   ip-down-script /usr/sbin/3g-action
//   set LIB3G_ROOT=ROOT          (only under a root)
//   set VARSTORE_DIR=DIR         (only when the store is elsewhere)
//   user name
//   password secret
// pppd runs its scripts with an environment of its own making, hence the
// "set" lines. The user name and password are written with every
// character other than a letter or digit quoted by a backslash, so pppd
// takes each as one word whatever it holds; empty ones are left out.
// Returns the length written (terminated), 0 when a value is refused (a
// path that is not plain) or the text does not fit.
size_t ppp_options(const PppSetup &setup, char *out, size_t capacity);

// The ipparam that marks pppd's run of 3g-action as its ip-up or ip-down
// script.
inline constexpr const char *kIpParam = "3g-action";

// The chat script's ABORT answers, in order: chat ends with 4 for the
// first, 5 for the next, and so on.
size_t abort_answer_count();
const char *abort_answer(size_t index);

// The modem's last words in chat's account of the conversation (its -V
// output, which may end with the rest of the modem's line read after it):
// the last "+CME ERROR: N", else the last of the ABORT answers; "" for
// none. Into out[size], always terminated.
void last_words(std::string_view report, char *out, size_t size);

}  // namespace datalink

#endif  // LIB3G_TOOLS_FIRMWARE_LINK_FILES_H
