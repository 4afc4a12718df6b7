// The SIM's IMSI. The first answer is kept in /var/config/imsi and every
// later call reads it from there; cards without an IMSI query get a fixed
// IMSI-like string whose first digits name the operator.
#include <syslog.h>

#include <string_view>

#include "core/exchange.h"
#include "core/files.h"
#include "core/log_texts.h"
#include "core/platform.h"
#include "core/store.h"
#include "core/text.h"
#include "core/textfile.h"
#include "device/families.h"
#include "lib_3g.h"
#include "status/parse.h"
#include "status/queries.h"

namespace lib3g {
namespace {

constexpr const char *kCacheFile = "/var/config/imsi";
constexpr const char *kCimi = "AT+CIMI\r";

// Cards that have no IMSI query: a fixed string stands in, cached as the
// firmware's "echo 510090000 > /var/config/imsi" cached it (with the
// newline), written by the library itself so that no link planted at the
// path is followed.
struct FixedImsi {
  UsbId id;
  const char *imsi;
  const char *cache_line;
};
constexpr FixedImsi kFixedImsis[] = {
    {modem::kAxesstel1000, "510090000", "510090000\n"},
};

// Growell cards (vendor::kGrowell) tell only the operator's name; these
// stand for their operators' IMSIs. Names are matched by their beginning.
struct OperatorImsi {
  std::string_view name_prefix;
  const char *imsi;
};
constexpr OperatorImsi kGrowellOperators[] = {
    {"esia", "510990000"},
    {"TELKOMFlex", "510000000"},
    {"mobile-8", "510280000"},
    {"INDOSAT", "510030000"},
};

// Modems whose IMSI query goes to another port when that port answers.
struct ImsiPort {
  UsbId id;
  const char *port;
};
constexpr ImsiPort kImsiPorts[] = {
    {modem::kZteMf626, "/dev/ttyUSB1"},  // ZTE
};

// The USB ID of the hot-plug file itself ("1 12d1 1001": an ignored
// number, then vendor and product in hex); 0:0 when it is missing.
UsbId usbserial_file_id() {
  UsbId id{0, 0};
  TextFile f("/var/usbserial");
  if (f.ok()) scan_usbserial(f, id);
  return id;
}

// The first line of the cache, newline kept, into imsi. False when there
// is no cache or it yields no line.
bool read_cache(char *imsi) {
  TextFile f(kCacheFile);
  if (!f.ok()) return false;
  char line[LIB3G_IMSI_SIZE] = {};
  const bool read = f.gets(line, sizeof line);
  if (read) copy_out(imsi, LIB3G_IMSI_SIZE, view_of(line, sizeof line));
  return read;
}

// Caches an IMSI the modem gave; anything but 5 to 15 digits (a reply
// that is no IMSI) is not kept for the firmware's programs to trust.
void write_cache(const char *imsi) {
  if (is_imsi(view_of(imsi, LIB3G_IMSI_SIZE)))
    write_text_file(kCacheFile, imsi);
}

const char *growell_imsi(std::string_view name) {
  for (const OperatorImsi &row : kGrowellOperators)
    if (starts_with(name, row.name_prefix)) return row.imsi;
  return "";
}

// Asks a Growell card for its operator; true when that names a known IMSI,
// which is then in imsi.
bool growell_card_imsi(char *imsi) {
  char reply[LIB3G_REPLY_SIZE];
  constexpr const char *kHspn = "AT*GW*UIM:HSPN?\r";
  const Answer a = ask("/dev/ttyUSB1", kHspn, reply, Wait{1, 0});
  std::string_view name;
  if (!a.answered() || !parse_growell_operator(a.reply, name)) return false;
  copy_out(imsi, LIB3G_IMSI_SIZE, growell_imsi(name));
  log_line(LOG_INFO, log_text::kGrowellImsi, imsi);
  return imsi[0] != '\0';
}

// The port of the identity query: the modem's own port where it answers,
// else the secondary port.
const char *imsi_port(UsbId id) {
  for (const ImsiPort &row : kImsiPorts) {
    if (row.id != id) continue;
    char reply[LIB3G_REPLY_SIZE];
    const Answer a = ask(row.port, "AT\r", reply, Wait{1, 0});
    if (a.answered() && a.reply.ok_anywhere()) return row.port;
    break;
  }
  return "/dev/modem2";
}

// The identity query; the IMSI it gives goes to the cache.
int query_imsi(UsbId id, char *imsi) {
  const char *port = imsi_port(id);
  char reply[LIB3G_REPLY_SIZE];
  const Answer a = ask(port, kCimi, reply, Wait{1, 0});
  if (!a.answered() || a.reply.error_anywhere()) return -1;
  std::string_view digits;
  switch (parse_imsi(a.reply.text(), digits)) {
    case ImsiAnswer::kNothing:
      return 0;
    case ImsiAnswer::kRefused:
      return -1;
    case ImsiAnswer::kImsi:
      break;
  }
  copy_out(imsi, LIB3G_IMSI_SIZE, digits);
  if (imsi[0] == '\0') return 0;
  write_cache(imsi);
  return 0;
}

}  // namespace
}  // namespace lib3g

using lib3g::UsbId;

namespace lib3g {

int subscriber_imsi(char *imsi) {
  if (imsi == nullptr) return -1;
  if (lib3g::read_cache(imsi)) return 0;

  const UsbId id = lib3g::usbserial_file_id();
  for (const lib3g::FixedImsi &row : lib3g::kFixedImsis) {
    if (row.id != id) continue;
    lib3g::copy_out(imsi, LIB3G_IMSI_SIZE, row.imsi);
    lib3g::write_text_file(lib3g::kCacheFile, row.cache_line);
    return 0;
  }
  if (id.vendor == lib3g::vendor::kGrowell && lib3g::growell_card_imsi(imsi)) {
    lib3g::write_cache(imsi);
    return 0;
  }
  return lib3g::query_imsi(id, imsi);
}

}  // namespace lib3g

extern "C" {

int get_imsi(char *imsi) {
  if (imsi == nullptr) return -1;
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  return lib3g::subscriber_imsi(imsi);
}

}  // extern "C"
