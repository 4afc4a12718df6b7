// Signal strength: the standard signal-quality query for most modems, the
// indicator level of the Sony Ericsson phone, the IPWireless card behind
// its driver's status file, and the iBurst cards through the wireless
// tools. The figure is published in KEY_SIGNAL_STRENGTH as a percentage.
#include <string_view>

#include "core/ports.h"
#include "core/exchange.h"
#include "core/files.h"
#include "core/store.h"
#include "core/text.h"
#include "core/textfile.h"
#include "device/families.h"
#include "lib_3g.h"
#include "status/parse.h"
#include "status/queries.h"

namespace lib3g {
namespace {

constexpr const char *kCsq = "AT+CSQ\r";
constexpr const char *kCsqQuery = "AT+CSQ?\r";

// Phones that report the signal only as an indicator level (0-5), asked
// on their own port.
struct IndicatorDevice {
  UsbId id;
  const char *port;
};
constexpr IndicatorDevice kIndicatorDevices[] = {
    {.id = modem::kSonyEricssonD0cf, .port = "/dev/ttyUSB1"},  // Sony Ericsson
};

// Modems whose signal query must go to the primary port.
constexpr UsbId kPrimaryPortSignal[] = {modem::kAirplusMcd800};

// IPWireless data cards (kIpWirelessCards) report the quality in percent.
// iBurst devices: by card ID, and by USB ID.
constexpr UsbId kIburstCards[] = {card::kIburst};
constexpr UsbId kIburstUsb[] = {modem::kKyoceraIburst};

const IndicatorDevice *indicator_device(UsbId id) {
  for (const IndicatorDevice &device : kIndicatorDevices)
    if (device.id == id) return &device;
  return nullptr;
}

// The Sony Ericsson phone: level 0-5 from "+CIND:", published as 0-100.
// A level of 0 may mean the radio is off; it is switched on for the next
// query.
int indicator_signal(int handle, const IndicatorDevice &device, char *reply,
                     Wait wait) {
  const Answer cind = ask(device.port, "AT+CIND?\r", reply, wait);
  if (cind.failed()) return -1;
  const IndicatorAnswer kind = indicator_answer(cind.reply);
  if (kind != IndicatorAnswer::kIndicators) {
    if (kind == IndicatorAnswer::kRefused)
      store_write_int(handle, KEY_SIGNAL_STRENGTH, 0);
    return -1;
  }
  int level = -1;
  if (!parse_indicator_level(cind.reply.text(), level) || level < 0 ||
      level > 5)
    return 0;
  const int value = level * 20;
  if (value == 0) {
    // A radio state the answer does not name counts as on.
    const Answer cfun = ask(kPrimaryPort, "AT+CFUN?\r", reply, Wait{1, 0});
    int state = 1;
    if (!cfun.failed() && parse_cfun(cfun.reply, state) && state != 1)
      (void)ask(kPrimaryPort, "AT+CFUN=1\r", reply, Wait{1, 0});
  }
  store_write_int(handle, KEY_SIGNAL_STRENGTH, value);
  return value;
}

// The IPWireless card answers on one of two ports; the secondary port link
// is pointed at the one that answers. False when the driver reports the
// card as not ready.
bool prepare_ipwireless(char *reply) {
  int ready = -1;
  if (read_int_file("/proc/ipw", ready) && ready != 1) return false;
  if (ask("/dev/ttyIPWp8", "AT\r", reply, Wait{1, 0}).answered())
    run_command("ln -sf /dev/ttyIPWp8 /var/dev/modem2");
  else
    run_command("ln -sf /dev/ttyIPWp0 /var/dev/modem2");
  return true;
}

// iBurst: the signal of the wireless interface "ib0", as the wireless
// tools print it, through a file.
int iburst_signal(int handle) {
  constexpr const char *kFile = "/var/config/3g_signal_strength";
  run_into_file(
      "iwconfig ib0 | grep \"Signal\" | awk -F ' ' '{print $4}' | "
      "awk -F \"[:=]\" '{print $2}' | awk -F '/' '{print $1}'",
      kFile);
  int value = -1;
  if (!read_int_file(kFile, value)) return -1;
  store_write_int(handle, KEY_SIGNAL_STRENGTH, value);
  return value;
}

// Publishes the percentage of a raw figure and returns it; a raw value the
// conversion does not know is returned unpublished.
int publish_signal(int handle, int raw, bool ipwireless) {
  const std::optional<int> percent = signal_percentage(raw, ipwireless);
  if (!percent) return raw;
  store_write_int(handle, KEY_SIGNAL_STRENGTH, *percent);
  return *percent;
}

}  // namespace
}  // namespace lib3g

using lib3g::UsbId;

namespace lib3g {

int signal_strength(const ModemContext &c, Wait wait) {
  char reply[LIB3G_REPLY_SIZE] = {};
  const int handle = c.handle;
  const UsbId id = c.usb;
  const char *port = lib3g::kSecondaryPort;

  if (const lib3g::IndicatorDevice *device = lib3g::indicator_device(id))
    return lib3g::indicator_signal(handle, *device, reply, wait);

  const UsbId card = c.card;
  const bool ipwireless = lib3g::in_table(lib3g::kIpWirelessCards, card);
  if (ipwireless && !lib3g::prepare_ipwireless(reply)) return -1;
  if (lib3g::in_table(lib3g::kIburstCards, card) ||
      lib3g::in_table(lib3g::kIburstUsb, id))
    return lib3g::iburst_signal(handle);

  // "AT+CSQ\r" first; a modem that refuses it is asked "AT+CSQ?\r" on the
  // primary port once.
  constexpr const char *kCommands[] = {lib3g::kCsq, lib3g::kCsqQuery};
  for (int attempt = 0; attempt < 2; ++attempt) {
    const char *command = kCommands[attempt];
    if (attempt > 0 || lib3g::in_table(lib3g::kPrimaryPortSignal, id))
      port = lib3g::kPrimaryPort;
    const lib3g::Answer a = lib3g::ask(port, command, reply, wait);
    // A silent modem: the last published figure stands.
    if (!a.answered())
      return lib3g::store_read_int(handle, KEY_SIGNAL_STRENGTH, -1);
    if (lib3g::holds_signal_quality(a.reply)) {
      int raw = -1;
      (void)lib3g::parse_signal_quality(a.reply.text(), raw);
      return lib3g::publish_signal(handle, raw, ipwireless);
    }
  }
  lib3g::store_write_int(handle, KEY_SIGNAL_STRENGTH, 0);
  return -1;
}

}  // namespace lib3g

extern "C" {

int get_3g_signal_strength(int handle, int wait_seconds,
                           int wait_microseconds) {
  return lib3g::signal_strength(lib3g::modem_context(handle),
                                lib3g::Wait{wait_seconds, wait_microseconds});
}

int get_ipwireless_signal_quality(int *third, int *fourth) {
  char reply[LIB3G_REPLY_SIZE] = {};
  const lib3g::Answer a =
      lib3g::ask(lib3g::kSecondaryPort, lib3g::kCsq, reply, lib3g::Wait{1, 0});
  if (!a.answered()) return -1;
  lib3g::IpWirelessQuality quality;
  if (!lib3g::parse_ipwireless_quality(a.reply.text(), quality)) return -1;
  if (quality.has_third && third != nullptr) *third = quality.third;
  if (quality.has_fourth && fourth != nullptr) *fourth = quality.fourth;
  return 0;
}

}  // extern "C"
