// The attached modem's USB ID, the card ID of non-USB data cards, and the
// fixed family tables.
#include "device/families.h"

#include <string_view>

#include "core/context.h"
#include "core/files.h"
#include "core/market_profiles.h"
#include "core/store.h"
#include "core/text.h"
#include "core/textfile.h"
#include "device/parse.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"

namespace lib3g {

// What the tools know of the market profiles whose modems are CDMA ones
// (their families they read from the library's tables).
static_assert(tooling::is_cdma_market_profile(kProfileAnydataCdma) &&
                  tooling::is_cdma_market_profile(kProfileSkylinkCdma),
              "the CDMA market profiles of lib_3g_tooling.h");

namespace {

constexpr UsbId kFlashOfdm[] = {card::kFlashOfdm, modem::kFlashOfdmUsb};

// Reads the first line of a small text file into line[capacity].
bool read_first_line(TextFile &f, char *line, size_t capacity) {
  return f.gets(line, capacity);
}

}  // namespace

void scan_usbserial(TextFile &file, UsbId &id) {
  char line[128] = {};
  // On a failed read id keeps its incoming values, which is how get_usbserial_id preserves what it
  // took from the store.
  if (!read_first_line(file, line, sizeof line)) return;
  apply_id_fields(parse_usbserial_line(view_of(line, sizeof line)), id);
}

UsbId stored_usb_id(int handle) {
  return {store_read_int(handle, KEY_MODEM_VID, 0),
          store_read_int(handle, KEY_MODEM_PID, 0)};
}

// "/var/usbserial" holds one line written by the hot-plug handler, such as
// "1 12d1 1001": an ignored number, then vendor and product in hex. The
// store's KEY_MODEM_VID/PID win over it; the file must exist either way.
static void read_usb_id(int handle, TextFile &usbserial, UsbId &id) {
  id.vendor = store_read_int(handle, KEY_MODEM_VID, id.vendor);
  id.product = store_read_int(handle, KEY_MODEM_PID, id.product);
  if (id.vendor == 0) scan_usbserial(usbserial, id);
}

int read_usb_id(int handle, UsbId &id) {
  TextFile f("/var/usbserial");
  if (!f.ok()) return -1;
  read_usb_id(handle, f, id);
  return 0;
}

// "/var/config/card_id" holds two hex numbers, such as "1fe0 0003".
int read_card_id(UsbId &card) {
  TextFile f("/var/config/card_id");
  if (!f.ok()) return -1;
  char line[128] = {};
  if (!read_first_line(f, line, sizeof line)) return 0;
  // Only what the line gave is written: a line without a product leaves
  // the caller's product as it was.
  const IdFields fields = parse_card_id_line(view_of(line, sizeof line));
  if (fields.has_vendor) card.vendor = fields.id.vendor;
  if (fields.has_product) card.product = fields.id.product;
  return 0;
}

UsbId attached_usb_id() {
  UsbId id{0, 0};
  TextFile f("/var/usbserial");
  if (!f.ok()) return id;
  OwnStore store;
  if (store.ok()) read_usb_id(store.handle(), f, id);
  return id;
}

ModemContext modem_context(int handle) {
  ModemContext c;
  c.handle = handle;
  (void)read_usb_id(handle, c.usb);
  c.stored_usb = stored_usb_id(handle);
  (void)read_card_id(c.card);
  c.profile = store_read_int(handle, KEY_MARKET_PROFILE, 0);
  return c;
}

int is_skylink_card(int vendor, int product) {
  return in_table(kSkylinkFamily, {vendor, product}) ? 1 : 0;
}

int is_ttyusb2_port_card(int vendor, int product) {
  return in_table(kTtyUsb2Family, {vendor, product}) ? 1 : 0;
}

int is_novatel_vendor(int vendor, int /*product*/) {
  return vendor == vendor::kNovatel ? 1 : 0;
}

}  // namespace lib3g

using lib3g::UsbId;

extern "C" {

int get_usbserial_id(int *vendor, int *product) {
  if (vendor == nullptr || product == nullptr) return -1;
  lib3g::TextFile f("/var/usbserial");
  if (!f.ok()) return -1;
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  UsbId id{*vendor, *product};
  lib3g::read_usb_id(store.handle(), f, id);
  *vendor = id.vendor;
  *product = id.product;
  return 0;
}

int get_card_id(int *card_vendor, int *card_product) {
  if (card_vendor == nullptr || card_product == nullptr) return -1;
  UsbId card{*card_vendor, *card_product};
  const int rc = lib3g::read_card_id(card);
  *card_vendor = card.vendor;
  *card_product = card.product;
  return rc;
}

int check_3g_card_exist(void) {
  UsbId id = lib3g::attached_usb_id();
  if (id.vendor == 0) (void)lib3g::read_card_id(id);
  return id.vendor != 0 ? 1 : 0;
}

int is_flash_ofdm(void) {
  lib3g::OwnStore store;
  // This gives a third answer, -1, which a plain truth test would take for yes.
  if (!store.ok()) return -1;
  const UsbId id = lib3g::stored_usb_id(store.handle());
  return lib3g::in_table(lib3g::kFlashOfdm, id) ? 1 : 0;
}

int is_option_card(int vendor, int product) {
  return lib3g::in_table(lib3g::kOptionFamily, {vendor, product}) ? 1 : 0;
}

int is_tdscdma_card(void) {
  const UsbId id = lib3g::attached_usb_id();
  // An unknown modem is answered before the table is searched.
  if (id.vendor == 0) return 0;
  return lib3g::in_table(lib3g::kTdscdmaFamily, id) ? 1 : 0;
}

int is_evdo_card(int vendor, int product) {
  if (vendor == 0) return 0;
  return lib3g::in_table(lib3g::kEvdoFamily, {vendor, product}) ? 1 : 0;
}

int is_builtin_module_card(int vendor, int product) {
  if (vendor == 0) return 0;
  return lib3g::in_table(lib3g::kBuiltinModuleFamily, {vendor, product}) ? 1
                                                                         : 0;
}

int change_3g_network_name(int vendor, int product) {
  return lib3g::in_table(lib3g::kAlphanumericOperatorFamily, {vendor, product})
             ? 1
             : 0;
}

}  // extern "C"
