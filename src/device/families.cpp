// The attached modem's USB ID, the card ID of non-USB data cards, and the
// fixed family tables.
#include "device/families.h"

#include <cstdio>
#include <string_view>

#include "core/textfile.h"
#include "core/files.h"
#include "core/store.h"
#include "core/text.h"
#include "lib_3g.h"

namespace lib3g {

constexpr std::array<UsbId, 52> kOptionFamily = {{
    {0x0af0, 0x6711}, {0x0af0, 0x6731}, {0x0af0, 0x6751}, {0x0af0, 0x6771},
    {0x0af0, 0x6791}, {0x0af0, 0x6811}, {0x0af0, 0x6911}, {0x0af0, 0x6951},
    {0x0af0, 0x6971}, {0x0af0, 0x7001}, {0x0af0, 0x7011}, {0x0af0, 0x7031},
    {0x0af0, 0x7051}, {0x0af0, 0x7071}, {0x0af0, 0x7111}, {0x0af0, 0x7211},
    {0x0af0, 0x7251}, {0x0af0, 0x7271}, {0x0af0, 0x7311}, {0x0af0, 0x7381},
    {0x0af0, 0x7301}, {0x0af0, 0x7361}, {0x0af0, 0x7401}, {0x0af0, 0x7501},
    {0x0af0, 0x7601}, {0x0af0, 0x7701}, {0x0af0, 0x7706}, {0x0af0, 0x7801},
    {0x0af0, 0x7901}, {0x0af0, 0x7a01}, {0x0af0, 0x7a05}, {0x0af0, 0x8200},
    {0x0af0, 0x8201}, {0x0af0, 0x8300}, {0x0af0, 0x8302}, {0x0af0, 0x8304},
    {0x0af0, 0x8400}, {0x0af0, 0xc031}, {0x0af0, 0xc100}, {0x0af0, 0xd001},
    {0x0af0, 0xd013}, {0x0af0, 0xd031}, {0x0af0, 0xd033}, {0x0af0, 0xd035},
    {0x0af0, 0xd055}, {0x0af0, 0xd057}, {0x0af0, 0xd058}, {0x0af0, 0xd155},
    {0x0af0, 0xd157}, {0x0af0, 0xd255}, {0x0af0, 0xd257}, {0x0af0, 0xd357},
}};

constexpr std::array<UsbId, 6> kTdscdmaFamily = {{
    {0x1ab7, 0x2000}, {0x1e0e, 0xde05}, {0x04e8, 0x6772},
    {0x12d1, 0x1d09}, {0x1ab7, 0x5731}, {0x19d2, 0x0003},
}};

constexpr std::array<UsbId, 1> kEvdoFamily = {{{0x19f5, 0x9901}}};

constexpr std::array<UsbId, 6> kBuiltinModuleFamily = {{
    {0x0408, 0xea05}, {0x0408, 0xea06}, {0x1199, 0x68a3},
    {0x1c9e, 0x9603}, {0x1c9e, 0x9e00}, {0x19d2, 0x1300},
}};

// Modems whose operator name must be asked for in the short alphanumeric
// form.
constexpr std::array<UsbId, 5> kAlphanumericOperatorFamily = {{
    {0x12d1, 0x1001}, {0x12d1, 0x14ac}, {0x19d2, 0x0031},
    {0x1ab7, 0x5731}, {0x12d1, 0x140c},
}};

constexpr std::array<UsbId, 6> kSkylinkFamily = {{
    {0x16d8, 0x5543}, {0x16d8, 0x6002}, {0x16d8, 0x6007},
    {0x16d8, 0x6803}, {0x16d8, 0x7006}, {0x05c6, 0x1000},
}};

// Sierra Wireless modems whose AT port is "/dev/ttyUSB2".
constexpr std::array<UsbId, 6> kTtyUsb2Family = {{
    {0x1199, 0x6850}, {0x1199, 0x6851}, {0x1199, 0x6852},
    {0x1199, 0x6853}, {0x1199, 0x6855}, {0x1199, 0x6856},
}};

namespace {

constexpr std::array<UsbId, 2> kFlashOfdm = {{{0x02cc, 0x1000},
                                              {0x1291, 0x0011}}};

// Reads the first line of a small text file into line[capacity].
bool read_first_line(TextFile &f, char *line, size_t capacity) {
  return f.gets(line, capacity);
}

}  // namespace

void scan_usbserial(TextFile &file, UsbId &id) {
  char line[128] = {};
  if (!read_first_line(file, line, sizeof line)) return;
  std::string_view text = view_of(line, sizeof line);
  int ignored = 0;
  // Each figure is taken only while the ones before it were read.
  if (!scan_int(text, ignored) || !scan_hex(text, id.vendor)) return;
  scan_hex(text, id.product);
}

UsbId stored_usb_id(int handle) {
  return {store_read_int(handle, KEY_MODEM_VID, 0),
          store_read_int(handle, KEY_MODEM_PID, 0)};
}

UsbId attached_usb_id() {
  UsbId id{0, 0};
  get_usbserial_id(&id.vendor, &id.product);
  return id;
}

int is_skylink_card(int vendor, int product) {
  return in_table(kSkylinkFamily, {vendor, product}) ? 1 : 0;
}

int is_ttyusb2_port_card(int vendor, int product) {
  return in_table(kTtyUsb2Family, {vendor, product}) ? 1 : 0;
}

int is_novatel_vendor(int vendor, int /*product*/) {
  return vendor == 0x1410 ? 1 : 0;
}

}  // namespace lib3g

using lib3g::UsbId;

extern "C" {

// "/var/usbserial" holds one line written by the hot-plug handler, such as
// "1 12d1 1001": an ignored number, then vendor and product in hex. The
// store's KEY_MODEM_VID/PID win over it; the file must exist either way.
int get_usbserial_id(int *vendor, int *product) {
  if (vendor == nullptr || product == nullptr) return -1;
  lib3g::TextFile f("/var/usbserial");
  if (!f.ok()) return -1;
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  *vendor = lib3g::store_read_int(store.handle(), KEY_MODEM_VID, *vendor);
  *product = lib3g::store_read_int(store.handle(), KEY_MODEM_PID, *product);
  if (*vendor == 0) {
    UsbId id{*vendor, *product};
    lib3g::scan_usbserial(f, id);
    *vendor = id.vendor;
    *product = id.product;
  }
  return 0;
}

// "/var/config/card_id" holds two hex numbers, such as "1fe0 0003".
int get_card_id(int *card_vendor, int *card_product) {
  if (card_vendor == nullptr || card_product == nullptr) return -1;
  lib3g::TextFile f("/var/config/card_id");
  if (!f.ok()) return -1;
  char line[128] = {};
  if (lib3g::read_first_line(f, line, sizeof line)) {
    std::string_view text = lib3g::view_of(line, sizeof line);
    int v = 0, p = 0;
    if (lib3g::scan_hex(text, v)) {
      *card_vendor = v;
      if (lib3g::scan_hex(text, p)) *card_product = p;
    }
  }
  return 0;
}

int check_3g_card_exist(void) {
  int vendor = 0, product = 0;
  get_usbserial_id(&vendor, &product);
  if (vendor == 0) get_card_id(&vendor, &product);
  return vendor != 0 ? 1 : 0;
}

int is_flash_ofdm(void) {
  lib3g::OwnStore store;
  if (!store.ok()) return -1;
  const UsbId id = lib3g::stored_usb_id(store.handle());
  return lib3g::in_table(lib3g::kFlashOfdm, id) ? 1 : 0;
}

int is_option_card(int vendor, int product) {
  return lib3g::in_table(lib3g::kOptionFamily, {vendor, product}) ? 1 : 0;
}

int is_tdscdma_card(void) {
  const UsbId id = lib3g::attached_usb_id();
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
  return lib3g::in_table(lib3g::kAlphanumericOperatorFamily,
                         {vendor, product})
             ? 1
             : 0;
}

}  // extern "C"
