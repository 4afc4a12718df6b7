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
  const char *device;  // the data port, rooted ("/dev/modem")
  const char *chat;    // the chat program, rooted ("/usr/sbin/chat")
  const char *script;  // the chat script written by chat_script, rooted
  std::string_view user;
  std::string_view password;
};

// The options file for pppd, one option a line:
//   /dev/modem
//   115200
//   connect "/usr/sbin/chat -v -f /var/run/3g-action.chat"
//   nodetach
//   ...
//   user name
//   password secret
// The user name and password are written with every character other than
// a letter or digit quoted by a backslash, so pppd takes each as one word
// whatever it holds; empty ones are left out. Returns the length written
// (terminated), 0 when a value is refused or the text does not fit.
size_t ppp_options(const PppSetup &setup, char *out, size_t capacity);

}  // namespace datalink

#endif  // LIB3G_TOOLS_FIRMWARE_LINK_FILES_H
