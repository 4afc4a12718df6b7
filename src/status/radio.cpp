// Radio figures read with the standard AT read commands: the functionality
// level (+CFUN), the CDMA data mode (+CRM), the circuit-switched
// registration (+CREG) and the packet-domain attach state (+CGATT).
#include <syslog.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/files.h"
#include "core/textfile.h"
#include "core/platform.h"
#include "core/reply.h"
#include "core/store.h"
#include "core/text.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

constexpr const char *kPrimaryPort = "/dev/modem";
constexpr const char *kSecondaryPort = "/dev/modem2";
constexpr const char *kVoiceRegisterFile =
    "/var/config/3g_voice_register_status";

// The number that follows `marker` anywhere in the reply, read like
// "<marker> %d". Leaves value untouched and returns false when the marker is
// missing or no number follows it.
//   "AT+CFUN?\r\r\n+CFUN: 1\r\n\r\nOK\r\n"  marker "CFUN:"  -> 1
[[nodiscard]] bool parse_figure(std::string_view reply,
                                std::string_view marker, int &value) {
  std::string_view rest;
  if (!after(reply, marker, rest)) return false;
  return scan_int(rest, value);
}

// One read command on a port; the figure after `marker`, or `fallback` when
// the modem is silent, answers ERROR or the figure does not parse.
int query_figure(const char *port, const char *command,
                 std::string_view marker, int fallback) {
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  if (at(port, command, reply, 1, 0) == -1) return fallback;
  int value = fallback;
  if (!parse_figure(take_reply(reply, command), marker, value))
    return fallback;
  return value;
}

// The status field of a +CREG read answer: the one character after the
// first comma that follows "+CREG:" (the mode field comes first). Empty
// when the comma ends the reply.
//   "\r\n+CREG: 0,1\r\n\r\nOK\r\n"        -> "1"
//   "\r\n+CREG: 2,5,\"0D12\",\"2C3A\"\r\n" -> "5"
[[nodiscard]] bool parse_creg_status(std::string_view reply,
                                     std::string_view &status) {
  if (contains(reply, "ERROR")) return false;
  std::string_view rest;
  if (!after(reply, "+CREG:", rest)) return false;
  if (!after(rest, ",", rest)) return false;
  status = rest.substr(0, 1);
  return true;
}

// atoi of the one status character: a non-digit reads as 0.
int status_value(std::string_view status) {
  return !status.empty() && is_digit(status.front()) ? status.front() - '0'
                                                     : 0;
}

void write_voice_register_file(const char *status) {
  write_text_file(kVoiceRegisterFile, status);
}

}  // namespace
}  // namespace lib3g

extern "C" {

int get_cfun_status(void) {
  return lib3g::query_figure(lib3g::kPrimaryPort, "AT+CFUN?\r", "CFUN:", 1);
}

int get_crm_status(void) {
  return lib3g::query_figure(lib3g::kPrimaryPort, "AT+CRM?\r", "CRM:", 1);
}

int get_register_status(int handle, char *status) {
  using namespace lib3g;
  constexpr const char *kCommand = "AT+CREG?\r";
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  // A failed exchange and a modem that stays silent (or a port held by
  // another process past the lock's wait) both leave the status the rest
  // of the firmware keeps as the best answer.
  if (at(kSecondaryPort, kCommand, reply, 0, 500000) <= 0)
    return store_read_int(handle, KEY_REG_STATUS, -1);
  std::string_view field;
  if (!parse_creg_status(take_reply(reply, kCommand), field)) return -1;
  char text[2];
  copy_out(text, sizeof text, field);
  if (status != nullptr) copy_out(status, sizeof text, field);
  write_voice_register_file(text);
  const int value = status_value(field);
  store_write_int(handle, KEY_VOICE_REG_STATUS, value);
  return value;
}

int get_cgatt_value(void) {
  using namespace lib3g;
  constexpr const char *kCommand = "AT+CGATT?\r";
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  // A failed exchange leaves the buffer empty, which reads as detached.
  (void)at(kPrimaryPort, kCommand, reply, 1, 0);
  const std::string_view text = take_reply(reply, kCommand);
  if (!contains(text, "+CGATT:")) return 0;
  int value = 0;
  if (!parse_figure(text, "+CGATT:", value)) value = 0;
  log_line(LOG_USER | LOG_DEBUG, "Get value of CGATT[%d]", value);
  return value;
}

}  // extern "C"
