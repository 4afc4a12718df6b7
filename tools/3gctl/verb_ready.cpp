// 3gctl ready | prefer-mode [MODE] | reset | link: the readiness check, the
// preferred network mode, the modem reset and the link helpers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

namespace tooling = lib3g::tooling;

// The items a readiness result adds up, by the library's weights.
std::string obtained_items(int result) {
  std::string out;
  for (const tooling::ReadyItem &item : tooling::kReadyItems) {
    if (!tooling::ready_obtained(result, item.weight)) continue;
    if (!out.empty()) out += ',';
    out += item.name;
  }
  return out.empty() ? "none" : out;
}

int ready_verb(int h, const Options &options) {
  const int result = check_modem_info(h);
  const bool publish_only = read_int_key(h, KEY_MARKET_PROFILE, 0) ==
                            tooling::kReadyPublishOnlyProfile;
  Report report(options);
  report.add("result", result);
  // Under that market profile the result is always 0; the items are only
  // published.
  report.add("obtained", publish_only ? "see published values"
                                      : obtained_items(result));
  report.add("model_name", read_text_key(h, KEY_CARD_MODEL_NAME));
  report.add("signal_strength", read_int_key(h, KEY_SIGNAL_STRENGTH, -1));
  report.add("network_name", read_text_key(h, KEY_NETWORK_NAME));
  report.add("service_type", read_int_key(h, KEY_SERVICE_TYPE, -1));
  return result == tooling::kReadyAll || publish_only ? kOk : kFailed;
}

// The USB ID the library works with (0x0000:0x0000 when none is known).
std::string attached_usb_id() {
  int vendor = 0, product = 0;
  get_usbserial_id(&vendor, &product);
  return usb_id_text(vendor, product);
}

bool parse_mode(const std::string &text, int &mode) {
  errno = 0;
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || errno != 0 || value < 0 ||
      value > 255)
    return false;
  mode = static_cast<int>(value);
  return true;
}

// Without MODE: the user's setting, applied as the open applies it. With
// MODE: that mode applied once, the user's setting put back as it was. The
// library picks the modem family's command (none for a family it does not
// know); on a terminal its log shows the exchange when KEY_AT_DEBUG_LOG is
// on.
int prefer_mode_verb(const std::vector<std::string> &args,
                     const Options &options) {
  constexpr const char *kUsageText = "prefer-mode [MODE]";
  if (args.size() > 1) return usage(kUsageText);
  int mode = 0;
  if (!args.empty() && !parse_mode(args[0], mode)) return usage(kUsageText);
  Store store;
  if (!store.ok()) return store_unavailable("prefer-mode");
  const int h = store.handle();
  const std::string setting = read_key(h, KEY_PREFER_MODE);
  if (args.empty()) mode = read_int_key(h, KEY_PREFER_MODE, 0);
  Report report(options);
  report.add("usb_id", attached_usb_id());
  report.add("mode", mode);
  if (args.empty()) {
    report.add("result", set_3g_prefer_mode(h));
    return kOk;
  }
  if (write_varstore(h, KEY_PREFER_MODE, &mode, sizeof mode, 0) != 0) {
    std::fprintf(stderr, "3gctl prefer-mode: cannot write the store\n");
    return kFailed;
  }
  report.add("result", set_3g_prefer_mode(h));
  if (setting.empty())
    unset_varstore(h, KEY_PREFER_MODE);
  else
    write_varstore(h, KEY_PREFER_MODE, setting.data(),
                   static_cast<int>(setting.size()), 0);
  return kOk;
}

int reset_verb(const std::vector<std::string> &args, const Options &options) {
  if (!takes_no_arguments(args, "reset")) return kUsage;
  const std::string usb_id = attached_usb_id();
  const int result = reset_modem();
  Report report(options);
  report.add("usb_id", usb_id);
  report.add("result", result);
  return kOk;
}

int link_verb(int handle, const Options &options) {
  const int links = check_modem_link();
  char ifname[LIB3G_IFNAME_MAX + 1] = "";
  const bool have_ifname = get_3g_ifname(ifname) == 0;
  Report report(options);
  report.add("modem_links", links == 0 ? "same device" : "differ");
  report.add("ifname", have_ifname ? ifname : "none");
  report.add("backup_status", get_3g_backup_status());
  report.add("link_status", get_3g_link_status(handle));
  report.add("error_code", get_3g_err_code());
  report.add("network_type", get_3g_network_type());
  return links == 0 ? kOk : kFailed;
}

const Verb kReady("ready", "readiness check: model name, signal, operator",
                  ready_verb);
const Verb kPreferMode("prefer-mode", "prefer-mode [MODE]",
                       "apply the preferred network mode (MODE: once)",
                       prefer_mode_verb);
const Verb kReset("reset", "reset", "reset the modems that need it",
                  reset_verb);
const Verb kLink("link", "port links, interface name, backup and link state",
                 link_verb);

}  // namespace
}  // namespace ctl
