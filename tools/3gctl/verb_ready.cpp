// 3gctl ready | prefer-mode [MODE] | reset | link: the readiness check, the
// preferred network mode, the modem reset and the link helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib_3g.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

// The items a readiness result adds up, by the library's weights; `want`
// false lists those it lacks.
Text<96> ready_items(int result, bool want) {
  // With weights 1, 3 and 5 every combination has a different sum, so the result alone tells which
  // items came. A result of 4 is 1 + 3: `want` true lists those two items, `want` false the one of
  // weight 5.
  Text<96> out;
  for (const tooling::ReadyItem &item : tooling::kReadyItems) {
    if (tooling::ready_obtained(result, item.weight) != want) continue;
    if (!out.empty()) out.add(", ");
    out.add(item.name);
  }
  // Keeps the callers' sentences whole, as in "obtained: none" for a result of 0.
  if (out.empty()) out.add("none");
  return out;
}

int ready_verb(int h, const Options &options) {
  // Has to run before the keys are read below, because it publishes the values that the report
  // shows.
  const int result = check_modem_info(h);
  // Tells a 0 that is normal under this profile from a 0 that means nothing was obtained. An unset
  // profile reads as 0 and so gets the ordinary treatment.
  const bool publish_only = read_int_key(h, KEY_MARKET_PROFILE, 0) ==
                            tooling::kReadyPublishOnlyProfile;
  const int service_type = read_int_key(h, KEY_SERVICE_TYPE, -1);
  {
    Report report(options);
    // Under that market profile the result is always 0; the items are only
    // published.
    Text<128> got;
    if (publish_only)
      got.add("market profile 18: the items are only published");
    else
      got.add("obtained: ").add(ready_items(result, true).view());
    report.number("result", result, got.c_str());
    report.text("model_name", read_text_key(h, KEY_CARD_MODEL_NAME).view());
    report.number("signal_strength", read_int_key(h, KEY_SIGNAL_STRENGTH, -1));
    report.text("network_name", read_text_key(h, KEY_NETWORK_NAME).view());
    report.number("service_type", service_type,
                  meaning(tooling::kServiceTypes, service_type));
  }
  // The second condition is needed because the publish-only profile gives 0, which would otherwise
  // count as every item missing.
  if (result == tooling::kReadyAll || publish_only) return kOk;
  std::fprintf(stderr,
               "3gctl ready: the modem did not report %s within the check's "
               "tries (a modem still searching for a network; try again, or "
               "3gctl signal and 3gctl operator)\n",
               ready_items(result, false).c_str());
  return kFailed;
}

// The USB ID the library works with (0x0000:0x0000 when none is known).
Text<32> attached_usb_id() {
  // The lookup's result is not checked: the zeros set here are what gets formatted when no ID is
  // known.
  int vendor = 0, product = 0;
  get_usbserial_id(&vendor, &product);
  return usb_id_text(vendor, product);
}

// A mode by number (0 to 255) or by its name in tooling::kPreferModes
// ("3G only").
bool parse_mode(const char *text, int &mode) {
  for (const tooling::ValueMeaning &named : tooling::kPreferModes) {
    if (std::strcmp(text, named.meaning) != 0) continue;
    mode = named.value;
    return true;
  }
  errno = 0;
  char *end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < 0 || value > 255)
    return false;
  mode = static_cast<int>(value);
  return true;
}

// Expects the errno value the caller saw after clearing it before the write; 0 therefore means a
// refusal without a system error. Returns kFailed so that callers can return the call directly.
int store_write_failed(const char *verb, const char *key, int error) {
  std::fprintf(stderr, "3gctl %s: cannot write %s in the store %s: %s\n", verb,
               key, tooling::store_directory(),
               error != 0 ? std::strerror(error) : "the store refused it");
  return kFailed;
}

// Without MODE: the user's setting, applied as the open applies it. With
// MODE: that mode applied once, the user's setting put back as it was. The
// library picks the modem family's command (none for a family it does not
// know); on a terminal its log shows the exchange when KEY_AT_DEBUG_LOG is
// on.
int prefer_mode_verb(Args args, const Options &options) {
  constexpr const char *kUsageText = "prefer-mode [MODE]";
  if (args.count > 1) return usage(kUsageText);
  int mode = 0;
  if (!args.empty() && !parse_mode(args[0], mode)) {
    std::fprintf(stderr,
                 "3gctl prefer-mode: MODE is a number from 0 to 255 or the "
                 "name of one (\"3G only\"; 3gctl prefer-mode --help)\n");
    return usage(kUsageText);
  }
  Store store;
  if (!store.ok()) return store_unavailable("prefer-mode");
  const int h = store.handle();
  static KeyValue setting;
  read_key(h, KEY_PREFER_MODE, setting);
  if (args.empty()) mode = read_int_key(h, KEY_PREFER_MODE, 0);
  Report report(options);
  report.text("usb_id", attached_usb_id().view());
  report.number("mode", mode, tooling::prefer_mode_name(mode));
  if (args.empty()) {
    report.number("result", set_3g_prefer_mode(h));
    return kOk;
  }
  errno = 0;
  if (write_varstore(h, KEY_PREFER_MODE, &mode, sizeof mode, 0) != 0)
    return store_write_failed("prefer-mode", "KEY_PREFER_MODE", errno);
  report.number("result", set_3g_prefer_mode(h));
  errno = 0;
  const int restored =
      setting.size == 0
          ? unset_varstore(h, KEY_PREFER_MODE)
          : write_varstore(h, KEY_PREFER_MODE, setting.bytes, setting.size, 0);
  if (restored != 0)
    return store_write_failed("prefer-mode", "KEY_PREFER_MODE back", errno);
  return kOk;
}

int reset_verb(Args args, const Options &options) {
  if (!takes_no_arguments(args, "reset")) return kUsage;
  // Read before the reset, because a modem being reset can drop off the bus and its ID could then
  // no longer be found.
  const Text<32> usb_id = attached_usb_id();
  const int result = reset_modem();
  Report report(options);
  report.text("usb_id", usb_id.view());
  report.number("result", result);
  return kOk;
}

// The device a router link points at, as the library recorded it in
// "/var/config/modem" or "/var/config/modem2" ("" when the link is
// missing). A regular file only, never through a link, never waiting on a
// FIFO: "/var/config" is open to every process.
Text<32> recorded_device(const char *file) {
  Text<32> device;
  const int fd = open(rooted(file).c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return device;
  std::FILE *f =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "r") : nullptr;
  if (f == nullptr) {
    close(fd);
    return device;
  }
  char word[32] = "";
  if (std::fscanf(f, "%31s", word) == 1) device.add(word);
  std::fclose(f);
  return device;
}

// What 3g-action's keeper published about the data link, each name with
// "link_" before it (as 3g-action status shows them without).
void report_keeper(Report &report, int handle) {
  for (const tooling::LinkField &f : tooling::kLinkFields) {
    char name[32];
    std::snprintf(name, sizeof name, "link_%s", f.name);
    if (f.type == tooling::KeyType::kInt) {
      int value = 0;
      const bool set =
          read_varstore(handle, f.id, &value, sizeof value, 0) >= 0;
      if (f.id == KEY_LINK_STATE) {
        if (!set) value = LIB3G_LINK_DOWN;
        report.number(name, value, meaning(tooling::kLinkStates, value));
      } else if (set) {
        report.number(name, value);
      } else {
        report.missing(name);
      }
      continue;
    }
    char text[96] = {};
    if (read_varstore(handle, f.id, text, sizeof text - 1, 0) >= 0 &&
        text[0] != '\0')
      report.text(name, text);
    else
      report.missing(name);
  }
}

// What check_modem_link's result means, by what the two links lead to: it
// compares the two device names, so a missing link also gives nonzero.
const char *links_meaning(int links, const Text<32> &modem,
                          const Text<32> &modem2) {
  if (modem.empty() && modem2.empty())
    return "neither link exists: no modem is linked";
  if (modem.empty()) return "/var/dev/modem is missing: no data port";
  if (modem2.empty()) return "/var/dev/modem2 is missing: no command port";
  if (links == 0) return "the same device: one port for data and commands";
  return "two devices: a data port and a command port, as most modems have";
}

// A link's device, "none" (null in JSON) when the link is missing.
void add_device(Report &report, const char *name, const Text<32> &device) {
  if (device.empty())
    report.missing(name, "none");
  else
    report.text(name, device.view());
}

int link_verb(int handle, const Options &options) {
  const int links = check_modem_link();
  const Text<32> modem = recorded_device("/var/config/modem");
  const Text<32> modem2 = recorded_device("/var/config/modem2");
  char ifname[LIB3G_IFNAME_MAX + 1] = "";
  const bool have_ifname = get_3g_ifname(ifname) == 0;
  const int backup = get_3g_backup_status();
  {
    Report report(options);
    report.number("modem_links", links, links_meaning(links, modem, modem2));
    add_device(report, "modem", modem);
    add_device(report, "modem2", modem2);
    if (have_ifname)
      report.text("ifname", ifname);
    else
      report.missing("ifname", "none");
    report.number("backup_status", backup,
                  backup == 0 ? "the backup link is stopped"
                              : "the backup link runs");
    report.number("link_status", get_3g_link_status(handle));
    report.number("error_code", get_3g_err_code());
    report.number("network_type", get_3g_network_type());
    report_keeper(report, handle);
  }
  if (!modem.empty() && !modem2.empty()) return kOk;
  std::fprintf(stderr,
               "3gctl link: %s is missing: the router has not linked the "
               "modem's ports (is the modem plugged in?)\n",
               modem.empty() ? "/var/dev/modem" : "/var/dev/modem2");
  return kFailed;
}

}  // namespace

const Verb kReadyVerb = {
    "ready",
    "ready",
    "readiness check: model name, signal, operator",
    "Runs the readiness check of the open (check_modem_info): asks for the\n"
    "model name, a signal and the operator until each comes or its tries run\n"
    "out (this can take minutes), publishing each. Prints result, the sum\n"
    "of the weights of the items obtained (model name 1, signal 3, operator\n"
    "5: 9 is all) with the items named, and the published values.\n"
    "\n"
    "Exit status: 0 every item came (or market profile 18, where the check\n"
    "only publishes); 1 an item did not come (the message names it); 5 the\n"
    "store could not be opened.",
    nullptr,
    ready_verb};

const Verb kPreferModeVerb = {
    "prefer-mode",
    "prefer-mode [MODE]",
    "apply the preferred network mode (MODE: once)",
    "Without MODE, applies the user's KEY_PREFER_MODE as the open does;\n"
    "with MODE (0 to 255, or its name), applies that mode once and puts the\n"
    "setting back. The modes: 0 \"automatic\", 1 \"2G only\", 2 \"3G only\",\n"
    "3 \"2G first\", 4 \"3G first\", 5 to 8 \"BandLuxe network type 5\" to 8.\n"
    "The library sends the modem family's command (none for a family it does\n"
    "not know, or for a mode the family has no command for). Prints usb_id,\n"
    "mode (with its name) and result (always 0: the modem's reply is not\n"
    "examined).\n"
    "\n"
    "Exit status: 0 applied; 1 the store could not be written (the message\n"
    "says why); 2 bad arguments; 5 the store could not be opened.",
    prefer_mode_verb,
    nullptr};

const Verb kResetVerb = {
    "reset",
    "reset",
    "reset the modems that need it",
    "Runs reset_modem: the two modems that need it (0x0fce:0xd0cf,\n"
    "0x1004:0x61aa) have the 3G link stopped and, for the first, are asked to\n"
    "reset; any other modem is left alone. Prints usb_id and result (0).\n"
    "\n"
    "Exit status: 0 always.",
    reset_verb,
    nullptr};

const Verb kLinkVerb = {
    "link",
    "link",
    "port links, interface name, backup and link state",
    "Checks where the router's links /var/dev/modem and /var/dev/modem2\n"
    "point (check_modem_link; recorded in /var/config/modem and modem2) and\n"
    "reads the link helpers' state. Prints modem_links (0 the same device,\n"
    "nonzero two devices: both are healthy, most modems have a separate\n"
    "command port; nonzero also when a link is missing, and its meaning\n"
    "says which), the two devices and ifname (\"none\", null in JSON, when\n"
    "missing), backup_status, link_status,\n"
    "error_code and network_type; then what 3g-action's keeper published\n"
    "(KEY_LINK_...): link_state (0 down, 1 dialling, 2 up, 3 waiting, 4\n"
    "given up), link_reason, link_since, link_attempts, link_address,\n"
    "link_dns1, link_dns2, link_rx_bytes, link_tx_bytes and link_step.\n"
    "\n"
    "Exit status: 0 both links exist; 1 a link is missing (the message says\n"
    "which); 5 the store could not be opened.",
    nullptr,
    link_verb};

}  // namespace ctl
