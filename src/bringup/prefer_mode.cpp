// The user's preferred radio technology (KEY_PREFER_MODE: automatic, 3G
// only, 2G only, ...). There is no common AT command for it: each modem
// family has its own command and its own numbering, one row per family here.
#include "bringup/helpers.h"

#include <array>

#include "core/store.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

constexpr int kModes = 9;  // mode values 0 to 8

struct PreferModeRow {
  std::array<UsbId, 3> ids;
  size_t id_count;
  const char *port;
  // Indexed by mode value; nullptr: the family has no command for it.
  std::array<const char *, kModes> commands;
};

constexpr std::array<PreferModeRow, 12> kPreferModeRows = {{
    {/*ids=*/{{modem::kStEricsson226e}},
     /*id_count=*/1,
     /*port=*/"/dev/modem2",
     /*commands=*/
     {"AT^SYSCONFIG=2,2,0,2\r", "AT^SYSCONFIG=13,1,0,2\r",
      "AT^SYSCONFIG=15,2,0,2\r", "AT^SYSCONFIG=2,1,0,2\r",
      "AT^SYSCONFIG=2,2,0,2\r", nullptr, nullptr, nullptr, nullptr}},
    {/*ids=*/{{modem::kOption7601}},
     /*id_count=*/1,
     /*port=*/"/dev/modem",
     /*commands=*/
     {"AT_OPSYS=3,2\r", "AT_OPSYS=0,2\r", "AT_OPSYS=1,2\r", nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr}},
    // Selected by band mask; the parameters stand in double quotes.
    {/*ids=*/{{modem::kSiemens0040, modem::kSiemens0047}},
     /*id_count=*/2,
     /*port=*/"/dev/modem",
     /*commands=*/
     {"at^scfg=\"radio/band\",\"127\"\r", "at^scfg=\"radio/band\",\"15\"\r",
      "at^scfg=\"radio/band\",\"112\"\r", nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr}},
    // BandLuxe: the only family with modes 5 to 8 (passed on unchanged).
    {/*ids=*/{
         {modem::kBandluxe1007, modem::kBandluxe1008, modem::kBandluxeC321}},
     /*id_count=*/3,
     /*port=*/"/dev/modem",
     /*commands=*/
     {"AT$PREFNETTYPE=2\r", "AT$PREFNETTYPE=4\r", "AT$PREFNETTYPE=0\r",
      "AT$PREFNETTYPE=3\r", "AT$PREFNETTYPE=1\r", "AT$PREFNETTYPE=5\r",
      "AT$PREFNETTYPE=6\r", "AT$PREFNETTYPE=7\r", "AT$PREFNETTYPE=8\r"}},
    {/*ids=*/{{modem::kSierra683c, modem::kSierra6802, modem::kSierraUsb306}},
     /*id_count=*/3,
     /*port=*/"/dev/modem2",
     /*commands=*/
     {"AT!SELRAT=0\r", "AT!SELRAT=2\r", "AT!SELRAT=1\r", "AT!SELRAT=4\r",
      "AT!SELRAT=3\r", nullptr, nullptr, nullptr, nullptr}},
    {/*ids=*/{{modem::kQuantaEa05, modem::kQuantaEa06}},
     /*id_count=*/2,
     /*port=*/"/dev/modem2",
     /*commands=*/
     {"AT*QCMO=4\r", "AT*QCMO=13\r", "AT*QCMO=14\r", "AT*QCMO=13\r",
      "AT*QCMO=14\r", nullptr, nullptr, nullptr, nullptr}},
    {/*ids=*/{{modem::kZte0073, modem::kZteAc2726}},
     /*id_count=*/2,
     /*port=*/"/dev/modem",
     /*commands=*/
     {"AT^PREFMODE=8\r", "AT^PREFMODE=2\r", "AT^PREFMODE=4\r", nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr}},
    {/*ids=*/{{modem::kZteMc2716, modem::kLongcheer9e00}},
     /*id_count=*/2,
     /*port=*/"/dev/modem2",
     /*commands=*/
     {"AT^PREFMODE=8\r", "AT^PREFMODE=2\r", "AT^PREFMODE=4\r",
      "AT^PREFMODE=8\r", "AT^PREFMODE=8\r", nullptr, nullptr, nullptr,
      nullptr}},
    {/*ids=*/{{modem::kLongcheer9603}},
     /*id_count=*/1,
     /*port=*/"/dev/modem2",
     /*commands=*/
     {"AT+MODODR=2\r", "AT+MODODR=3\r", "AT+MODODR=1\r", "AT+MODODR=4\r",
      "AT+MODODR=2\r", nullptr, nullptr, nullptr, nullptr}},
    {/*ids=*/{{modem::kZte1300}},
     /*id_count=*/1,
     /*port=*/"/dev/modem2",
     /*commands=*/
     {"AT+ZSNT=0,0,0\r", "AT+ZSNT=1,0,0\r", "AT+ZSNT=2,0,0\r",
      "AT+ZSNT=0,0,1\r", "AT+ZSNT=0,0,2\r", nullptr, nullptr, nullptr,
      nullptr}},
    // The technology is chosen as a radio function level.
    {/*ids=*/{
         {modem::kEricsson190d, modem::kEricsson1910, modem::kEricsson1919}},
     /*id_count=*/3,
     /*port=*/"/dev/modem2",
     /*commands=*/
     {"AT+CFUN=1\r", "AT+CFUN=5\r", "AT+CFUN=6\r", "AT+CFUN=5\r", "AT+CFUN=6\r",
      nullptr, nullptr, nullptr, nullptr}},
    {/*ids=*/{{modem::kStEricsson231f, modem::kAzureWave3366}},
     /*id_count=*/2,
     /*port=*/"/dev/modem2",
     /*commands=*/
     {"AT+CFUN=1\r", "AT+CFUN=5\r", "AT+CFUN=6\r", nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr}},
}};

constexpr bool row_has(const PreferModeRow &row, UsbId id) {
  for (size_t i = 0; i < row.id_count && i < row.ids.size(); ++i)
    if (row.ids[i] == id) return true;
  return false;
}

}  // namespace

bool prefer_mode_command(UsbId id, int mode, PreferModeCommand &out) {
  for (const PreferModeRow &row : kPreferModeRows) {
    if (!row_has(row, id)) continue;
    if (mode < 0 || mode >= kModes || row.commands[mode] == nullptr)
      return false;
    out = {row.port, row.commands[mode]};
    return true;
  }
  return false;
}

}  // namespace lib3g

extern "C" {

int set_3g_prefer_mode(int handle) {
  const lib3g::UsbId id = lib3g::attached_usb_id();
  const int mode = lib3g::store_read_int(handle, KEY_PREFER_MODE, 0);
  lib3g::PreferModeCommand command{};
  if (!lib3g::prefer_mode_command(id, mode, command)) return 0;
  lib3g::send_command(command.port, command.command);
  return 0;
}

}  // extern "C"
