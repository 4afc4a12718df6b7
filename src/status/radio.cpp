// Radio figures read with the standard AT read commands: the functionality
// level (+CFUN), the CDMA data mode (+CRM), the circuit-switched
// registration (+CREG) and the packet-domain attach state (+CGATT).
#include <syslog.h>

#include "core/ports.h"
#include "core/exchange.h"
#include "core/textfile.h"
#include "core/log_texts.h"
#include "core/platform.h"
#include "core/store.h"
#include "core/text.h"
#include "lib_3g.h"
#include "status/parse.h"
#include "status/queries.h"

namespace lib3g {
namespace {

constexpr const char *kVoiceRegisterFile =
    "/var/config/3g_voice_register_status";

using FigureParser = bool (*)(ReplyView, int &);

// One read command on the primary port; the figure the parser finds, or
// `fallback` when the exchange fails, the modem is silent, answers ERROR
// or the figure does not parse.
int query_figure(const char *command, FigureParser parse, int fallback) {
  char reply[LIB3G_REPLY_SIZE];
  const Answer a = ask(kPrimaryPort, command, reply, Wait{1, 0});
  if (a.failed()) return fallback;
  int value = fallback;
  if (!parse(a.reply, value)) return fallback;
  return value;
}

}  // namespace

int cfun_status() { return query_figure("AT+CFUN?\r", parse_cfun, 1); }

int crm_status() { return query_figure("AT+CRM?\r", parse_crm, 1); }

}  // namespace lib3g

extern "C" {

int get_cfun_status(void) { return lib3g::cfun_status(); }

int get_crm_status(void) { return lib3g::crm_status(); }

int get_register_status(int handle, char *status) {
  using namespace lib3g;
  char reply[LIB3G_REPLY_SIZE];
  const Answer a = ask(kSecondaryPort, "AT+CREG?\r", reply, Wait{0, 500000});
  // A failed exchange and a modem that stays silent (or a port held by
  // another process past the lock's wait) both leave the status the rest
  // of the firmware keeps as the best answer.
  if (!a.answered()) return store_read_int(handle, KEY_REG_STATUS, -1);
  CregStatus found;
  if (!parse_creg(a.reply, found)) return -1;
  char text[2];
  copy_out(text, sizeof text, found.field);
  if (status != nullptr) copy_out(status, sizeof text, found.field);
  write_text_file(kVoiceRegisterFile, text);
  store_write_int(handle, KEY_VOICE_REG_STATUS, found.value);
  return found.value;
}

int get_cgatt_value(void) {
  using namespace lib3g;
  char reply[LIB3G_REPLY_SIZE];
  // A failed exchange leaves the buffer empty, which reads as detached:
  // the outcome is not looked at.
  const Answer a = ask(kPrimaryPort, "AT+CGATT?\r", reply, Wait{1, 0});
  int value = 0;
  if (!parse_cgatt(a.reply, value)) return 0;
  log_line(LOG_USER | LOG_DEBUG, log_text::kCgattValue, value);
  return value;
}

}  // extern "C"
