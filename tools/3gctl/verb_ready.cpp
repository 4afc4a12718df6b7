// 3gctl ready | prefer-mode [MODE] | reset | link: the readiness check, the
// preferred network mode, the modem reset and the link helpers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bringup/helpers.h"
#include "core/store.h"
#include "device/families.h"
#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

int usage(const char *text) {
  std::fprintf(stderr, "usage: 3gctl %s\n", text);
  return kUsage;
}

std::string usb_id_text(lib3g::UsbId id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%04x:0x%04x", id.vendor, id.product);
  return text;
}

std::string store_text(int handle, uint32_t key) {
  char value[LIB3G_NAME_SIZE] = "";
  lib3g::store_read_str(handle, key, value, sizeof value);
  return value;
}

// The readiness result is the sum of the weights of the items obtained:
// model name 1, signal 3, network name 5.
std::string obtained_items(int result) {
  std::string out;
  const bool network = result >= 5;
  const int rest = network ? result - 5 : result;
  const bool signal = rest >= 3;
  const bool model = (signal ? rest - 3 : rest) == 1;
  for (const auto &[got, name] :
       {std::pair<bool, const char *>{model, "model_name"},
        {signal, "signal_strength"},
        {network, "network_name"}}) {
    if (!got) continue;
    if (!out.empty()) out += ',';
    out += name;
  }
  return out.empty() ? "none" : out;
}

int ready_verb(const std::vector<std::string> &args, const Options &options) {
  if (!args.empty()) return usage("ready");
  lib3g::OwnStore store;
  if (!store.ok()) return store_unavailable("ready");
  const int h = store.handle();
  const int result = check_modem_info(h);
  const int profile = lib3g::store_read_int(h, KEY_MARKET_PROFILE, 0);
  Report report(options);
  report.add("result", result);
  // Market profile 18 always reports 0; its items are only published.
  report.add("obtained", profile == 18 ? "see published values"
                                       : obtained_items(result));
  report.add("model_name", store_text(h, KEY_CARD_MODEL_NAME));
  report.add("signal_strength",
             lib3g::store_read_int(h, KEY_SIGNAL_STRENGTH, -1));
  report.add("network_name", store_text(h, KEY_NETWORK_NAME));
  report.add("service_type", lib3g::store_read_int(h, KEY_SERVICE_TYPE, -1));
  return result == 9 || profile == 18 ? kOk : kFailed;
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

// Without MODE: the user's setting, applied as the open does. With MODE:
// that mode's command is sent once, the setting left as it is.
int prefer_mode_verb(const std::vector<std::string> &args,
                     const Options &options) {
  constexpr const char *kUsageText = "prefer-mode [MODE]";
  if (args.size() > 1) return usage(kUsageText);
  int mode = 0;
  if (!args.empty() && !parse_mode(args[0], mode)) return usage(kUsageText);
  lib3g::OwnStore store;
  if (!store.ok()) return store_unavailable("prefer-mode");
  if (args.empty()) mode = lib3g::store_read_int(store.handle(),
                                                 KEY_PREFER_MODE, 0);
  const lib3g::UsbId id = lib3g::attached_usb_id();
  Report report(options);
  report.add("usb_id", usb_id_text(id));
  report.add("mode", mode);
  lib3g::PreferModeCommand command{};
  if (!lib3g::prefer_mode_command(id, mode, command)) {
    report.add("command", "none");
    return kFailed;
  }
  report.add("port", command.port);
  report.add("command", without_line_end(command.command));
  if (args.empty()) {
    set_3g_prefer_mode(store.handle());
    return kOk;
  }
  static char reply[LIB3G_REPLY_SIZE];
  const int n = send_AT_command(command.port, command.command, reply, 1, 0);
  report.add("reply", n > 0 ? without_line_end(reply) : n == 0 ? "(silent)" : "(failed)");
  return n > 0 ? kOk : n == 0 ? kSilent : kFailed;
}

int reset_verb(const std::vector<std::string> &args, const Options &options) {
  if (!args.empty()) return usage("reset");
  const lib3g::UsbId id = lib3g::attached_usb_id();
  const int result = reset_modem();
  Report report(options);
  report.add("usb_id", usb_id_text(id));
  report.add("result", result);
  return kOk;
}

int link_verb(const std::vector<std::string> &args, const Options &options) {
  if (!args.empty()) return usage("link");
  lib3g::OwnStore store;
  if (!store.ok()) return store_unavailable("link");
  const int links = check_modem_link();
  char ifname[LIB3G_IFNAME_MAX + 1] = "";
  const bool have_ifname = get_3g_ifname(ifname) == 0;
  Report report(options);
  report.add("modem_links", links == 0 ? "same device" : "differ");
  report.add("ifname", have_ifname ? ifname : "none");
  report.add("backup_status", get_3g_backup_status());
  report.add("link_status", get_3g_link_status(store.handle()));
  report.add("error_code", get_3g_err_code());
  report.add("network_type", get_3g_network_type());
  return links == 0 ? kOk : kFailed;
}

const Verb kReady("ready", "ready",
                  "readiness check: model name, signal, operator", ready_verb);
const Verb kPreferMode("prefer-mode", "prefer-mode [MODE]",
                       "show and send the preferred-mode command",
                       prefer_mode_verb);
const Verb kReset("reset", "reset", "reset the modems that need it",
                  reset_verb);
const Verb kLink("link", "link",
                 "port links, interface name, backup and link state",
                 link_verb);

}  // namespace
}  // namespace ctl
