// The user's preferred radio technology (KEY_PREFER_MODE: automatic, 3G
// only, 2G only, ...). There is no common AT command for it: each modem
// family has its own command and its own numbering, one row per family here.
#include "bringup/helpers.h"
#include "bringup/steps.h"

#include "core/short_list.h"
#include "core/store.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"

namespace lib3g {
namespace {

// A family's command for each value of KEY_PREFER_MODE, named as
// tooling::kPreferModes names the values; nullptr: the family has none.
struct ModeCommands {
  const char *automatic = nullptr;
  const char *only_2g = nullptr;
  const char *only_3g = nullptr;
  const char *first_2g = nullptr;
  const char *first_3g = nullptr;
  const char *bandluxe_5 = nullptr;
  const char *bandluxe_6 = nullptr;
  const char *bandluxe_7 = nullptr;
  const char *bandluxe_8 = nullptr;
};

// The field of each mode value, in the order of tooling::kPreferModes.
constexpr const char *ModeCommands::*kByMode[] = {
    &ModeCommands::automatic,  &ModeCommands::only_2g,
    &ModeCommands::only_3g,    &ModeCommands::first_2g,
    &ModeCommands::first_3g,   &ModeCommands::bandluxe_5,
    &ModeCommands::bandluxe_6, &ModeCommands::bandluxe_7,
    &ModeCommands::bandluxe_8,
};

constexpr int kModes = sizeof kByMode / sizeof kByMode[0];

constexpr bool modes_in_value_order() {
  int value = 0;
  for (const tooling::ValueMeaning &mode : tooling::kPreferModes)
    if (mode.value != value++) return false;
  return value == kModes;
}
static_assert(modes_in_value_order(),
              "a command field for each mode of lib_3g_tooling.h, in order");

struct PreferModeRow {
  ShortList<UsbId, 3> ids;
  const char *port;
  ModeCommands commands;
};

constexpr PreferModeRow kPreferModeRows[] = {
    {.ids = {modem::kStEricsson226e},
     .port = "/dev/modem2",
     .commands = {.automatic = "AT^SYSCONFIG=2,2,0,2\r",
                  .only_2g = "AT^SYSCONFIG=13,1,0,2\r",
                  .only_3g = "AT^SYSCONFIG=15,2,0,2\r",
                  .first_2g = "AT^SYSCONFIG=2,1,0,2\r",
                  .first_3g = "AT^SYSCONFIG=2,2,0,2\r"}},
    {.ids = {modem::kOption7601},
     .port = "/dev/modem",
     .commands = {.automatic = "AT_OPSYS=3,2\r",
                  .only_2g = "AT_OPSYS=0,2\r",
                  .only_3g = "AT_OPSYS=1,2\r"}},
    // Selected by band mask; the parameters stand in double quotes.
    {.ids = {modem::kSiemens0040, modem::kSiemens0047},
     .port = "/dev/modem",
     .commands = {.automatic = "at^scfg=\"radio/band\",\"127\"\r",
                  .only_2g = "at^scfg=\"radio/band\",\"15\"\r",
                  .only_3g = "at^scfg=\"radio/band\",\"112\"\r"}},
    // BandLuxe: the only family with modes 5 to 8 (passed on unchanged).
    {.ids = {modem::kBandluxe1007, modem::kBandluxe1008, modem::kBandluxeC321},
     .port = "/dev/modem",
     .commands = {.automatic = "AT$PREFNETTYPE=2\r",
                  .only_2g = "AT$PREFNETTYPE=4\r",
                  .only_3g = "AT$PREFNETTYPE=0\r",
                  .first_2g = "AT$PREFNETTYPE=3\r",
                  .first_3g = "AT$PREFNETTYPE=1\r",
                  .bandluxe_5 = "AT$PREFNETTYPE=5\r",
                  .bandluxe_6 = "AT$PREFNETTYPE=6\r",
                  .bandluxe_7 = "AT$PREFNETTYPE=7\r",
                  .bandluxe_8 = "AT$PREFNETTYPE=8\r"}},
    {.ids = {modem::kSierra683c, modem::kSierra6802, modem::kSierraUsb306},
     .port = "/dev/modem2",
     .commands = {.automatic = "AT!SELRAT=0\r",
                  .only_2g = "AT!SELRAT=2\r",
                  .only_3g = "AT!SELRAT=1\r",
                  .first_2g = "AT!SELRAT=4\r",
                  .first_3g = "AT!SELRAT=3\r"}},
    {.ids = {modem::kQuantaEa05, modem::kQuantaEa06},
     .port = "/dev/modem2",
     .commands = {.automatic = "AT*QCMO=4\r",
                  .only_2g = "AT*QCMO=13\r",
                  .only_3g = "AT*QCMO=14\r",
                  .first_2g = "AT*QCMO=13\r",
                  .first_3g = "AT*QCMO=14\r"}},
    {.ids = {modem::kZte0073, modem::kZteAc2726},
     .port = "/dev/modem",
     .commands = {.automatic = "AT^PREFMODE=8\r",
                  .only_2g = "AT^PREFMODE=2\r",
                  .only_3g = "AT^PREFMODE=4\r"}},
    {.ids = {modem::kZteMc2716, modem::kLongcheer9e00},
     .port = "/dev/modem2",
     .commands = {.automatic = "AT^PREFMODE=8\r",
                  .only_2g = "AT^PREFMODE=2\r",
                  .only_3g = "AT^PREFMODE=4\r",
                  .first_2g = "AT^PREFMODE=8\r",
                  .first_3g = "AT^PREFMODE=8\r"}},
    {.ids = {modem::kLongcheerW14},
     .port = "/dev/modem2",
     .commands = {.automatic = "AT+MODODR=2\r",
                  .only_2g = "AT+MODODR=3\r",
                  .only_3g = "AT+MODODR=1\r",
                  .first_2g = "AT+MODODR=4\r",
                  .first_3g = "AT+MODODR=2\r"}},
    {.ids = {modem::kZte1300},
     .port = "/dev/modem2",
     .commands = {.automatic = "AT+ZSNT=0,0,0\r",
                  .only_2g = "AT+ZSNT=1,0,0\r",
                  .only_3g = "AT+ZSNT=2,0,0\r",
                  .first_2g = "AT+ZSNT=0,0,1\r",
                  .first_3g = "AT+ZSNT=0,0,2\r"}},
    // The technology is chosen as a radio function level.
    {.ids = {modem::kEricsson190d, modem::kEricsson1910, modem::kEricsson1919},
     .port = "/dev/modem2",
     .commands = {.automatic = "AT+CFUN=1\r",
                  .only_2g = "AT+CFUN=5\r",
                  .only_3g = "AT+CFUN=6\r",
                  .first_2g = "AT+CFUN=5\r",
                  .first_3g = "AT+CFUN=6\r"}},
    {.ids = {modem::kStEricsson231f, modem::kAzureWave3366},
     .port = "/dev/modem2",
     .commands = {.automatic = "AT+CFUN=1\r",
                  .only_2g = "AT+CFUN=5\r",
                  .only_3g = "AT+CFUN=6\r"}},
};

}  // namespace

bool prefer_mode_command(UsbId id, int mode, PreferModeCommand &out) {
  for (const PreferModeRow &row : kPreferModeRows) {
    if (!in_table(row.ids, id)) continue;
    if (mode < 0 || mode >= kModes) return false;
    const char *command = row.commands.*kByMode[mode];
    if (command == nullptr) return false;
    out = {row.port, command};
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
