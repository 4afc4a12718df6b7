// 3gctl status | keys | set KEY VALUE: every status query in turn with the
// keys they publish, the whole store by key name and type, and one key
// written.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib_3g.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

int status_verb(int h, const Options &options) {
  Report report(options);

  const int signal = get_3g_signal_strength(h, 1, 0);
  report.number("signal", signal, signal < 0 ? "no reading" : nullptr);
  int third = 0, fourth = 0;
  if (get_ipwireless_signal_quality(&third, &fourth) == 0)
    report.text("signal_quality",
                Text<32>().add_format("%d,%d", third, fourth).view());
  else
    report.missing("signal_quality");

  char name[LIB3G_NAME_SIZE] = {};
  int service_type = -1;
  get_3g_network_name(h, name, &service_type);
  report.text("operator", name);
  report.number("service_type", service_type,
                meaning(tooling::kServiceTypes, service_type));
  char provider[LIB3G_NAME_SIZE] = {};
  get_provider_name(h, provider);
  report.text("provider", provider);
  char by_imsi[LIB3G_NAME_SIZE] = {};
  get_ind_network_name(by_imsi);
  report.text("operator_by_imsi", by_imsi);
  const int selected = check_cops_string_isp();
  report.number("operator_selected", selected,
                meaning(tooling::kOperatorSelections, selected));

  char imsi[LIB3G_IMSI_SIZE] = {};
  const int imsi_rc = get_imsi(imsi);
  report.text("imsi", without_line_end(imsi));

  const int cfun = get_cfun_status();
  report.number("cfun", cfun, meaning(tooling::kRadioFunctions, cfun));
  const int crm = get_crm_status();
  report.number("crm", crm, meaning(tooling::kDataModes, crm));
  char reg[2] = "";
  const int creg = get_register_status(h, reg);
  report.number("creg", creg, meaning(tooling::kRegStatuses, creg));
  const int cgatt = get_cgatt_value();
  report.number("cgatt", cgatt, meaning(tooling::kAttachStates, cgatt));

  char version[LIB3G_NAME_SIZE] = {};
  const int version_rc = get_3g_card_version(version);
  report.text("version", without_line_end(version));
  const int info = get_modem_info(h);
  report.number("modem_info", info, meaning(tooling::kVendorQueryResults, info));
  const int extra = get_extra_3g_status(h);
  report.number("extra_status", extra,
                meaning(tooling::kVendorQueryResults, extra));
  const int balance = chk_prepaid_value();
  report.number("balance", balance, meaning(tooling::kBalances, balance));

  // What the queries left in the store, by key name.
  for (const tooling::KeyInfo &key : tooling::kKeys)
    if (tooling::is_status_key(key.id))
      add_key_value(report, options, h, key, false);

  const bool answered = signal >= 0 || name[0] != '\0' ||
                        (imsi_rc == 0 && imsi[0] != '\0') || version_rc == 0;
  if (answered) return kOk;
  std::fprintf(stderr,
               "3gctl status: the modem answered none of the queries (signal, "
               "operator, IMSI, version): is it plugged in and on? (try 3gctl "
               "at /dev/modem2 AT)\n");
  return kSilent;
}

int keys_verb(Args args, const Options &options) {
  bool all = false;
  for (int i = 0; i < args.count; ++i) {
    if (std::strcmp(args[i], "--all") != 0) return usage("keys [--all]");
    all = true;
  }
  Store store;
  if (!store.ok()) return store_unavailable("keys");
  Report report(options);
  for (const tooling::KeyInfo &key : tooling::kKeys) {
    if (add_key_value(report, options, store.handle(), key, true) || !all)
      continue;
    if (options.json) {
      report.missing(key.name);
      continue;
    }
    report.text(key.name,
                key.type == tooling::KeyType::kString ? "str -" : "int -");
  }
  return kOk;
}

// A key by its lib_3g.h name (any case) or its hex id, in the catalogue.
const tooling::KeyInfo *parse_key(const char *text) {
  for (const tooling::KeyInfo &k : tooling::kKeys)
    if (strcasecmp(text, k.name) == 0) return &k;
  char *end = nullptr;
  errno = 0;
  const unsigned long id = std::strtoul(text, &end, 16);
  if (errno != 0 || end == text || *end != '\0' || id > 0xffffffffUL ||
      text[0] == '-')
    return nullptr;
  return tooling::find_key(static_cast<uint32_t>(id));
}

int set_verb(Args args, const Options &) {
  constexpr const char *kUsageText = "set KEY VALUE";
  if (args.count != 2) return usage(kUsageText);
  const tooling::KeyInfo *key = parse_key(args[0]);
  if (key == nullptr) {
    // A well-formed hex id that the catalogue lacks has no type to go by.
    char *end = nullptr;
    std::strtoul(args[0], &end, 16);
    if (end != args[0] && *end == '\0' && args[0][0] != '-')
      return bad_argument("set",
                          "%s is not in the key catalogue, so its type is "
                          "unknown: write it with varstore set %s --int N "
                          "(or --str TEXT)",
                          args[0], args[0]);
    return bad_argument("set",
                        "unknown key '%s': give a key name of lib_3g.h (see "
                        "3gctl keys --all) or its hex id",
                        args[0]);
  }
  const char *text = args[1];
  int number = 0;
  if (key->type == tooling::KeyType::kInt) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < INT_MIN ||
        v > INT_MAX) {
      return bad_argument("set", "%s holds an int: '%s' is not a number",
                          key->name, text);
    }
    number = static_cast<int>(v);
  }
  Store store;
  if (!store.ok()) return store_unavailable("set");
  errno = 0;
  const int rc =
      key->type == tooling::KeyType::kInt
          ? write_varstore(store.handle(), key->id, &number, sizeof number, 0)
          : write_varstore(store.handle(), key->id, text,
                           static_cast<int>(std::strlen(text)) + 1, 0);
  if (rc == 0) return kOk;
  const int error = errno;
  std::fprintf(stderr, "3gctl set: cannot write %s in the store %s: %s\n",
               key->name, tooling::store_directory(),
               error != 0 ? std::strerror(error) : "the store refused it");
  return kFailed;
}

}  // namespace

const Verb kStatusVerb = {
    "status", "status",
    "run every status query; print results and keys",
    "Runs every status query in turn (signal, operator and service type,\n"
    "provider, IMSI, radio, registration, attach state, version, serial and\n"
    "extended status, balance) and prints each result, a number with its\n"
    "meaning, then every status key the store holds, by name.\n"
    "\n"
    "Exit status: 0 the modem answered at least one query; 4 it answered\n"
    "none; 5 the store could not be opened.",
    nullptr, status_verb};

const Verb kKeysVerb = {
    "keys", "keys [--all]", "print the store by key name and type",
    "Prints every key of lib_3g.h the store holds as \"NAME int N\" or\n"
    "\"NAME str TEXT\", a number with its meaning, a USB ID with its hex\n"
    "form; --all lists the unset keys too (\"NAME int -\"). PINs show as\n"
    "\"****\".\n"
    "\n"
    "Exit status: 0 listed; 2 bad arguments; 5 the store could not be\n"
    "opened.",
    keys_verb, nullptr};

const Verb kSetVerb = {
    "set", "set KEY VALUE", "write one key of the store",
    "Writes VALUE under KEY, a key name of lib_3g.h (KEY_PIN_CODE,\n"
    "KEY_MARKET_PROFILE; any case) or its hex id, typed by the key catalogue:\n"
    "an int key takes a decimal or 0x number, a string key the text. Prints\n"
    "nothing. (varstore sets keys outside the catalogue.)\n"
    "\n"
    "Exit status: 0 written; 1 the store could not be written (the message\n"
    "says why); 2 an unknown key or a value that is not a number; 5 the\n"
    "store could not be opened.",
    set_verb, nullptr};

}  // namespace ctl
