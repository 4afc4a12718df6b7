// 3gctl id: who the attached modem is (USB ID, card ID) and which of the
// library's families it belongs to.
#include <cstdio>
#include <string>
#include <vector>

#include "device/families.h"
#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

std::string show_id(int vendor, int product) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%04x:0x%04x",
                static_cast<unsigned>(vendor), static_cast<unsigned>(product));
  return text;
}

struct Family {
  const char *name;
  int (*test)(int vendor, int product);
};

// The families asked by USB ID; TD-SCDMA and FLASH-OFDM ask for the
// attached modem themselves.
const Family kFamilies[] = {
    {"option", is_option_card},
    {"evdo", is_evdo_card},
    {"builtin_module", is_builtin_module_card},
    {"alphanumeric_operator", change_3g_network_name},
    {"skylink_pin", lib3g::is_skylink_card},
    {"ttyusb2_port", lib3g::is_ttyusb2_port_card},
    {"novatel", lib3g::is_novatel_vendor},
};

int id_verb(const std::vector<std::string> &args, const Options &options) {
  if (!args.empty()) {
    std::fprintf(stderr, "usage: 3gctl id\n");
    return kUsage;
  }
  const int flash_ofdm = is_flash_ofdm();
  if (flash_ofdm < 0) {
    std::fprintf(stderr, "3gctl id: cannot open the configuration store\n");
    return kNoStore;
  }
  int vendor = 0, product = 0;
  const bool have_usb = get_usbserial_id(&vendor, &product) == 0;
  int card_vendor = 0, card_product = 0;
  const bool have_card = get_card_id(&card_vendor, &card_product) == 0;

  std::string families;
  const auto add_family = [&families](const char *name) {
    if (!families.empty()) families += ' ';
    families += name;
  };
  if (have_usb) {
    for (const Family &f : kFamilies)
      if (f.test(vendor, product) == 1) add_family(f.name);
  }
  if (is_tdscdma_card() == 1) add_family("tdscdma");
  if (flash_ofdm == 1) add_family("flash_ofdm");

  const int present = check_3g_card_exist();
  Report report(options);
  report.add("usb_id", have_usb ? show_id(vendor, product) : "none");
  report.add("card_id",
             have_card ? show_id(card_vendor, card_product) : "none");
  report.add("present", present);
  report.add("families", families.empty() ? "none" : families);
  return present == 1 ? kOk : kFailed;
}

const Verb kId("id", "id",
               "show the modem's USB ID, card ID and families", id_verb);

}  // namespace
}  // namespace ctl
