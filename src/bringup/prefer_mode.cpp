// The user's preferred radio technology (KEY_PREFER_MODE: automatic, 3G
// only, 2G only, ...). There is no common AT command for it: each modem
// family has its own command and its own numbering, one row per family here.
#include "bringup/helpers.h"
#include "bringup/steps.h"

#include "core/short_list.h"
#include "core/store.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

constexpr int kModes = 9;  // mode values 0 to 8

struct PreferModeRow {
  ShortList<UsbId, 3> ids;
  const char *port;
  // Indexed by mode value; nullptr: the family has no command for it.
  const char *commands[kModes];
};

constexpr PreferModeRow kPreferModeRows[] = {
    {.ids = {modem::kStEricsson226e},
     .port = "/dev/modem2",
     .commands =
     {"AT^SYSCONFIG=2,2,0,2\r", "AT^SYSCONFIG=13,1,0,2\r",
      "AT^SYSCONFIG=15,2,0,2\r", "AT^SYSCONFIG=2,1,0,2\r",
      "AT^SYSCONFIG=2,2,0,2\r", nullptr, nullptr, nullptr, nullptr}},
    {.ids = {modem::kOption7601},
     .port = "/dev/modem",
     .commands =
     {"AT_OPSYS=3,2\r", "AT_OPSYS=0,2\r", "AT_OPSYS=1,2\r", nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr}},
    // Selected by band mask; the parameters stand in double quotes.
    {.ids = {modem::kSiemens0040, modem::kSiemens0047},
     .port = "/dev/modem",
     .commands =
     {"at^scfg=\"radio/band\",\"127\"\r", "at^scfg=\"radio/band\",\"15\"\r",
      "at^scfg=\"radio/band\",\"112\"\r", nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr}},
    // BandLuxe: the only family with modes 5 to 8 (passed on unchanged).
    {.ids = {modem::kBandluxe1007, modem::kBandluxe1008, modem::kBandluxeC321},
     .port = "/dev/modem",
     .commands =
     {"AT$PREFNETTYPE=2\r", "AT$PREFNETTYPE=4\r", "AT$PREFNETTYPE=0\r",
      "AT$PREFNETTYPE=3\r", "AT$PREFNETTYPE=1\r", "AT$PREFNETTYPE=5\r",
      "AT$PREFNETTYPE=6\r", "AT$PREFNETTYPE=7\r", "AT$PREFNETTYPE=8\r"}},
    {.ids = {modem::kSierra683c, modem::kSierra6802, modem::kSierraUsb306},
     .port = "/dev/modem2",
     .commands =
     {"AT!SELRAT=0\r", "AT!SELRAT=2\r", "AT!SELRAT=1\r", "AT!SELRAT=4\r",
      "AT!SELRAT=3\r", nullptr, nullptr, nullptr, nullptr}},
    {.ids = {modem::kQuantaEa05, modem::kQuantaEa06},
     .port = "/dev/modem2",
     .commands =
     {"AT*QCMO=4\r", "AT*QCMO=13\r", "AT*QCMO=14\r", "AT*QCMO=13\r",
      "AT*QCMO=14\r", nullptr, nullptr, nullptr, nullptr}},
    {.ids = {modem::kZte0073, modem::kZteAc2726},
     .port = "/dev/modem",
     .commands =
     {"AT^PREFMODE=8\r", "AT^PREFMODE=2\r", "AT^PREFMODE=4\r", nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr}},
    {.ids = {modem::kZteMc2716, modem::kLongcheer9e00},
     .port = "/dev/modem2",
     .commands =
     {"AT^PREFMODE=8\r", "AT^PREFMODE=2\r", "AT^PREFMODE=4\r",
      "AT^PREFMODE=8\r", "AT^PREFMODE=8\r", nullptr, nullptr, nullptr,
      nullptr}},
    {.ids = {modem::kLongcheer9603},
     .port = "/dev/modem2",
     .commands =
     {"AT+MODODR=2\r", "AT+MODODR=3\r", "AT+MODODR=1\r", "AT+MODODR=4\r",
      "AT+MODODR=2\r", nullptr, nullptr, nullptr, nullptr}},
    {.ids = {modem::kZte1300},
     .port = "/dev/modem2",
     .commands =
     {"AT+ZSNT=0,0,0\r", "AT+ZSNT=1,0,0\r", "AT+ZSNT=2,0,0\r",
      "AT+ZSNT=0,0,1\r", "AT+ZSNT=0,0,2\r", nullptr, nullptr, nullptr,
      nullptr}},
    // The technology is chosen as a radio function level.
    {.ids = {modem::kEricsson190d, modem::kEricsson1910, modem::kEricsson1919},
     .port = "/dev/modem2",
     .commands =
     {"AT+CFUN=1\r", "AT+CFUN=5\r", "AT+CFUN=6\r", "AT+CFUN=5\r", "AT+CFUN=6\r",
      nullptr, nullptr, nullptr, nullptr}},
    {.ids = {modem::kStEricsson231f, modem::kAzureWave3366},
     .port = "/dev/modem2",
     .commands =
     {"AT+CFUN=1\r", "AT+CFUN=5\r", "AT+CFUN=6\r", nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr}},
};

}  // namespace

bool prefer_mode_command(UsbId id, int mode, PreferModeCommand &out) {
  for (const PreferModeRow &row : kPreferModeRows) {
    if (!in_table(row.ids, id)) continue;
    if (mode < 0 || mode >= kModes || row.commands[mode] == nullptr)
      return false;
    out = {row.port, row.commands[mode]};
    return true;
  }
  return false;
}

int apply_prefer_mode(const ModemContext &c) {
  const int handle = c.handle;
  const lib3g::UsbId id = c.usb;
  const int mode = lib3g::store_read_int(handle, KEY_PREFER_MODE, 0);
  lib3g::PreferModeCommand command{};
  if (!lib3g::prefer_mode_command(id, mode, command)) return 0;
  lib3g::send_command(command.port, command.command);
  return 0;
}

}  // namespace lib3g

extern "C" {

int set_3g_prefer_mode(int handle) {
  return lib3g::apply_prefer_mode(lib3g::modem_context(handle));
}

}  // extern "C"
