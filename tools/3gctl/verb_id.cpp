// 3gctl id: who the attached modem is (USB ID, card ID) and which of the
// families the library's C API asks about it belongs to; 3gctl id DEVICE:
// every table of the library that names a device (the quirk index).
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "lib_3g.h"
#include "quirk_index.h"
#include "verbs.h"

namespace ctl {
namespace {

// Serves two forms of one verb through id_verb: without an argument it asks the library about the
// attached modem, with one it hands over to quirks_verb, which works from the quirk_index tables.
// There find_device turns the text into a table entry and a vendor and product pair, and
// report_places lists the places filed under the entry's index, then those under the vendor ID.
// Both forms build their Report in an inner block, so it is destroyed before a closing message
// goes to standard error.
struct Family {
  const char *name;
  // id_verb counts just a return of 1 as membership; another value leaves the family out.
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

// ---- 3gctl id DEVICE

// "0x12d1:0x1001" or "12d1:1001": a USB ID in hex.
bool parse_usb_id(const char *text, int &vendor, int &product) {
  // Each half needs at least one digit and must fit 16 bits, and nothing may follow the second.
  // The outputs are written last, so a refused text leaves them untouched. For "12d1:1001", end
  // stops at the colon with v 0x12d1, then p becomes 0x1001.
  char *end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 16);
  if (end == text || *end != ':' || v > 0xffff) return false;
  const char *rest = end + 1;
  const unsigned long p = std::strtoul(rest, &end, 16);
  if (end == rest || *end != '\0' || p > 0xffff) return false;
  vendor = static_cast<int>(v);
  product = static_cast<int>(p);
  return true;
}

// A device by its name in usb_ids.h, with or without "modem::" and the
// "k" ("kHuaweiE1550", "huaweie1550"), in any case.
bool names_device(const quirk_index::Device &device, const char *text) {
  std::string_view name = device.name();
  name.remove_prefix(name.find("::") + 2);
  std::string_view given = text;
  const size_t colons = given.find("::");
  if (colons != std::string_view::npos) given.remove_prefix(colons + 2);
  // "huaweie1550" has 11 characters and "kHuaweiE1550" 12, so the table name loses its first.
  if (given.size() + 1 == name.size()) name.remove_prefix(1);  // no "k"
  // Comparing lengths first keeps a mere prefix such as "kHuawei" from matching and strncasecmp
  // within both texts.
  return given.size() == name.size() &&
         strncasecmp(given.data(), name.data(), name.size()) == 0;
}

// Returns the first match in table order, or null. After null, an ID that parsed is still in
// vendor and product, while a text that was no ID has left the caller's values alone; quirks_verb
// tells the two apart by this.
const quirk_index::Device *find_device(const char *text, int &vendor,
                                       int &product) {
  const bool by_id = parse_usb_id(text, vendor, product);
  for (const quirk_index::Device &device : quirk_index::kDevices) {
    const bool match = by_id ? device.vendor == vendor &&
                                   device.product == product &&
                                   device.name()[0] == 'm'
                             : names_device(device, text);
    if (!match) continue;
    vendor = device.vendor;
    product = device.product;
    return &device;
  }
  return nullptr;
}

// Evaluated at compile time to size the arrays in report_places. A place's id is its device's
// index in kDevices: ids 0, 0 and 2 give counts of 2, 0 and 1, so the result is 2.
constexpr size_t most_places() {
  size_t most = 0;
  for (size_t i = 0; i < std::size(quirk_index::kDevices); ++i) {
    size_t count = 0;
    for (const quirk_index::Place &place : quirk_index::kDevicePlaces)
      if (place.id == static_cast<int>(i)) ++count;
    if (count > most) most = count;
  }
  return most;
}

// The places of one device (or vendor), "file name" each: one "table" line
// each, or a list in JSON.
void report_places(Report &report, const Options &options, const char *key,
                   const char *list_key,
                   std::span<const quirk_index::Place> places, int id) {
  // Covers both uses: no device exceeds most_places(), and no vendor can have more places than the
  // whole vendor table.
  constexpr size_t kMax = most_places() > std::size(quirk_index::kVendorPlaces)
                              ? most_places()
                              : std::size(quirk_index::kVendorPlaces);
  static Text<96> texts[kMax];
  std::string_view views[kMax];
  size_t count = 0;
  for (const quirk_index::Place &place : places) {
    if (place.id != id || count == kMax) continue;
    // The array is static and add appends, so without this reset the text of an earlier call would
    // stay in front.
    texts[count] = Text<96>();
    texts[count].add(place.file()).add(" ").add(place.name());
    views[count] = texts[count].view();
    if (!options.json) report.text(key, views[count]);
    ++count;
  }
  if (options.json) report.texts(list_key, views, count);
}

int quirks_verb(const char *device_text, const Options &options) {
  int vendor = 0, product = 0;
  const quirk_index::Device *device = find_device(device_text, vendor, product);
  // Both are still 0 when the text was no ID and named no device. A nonzero ID that is unlisted
  // goes on, since its vendor may have tables.
  if (device == nullptr && vendor == 0 && product == 0) {
    std::fprintf(stderr,
                 "3gctl id: %s is neither a USB ID (12d1:1001) nor a device "
                 "the library names (kHuaweiE1550)\n",
                 device_text);
    return kUsage;
  }
  {
    Report report(options);
    if (device != nullptr)
      report.text("device", device->name());
    else
      report.missing("device", "none");
    report.text("usb_id", usb_id_text(vendor, product).view());
    if (device != nullptr && device->about()[0] != '\0')
      report.text("about", device->about());
    // The entry points into kDevices, so the subtraction below yields the index that device places
    // carry as their id.
    if (device != nullptr)
      report_places(report, options, "table", "tables",
                    quirk_index::kDevicePlaces,
                    static_cast<int>(device - quirk_index::kDevices));
    report_places(report, options, "vendor_table", "vendor_tables",
                  quirk_index::kVendorPlaces, vendor);
  }
  if (device != nullptr) return kOk;
  std::fprintf(stderr,
               "3gctl id: no table of the library names the device %s by "
               "itself; the tables of its vendor, if any, are listed\n",
               device_text);
  return kFailed;
}

// ---- 3gctl id

int id_verb(Args args, const Options &options) {
  if (args.count > 1) return usage("id [DEVICE]");
  if (args.count == 1) return quirks_verb(args[0], options);
  // Asked first because a negative answer means the store is unavailable, and the verb then ends
  // before printing anything.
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
  // Keeps the families in both output forms at once: joined by spaces in one text, and as separate
  // names for the JSON list. A modem may be in several.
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
  // The exit status follows the presence check alone, not whether a USB or card ID was read.
  if (present == 1) return kOk;
  std::fprintf(stderr,
               "3gctl id: no modem found: KEY_MODEM_VID/KEY_MODEM_PID, "
               "/var/usbserial and /var/config/card_id name none (is it "
               "plugged in? 3gsim run PROFILE simulates one)\n");
  return kFailed;
}

}  // namespace

// id_verb sits in the slot for handlers that take arguments; the slot for those given a store
// handle is null.
const Verb kIdVerb = {
    "id",
    "id [DEVICE]",
    "show the modem's IDs and families, or a device's tables",
    "Prints the attached modem's USB ID (usb_id, from the store or\n"
    "/var/usbserial), its card ID (card_id, /var/config/card_id), whether a\n"
    "modem is present, and the families the library puts it in (option,\n"
    "evdo, builtin_module, alphanumeric_operator, tdscdma, flash_ofdm).\n"
    "\n"
    "With DEVICE (a USB ID as 12d1:1001, or the device's name in the\n"
    "library, kHuaweiE1550), touches no modem and no store: prints the\n"
    "device's name, its USB ID, what the library says of it, and every\n"
    "table (or function) of the library that names it, a \"table FILE NAME\"\n"
    "line each (tables in JSON), then those that name its whole vendor\n"
    "(vendor_table; vendor_tables).\n"
    "\n"
    "Exit status: 0 a modem is present (with DEVICE: the library names it);\n"
    "1 none is (with DEVICE: no table names it by itself); 2 bad arguments;\n"
    "5 the store could not be opened.",
    id_verb,
    nullptr};

}  // namespace ctl
