// Operator name and service type: the operator query "AT+COPS?", the fixed
// names some markets show, the LC5730 modem's system information, and the
// operator names taken from the IMSI.
#include <syslog.h>

#include <string_view>

#include "core/ports.h"
#include "core/exchange.h"
#include "core/files.h"
#include "core/log_texts.h"
#include "core/market_profiles.h"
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

constexpr const char *kCopsQuery = "AT+COPS?\r";
constexpr const char *kShortAlphanumeric = "AT+COPS=3,1\r";

// The callers' buffers hold an operator name of the longest kind and its
// terminator at least.
constexpr size_t kNameCapacity = kMaxOperatorName + 1;
// KEY_REG_STATUS of a modem that roams.
constexpr int kRegisteredRoaming = 5;
// Service types: the access technologies of the operator answer, GSM and
// UTRAN (3G).
constexpr int kServiceGsm = 0;
constexpr int kServiceUtran = 2;
// The GSM system mode of "^SYSINFO".
constexpr int kSystemModeGsm = 3;

// The wait of the operator query and of the LC5730's system information.
constexpr Wait kQueryWait{0, 300000};

// How often a modem of the alphanumeric-operator family is switched to the
// short format when it keeps answering in the numeric or long one. After
// that the name is taken in the format the modem reports.
constexpr int kMaxFormatSwitches = 3;

// The TD-SCDMA modem::kLc5730 is switched to the short operator format
// once, and reports roaming and system mode through "^SYSINFO".
constexpr const char *kLc5730Flag = "/tmp/set_LC5730";
// What the firmware's scripts read of the LC5730's latest query: "1\n" or
// "0\n" (roaming), "0\n" or "2\n" (service type). The library writes the
// bytes the firmware's "echo N > /tmp/roam" wrote, through a private file
// renamed into place: a redirection would follow a link planted there.
constexpr const char *kRoamFile = "/tmp/roam";
constexpr const char *kServiceTypeFile = "/tmp/service_type";

// Names shown whatever the modem reports, by market profile and modem.
struct FixedName {
  int market;
  UsbId id;
  const char *name;
};
constexpr FixedName kFixedNames[] = {
    {kProfileDocomo, modem::kLg6124,
     "NTT Docomo"},  // LG modem, Japanese market
};

// Operators whose many name variants ("MTS RUS", "MegaFon Moscow") are
// shown by their brand. The first brand the name contains wins.
constexpr std::string_view kBrands[] = {"MTS", "MegaFon"};

// Indonesian networks by MNC (MCC 510).
struct Network {
  int mnc;
  const char *name;
};
constexpr Network kIndonesianNetworks[] = {
    {0, "Flexi"}, {1, "INDOSAT"},    {3, "StarOne"}, {8, "AXIS"},
    {9, "Smart"}, {10, "TELKOMSEL"}, {11, "XL"},     {28, "Fren"},
    {89, "3"},    {99, "esia"},
};

const char *fixed_name(int market, UsbId id) {
  for (const FixedName &row : kFixedNames)
    if (row.market == market && row.id == id) return row.name;
  return nullptr;
}

std::string_view brand_of(std::string_view name) {
  for (std::string_view brand : kBrands)
    if (contains(name, brand)) return brand;
  return name;
}

// The numeric and long formats make the family switch to the short one.
bool wants_short_format(const OperatorAnswer &answer) {
  return answer.format == "2" || answer.format == "0";
}

// LC5730: roaming status and system mode from "^SYSINFO", kept in the
// store and in /tmp for the firmware's scripts.
//   "\r\n^SYSINFO:2,3,1,3,1\r\n\r\nOK\r\n" (status, domain, roaming, mode,
//   SIM state)
void read_system_info(int handle, int *service_type) {
  char reply[LIB3G_REPLY_SIZE];
  const Answer a = ask(kSecondaryPort, "AT^SYSINFO\r", reply, kQueryWait);
  if (!a.answered()) return;
  SystemInfo info;
  if (!parse_system_info(a.reply.text(), info) || !info.has_roaming) return;
  if (info.roaming == 1) {
    store_write_int(handle, KEY_REG_STATUS, kRegisteredRoaming);
    write_text_file(kRoamFile, "1\n");
  } else {
    write_text_file(kRoamFile, "0\n");
  }
  if (!info.has_mode) return;
  if (info.mode == kSystemModeGsm) {
    *service_type = kServiceGsm;
    write_text_file(kServiceTypeFile, "0\n");
  } else {
    *service_type = kServiceUtran;
    write_text_file(kServiceTypeFile, "2\n");
  }
  store_write_int(handle, KEY_SERVICE_TYPE, *service_type);
}

// Publishes what the modem reported after an operator query, or gives -1
// when the answer cannot be taken; 0 once the query may go on with the
// system information.
int take_operator(int handle, UsbId id, int market, char *name,
                  int *service_type) {
  char reply[LIB3G_REPLY_SIZE];
  const bool alphanumeric = in_table(kAlphanumericOperatorFamily, id);
  for (int query = 0; query <= kMaxFormatSwitches; ++query) {
    const Answer a = ask(kSecondaryPort, kCopsQuery, reply, kQueryWait);
    if (!a.answered()) {
      if (const char *fixed = fixed_name(market, id)) {
        copy_out(name, kNameCapacity, fixed);
        store_write_str(handle, KEY_NETWORK_NAME, fixed);
      }
      // Always roaming when it gives no operator answer.
      if (id == modem::kPantechUml290) {
        log_line(LOG_USER | LOG_DEBUG, log_text::kNowRoaming, 3705);
        *service_type = kServiceUtran;
        store_write_int(handle, KEY_SERVICE_TYPE, *service_type);
      }
      return 0;
    }
    std::string_view cops;
    if (!operator_text(a.reply.text(), cops)) {
      store_write_int(handle, KEY_SERVICE_TYPE, *service_type);
      return -1;
    }
    const OperatorAnswer answer = parse_operator(cops);
    if (alphanumeric) {
      if (answer.format_too_long) return -1;
      if (wants_short_format(answer) && query < kMaxFormatSwitches) {
        (void)ask(kSecondaryPort, kShortAlphanumeric, reply, Wait{0, 1});
        continue;
      }
    }
    if (answer.name_too_long) return -1;
    if (!answer.has_name) return 0;
    *service_type = answer.technology;
    const char *fixed = fixed_name(market, id);
    const std::string_view shown = brand_of(fixed ? fixed : answer.name);
    copy_out(name, kNameCapacity, shown);
    store_write_str(handle, KEY_NETWORK_NAME, shown);
    store_write_int(handle, KEY_SERVICE_TYPE, *service_type);
    return 0;
  }
  return 0;  // not reached: the last query never switches
}

// The IMSI into a cleared buffer; an IMSI that cannot be read stays empty
// and matches nothing.
void read_imsi(char (&imsi)[LIB3G_IMSI_SIZE]) {
  std::memset(imsi, 0, sizeof imsi);
  (void)subscriber_imsi(imsi);
}

}  // namespace
}  // namespace lib3g

using lib3g::UsbId;

namespace lib3g {

int network_name(const ModemContext &c, char *name, int *service_type) {
  if (name == nullptr || service_type == nullptr) return -1;
  *service_type = -1;
  const int handle = c.handle;
  const UsbId id = c.stored_usb;
  const int market = c.profile;

  if (id == lib3g::modem::kLc5730) {
    // It names its operator in the short alphanumeric form only once
    // asked to; the flag file says it has been.
    if (!lib3g::regular_file_exists(lib3g::kLc5730Flag) &&
        lib3g::ask_ok(lib3g::kSecondaryPort, lib3g::kShortAlphanumeric,
                      lib3g::Wait{0, 200000}))
      lib3g::write_text_file(lib3g::kLc5730Flag, "1\n");
  } else if (id == lib3g::modem::kNovatelB001) {  // no operator query
    return 0;
  }

  if (lib3g::take_operator(handle, id, market, name, service_type) < 0)
    return -1;
  if (id == lib3g::modem::kLc5730)
    lib3g::read_system_info(handle, service_type);

  // A TelstraClear SIM is shown as such, whatever network it is on.
  char provider[LIB3G_NAME_SIZE] = {};
  provider_name(handle, provider);
  return 0;
}

}  // namespace lib3g

extern "C" {

int get_3g_network_name(int handle, char *name, int *service_type) {
  return lib3g::network_name(lib3g::modem_context(handle), name, service_type);
}

}  // extern "C"

namespace lib3g {

int provider_name(int handle, char *name) {
  char imsi[LIB3G_IMSI_SIZE];
  lib3g::read_imsi(imsi);
  if (!lib3g::starts_with(lib3g::view_of(imsi, sizeof imsi), "5300114"))
    return 0;
  constexpr const char *kTelstraClear = "TelstraClear";
  if (name != nullptr)
    lib3g::copy_out(name, lib3g::kNameCapacity, kTelstraClear);
  lib3g::store_write_str(handle, KEY_NETWORK_NAME, kTelstraClear);
  return 0;
}

}  // namespace lib3g

extern "C" {

int get_provider_name(int handle, char *name) {
  return lib3g::provider_name(handle, name);
}

int get_ind_network_name(char *name) {
  if (name == nullptr) return -1;
  char imsi[LIB3G_IMSI_SIZE];
  lib3g::read_imsi(imsi);
  // The two characters after the MCC are taken as the MNC as they stand.
  const int mnc = (imsi[3] - '0') * 10 + (imsi[4] - '0');
  if (lib3g::starts_with(lib3g::view_of(imsi, sizeof imsi), "510") &&
      mnc >= 0 && mnc <= 99) {
    for (const lib3g::Network &network : lib3g::kIndonesianNetworks) {
      if (network.mnc != mnc) continue;
      lib3g::copy_out(name, lib3g::kNameCapacity, network.name);
      return 0;
    }
  }
  lib3g::copy_out(name, lib3g::kNameCapacity, "N/A");
  return -1;
}

int check_cops_string_isp(void) {
  constexpr int kTries = 3;
  char reply[LIB3G_REPLY_SIZE];
  for (int attempt = 1; attempt <= kTries; ++attempt) {
    const lib3g::Answer a =
        lib3g::ask("/dev/modem", lib3g::kCopsQuery, reply, lib3g::Wait{1, 0});
    if (a.answered()) {
      const std::string_view text = a.reply.text();
      std::string_view cops;
      if (lib3g::operator_text(text, cops)) {
        lib3g::log_line(LOG_USER | LOG_DEBUG, lib3g::log_text::kCopsString,
                        static_cast<int>(cops.size()), cops.data());
        if (lib3g::selects_no_operator(cops)) {
          lib3g::log_line(LOG_USER | LOG_DEBUG, "%s",
                          lib3g::log_text::kNoOperatorSelected);
          return 0;
        }
        return 1;
      }
      if (attempt == kTries) return 3;
      lib3g::log_line(LOG_USER | LOG_DEBUG, lib3g::log_text::kCopsWrongResponse,
                      static_cast<int>(text.size()), text.data());
    } else {
      if (attempt == kTries) return 3;
      lib3g::log_line(LOG_USER | LOG_DEBUG, lib3g::log_text::kCopsFailed,
                      attempt);
    }
    lib3g::sleep_s(5);
  }
  return 3;
}

}  // extern "C"
