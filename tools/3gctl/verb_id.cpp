// 3gctl id: who the attached modem is (USB ID, card ID) and which of the
// families the library's C API asks about it belongs to.
#include <cstdio>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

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
};

int id_verb(const std::vector<std::string> &args, const Options &options) {
  if (!takes_no_arguments(args, "id")) return kUsage;
  const int flash_ofdm = is_flash_ofdm();
  if (flash_ofdm < 0) {
    return store_unavailable("id");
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
  report.add("usb_id", have_usb ? usb_id_text(vendor, product) : "none");
  report.add("card_id",
             have_card ? usb_id_text(card_vendor, card_product) : "none");
  report.add("present", present);
  report.add("families", families.empty() ? "none" : families);
  return present == 1 ? kOk : kFailed;
}

const Verb kId("id", "id",
               "show the modem's USB ID, card ID and families", id_verb);

}  // namespace
}  // namespace ctl
