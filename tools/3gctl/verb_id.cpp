// 3gctl id: who the attached modem is (USB ID, card ID) and which of the
// families the library's C API asks about it belongs to.
#include <cstdio>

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
constexpr Family kFamilies[] = {
    {"option", is_option_card},
    {"evdo", is_evdo_card},
    {"builtin_module", is_builtin_module_card},
    {"alphanumeric_operator", change_3g_network_name},
};

int id_verb(Args args, const Options &options) {
  if (!takes_no_arguments(args, "id")) return kUsage;
  const int flash_ofdm = is_flash_ofdm();
  if (flash_ofdm < 0) return store_unavailable("id");
  int vendor = 0, product = 0;
  const bool have_usb = get_usbserial_id(&vendor, &product) == 0;
  int card_vendor = 0, card_product = 0;
  const bool have_card = get_card_id(&card_vendor, &card_product) == 0;

  // The families by name: a list in JSON, words on a line otherwise.
  constexpr size_t kMaxFamilies = sizeof kFamilies / sizeof kFamilies[0] + 2;
  std::string_view names[kMaxFamilies];
  size_t count = 0;
  Text<160> families;
  const auto add_family = [&](const char *name) {
    if (!families.empty()) families.add(" ");
    families.add(name);
    if (count < kMaxFamilies) names[count++] = name;
  };
  if (have_usb) {
    for (const Family &f : kFamilies)
      if (f.test(vendor, product) == 1) add_family(f.name);
  }
  if (is_tdscdma_card() == 1) add_family("tdscdma");
  if (flash_ofdm == 1) add_family("flash_ofdm");

  const int present = check_3g_card_exist();
  {
    Report report(options);
    if (have_usb)
      report.text("usb_id", usb_id_text(vendor, product).view());
    else
      report.missing("usb_id", "none");
    if (have_card)
      report.text("card_id", usb_id_text(card_vendor, card_product).view());
    else
      report.missing("card_id", "none");
    report.number("present", present,
                  present == 1 ? "a modem is attached" : "no modem found");
    if (options.json)
      report.texts("families", names, count);
    else
      report.text("families", families.empty() ? "none" : families.view());
  }
  if (present == 1) return kOk;
  std::fprintf(stderr,
               "3gctl id: no modem found: KEY_MODEM_VID/KEY_MODEM_PID, "
               "/var/usbserial and /var/config/card_id name none (is it "
               "plugged in? 3gsim run PROFILE simulates one)\n");
  return kFailed;
}

}  // namespace

const Verb kIdVerb = {
    "id", "id", "show the modem's USB ID, card ID and families",
    "Prints the attached modem's USB ID (usb_id, from the store or\n"
    "/var/usbserial), its card ID (card_id, /var/config/card_id), whether a\n"
    "modem is present, and the families the library puts it in (option,\n"
    "evdo, builtin_module, alphanumeric_operator, tdscdma, flash_ofdm).\n"
    "\n"
    "Exit status: 0 a modem is present; 1 none is; 5 the store could not be\n"
    "opened.",
    id_verb, nullptr};

}  // namespace ctl
