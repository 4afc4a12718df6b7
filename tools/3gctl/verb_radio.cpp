// 3gctl radio | version | info | balance: the radio, version, extended
// status and prepaid balance queries.
#include <cstdio>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

int radio_verb(int handle, const Options &options) {
  const int cfun = get_cfun_status();
  const int crm = get_crm_status();
  char status[2] = "";
  const int creg = get_register_status(handle, status);
  const int cgatt = get_cgatt_value();
  Report report(options);
  report.add("cfun", cfun);
  report.add("crm", crm);
  report.add("creg", creg);
  report.add("cgatt", cgatt);
  return kOk;
}

int version_verb(const std::vector<std::string> &args,
                 const Options &options) {
  if (!takes_no_arguments(args, "version")) return kUsage;
  char version[LIB3G_NAME_SIZE] = "";
  if (get_3g_card_version(version) != 0) {
    std::fprintf(stderr, "3gctl version: no firmware version\n");
    return kFailed;
  }
  Report report(options);
  report.add("version", without_line_end(version));
  return kOk;
}

// The string keys the two info queries publish, printed by their names.
constexpr uint32_t kInfoKeys[] = {
    KEY_MODEM_FSN,        KEY_HW_VERSION,       KEY_PLMN_MCC,
    KEY_PLMN_MNC,         KEY_CELL_ID,          KEY_IMSI,
    KEY_PSC,              KEY_HSDPA_CATEGORY,   KEY_HSUPA_CATEGORY,
    KEY_RSCP,             KEY_GS_TEMPERATURE,   KEY_GS_SYSTEM_MODE,
    KEY_GS_WCDMA_BAND,    KEY_GS_WCDMA_CHANNEL, KEY_GS_GMM_STATE,
    KEY_GS_MM_STATE,      KEY_GS_RX_LEVEL,
};

int info_verb(int handle, const Options &options) {
  const int info = get_modem_info(handle);
  const int extra = get_extra_3g_status(handle);
  Report report(options);
  report.add("modem_info", info);
  report.add("extra_status", extra);
  for (const uint32_t id : kInfoKeys) {
    const lib3g::tooling::KeyInfo *key = lib3g::tooling::find_key(id);
    if (key != nullptr) add_key_value(report, options, handle, *key, false);
  }
  // -1: a reply held ERROR (a modem without the vendor commands); the
  // figures it did report are printed all the same.
  return info == -1 || extra == -1 ? kFailed : kOk;
}

int balance_verb(const std::vector<std::string> &args,
                 const Options &options) {
  if (!takes_no_arguments(args, "balance")) return kUsage;
  const int balance = chk_prepaid_value();
  Report report(options);
  report.add("balance", balance == 1   ? "credit"
                        : balance == 0 ? "none"
                                       : "unknown");
  return balance == -1 ? kFailed : kOk;
}

const Verb kRadio("radio",
                  "radio function, data mode, registration, attach state",
                  radio_verb);
const Verb kVersion("version", "version",
                    "modem firmware version (cached when the modem is busy)",
                    version_verb);
const Verb kInfo("info", "serial number, hardware version and extended status",
                 info_verb);
const Verb kBalance("balance", "balance",
                    "prepaid balance by USSD *100#: credit, none or unknown",
                    balance_verb);

}  // namespace
}  // namespace ctl
