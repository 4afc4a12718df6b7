// 3gctl status | keys: every status query in turn with the keys they
// publish, and the whole store by key name and type.
#include <cstdio>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

int status_verb(int h, const Options &options) {
  Report report(options);

  const int signal = get_3g_signal_strength(h, 1, 0);
  report.add("signal", signal);
  int third = 0, fourth = 0;
  if (get_ipwireless_signal_quality(&third, &fourth) == 0)
    report.add("signal_quality", std::to_string(third) + "," + std::to_string(fourth));
  else
    report.add_missing("signal_quality");

  char name[LIB3G_NAME_SIZE] = {};
  int service_type = -1;
  get_3g_network_name(h, name, &service_type);
  report.add("operator", std::string(name));
  report.add("service_type", service_type);
  char provider[LIB3G_NAME_SIZE] = {};
  get_provider_name(h, provider);
  report.add("provider", std::string(provider));
  char by_imsi[LIB3G_NAME_SIZE] = {};
  get_ind_network_name(by_imsi);
  report.add("operator_by_imsi", std::string(by_imsi));
  report.add("operator_selected", check_cops_string_isp());

  char imsi[LIB3G_IMSI_SIZE] = {};
  const int imsi_rc = get_imsi(imsi);
  report.add("imsi", without_line_end(imsi));

  report.add("cfun", get_cfun_status());
  report.add("crm", get_crm_status());
  char reg[2] = "";
  report.add("creg", get_register_status(h, reg));
  report.add("cgatt", get_cgatt_value());

  char version[LIB3G_NAME_SIZE] = {};
  const int version_rc = get_3g_card_version(version);
  report.add("version", without_line_end(version));
  report.add("modem_info", get_modem_info(h));
  report.add("extra_status", get_extra_3g_status(h));
  const int balance = chk_prepaid_value();
  report.add("balance", balance == 1 ? "credit" : balance == 0 ? "none" : "unknown");

  // What the queries left in the store, by key name.
  for (const lib3g::tooling::KeyInfo &key : lib3g::tooling::kKeys)
    if (lib3g::tooling::is_status_key(key.id))
      add_key_value(report, options, h, key, false);

  const bool answered = signal >= 0 || name[0] != '\0' ||
                        (imsi_rc == 0 && imsi[0] != '\0') || version_rc == 0;
  return answered ? kOk : kSilent;
}

int keys_verb(const std::vector<std::string> &args, const Options &options) {
  bool all = false;
  for (const std::string &a : args) {
    if (a != "--all") {
      return usage("keys [--all]");
    }
    all = true;
  }
  Store store;
  if (!store.ok()) return store_unavailable("keys");
  Report report(options);
  for (const lib3g::tooling::KeyInfo &key : lib3g::tooling::kKeys) {
    if (add_key_value(report, options, store.handle(), key, true) || !all)
      continue;
    if (options.json) {
      report.add_missing(key.name);
    } else {
      report.add(key.name, key.type == lib3g::tooling::KeyType::kString
                               ? "str -"
                               : "int -");
    }
  }
  return kOk;
}

const Verb kStatus("status", "run every status query; print the results and the "
                   "published keys by name",
                   status_verb);
const Verb kKeys("keys", "keys [--all]",
                 "print the store by key name and type (--all: unset keys too)",
                 keys_verb);

}  // namespace
}  // namespace ctl
