// Probes of the kernel's USB device list, for modems whose USB ID is shared
// by several products or whose interfaces change at run time. They only read
// the list (and the Windows Mobile flag file) and never talk to the modem.
//
// One block of "/proc/bus/usb/devices" per device:
//   T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 Spd=480  MxCh= 0
//   D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1
//   P:  Vendor=12d1 ProdID=1001 Rev= 0.00
//   S:  Manufacturer=HUAWEI Technology
//   S:  Product=HUAWEI Mobile
//   C:* #Ifs= 3 Cfg#= 1 Atr=e0 MxPwr=500mA
//   I:* If#= 0 Alt= 0 #EPs= 3 Cls=ff(vend.) Sub=ff Prot=ff Driver=option
//   E:  Ad=81(I) Atr=03(Int.) MxPS=  16 Ivl=128ms
#include <syslog.h>

#include <cstring>
#include <string_view>

#include "core/files.h"
#include "core/log_texts.h"
#include "core/platform.h"
#include "core/text.h"
#include "core/textfile.h"
#include "device/families.h"
#include "device/parse.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

constexpr const char *kDeviceList = "/proc/bus/usb/devices";
constexpr const char *kWmFlagFile = "/var/config/is_wm";

// Line buffers: the list's lines are read into 256 bytes, 128 in the
// Windows Mobile probe.
constexpr size_t kListLine = 256;
constexpr size_t kWmListLine = 128;

// Reads the list one line at a time into a buffer of N bytes, cleared before
// each read. A line longer than the buffer keeps its first N - 1 bytes and
// the rest of it is skipped: its tail is never taken for the start of the
// next line, so a long descriptor string cannot shift the lines after it.
template <size_t N>
class ListReader {
 public:
  explicit ListReader(const char *path) : file_(path) {}
  ListReader(const ListReader &) = delete;
  ListReader &operator=(const ListReader &) = delete;

  bool ok() const { return file_.ok(); }

  // False at the end of the list; line() is then empty.
  bool next() {
    std::memset(line_, 0, N);
    if (!file_.gets(line_, N)) {
      std::memset(line_, 0, N);
      return false;
    }
    if (std::memchr(line_, '\n', N) == nullptr) skip_rest_of_line();
    return true;
  }

  std::string_view line() const { return view_of(line_, N); }

  // Reads on to the device line of the device's block; false at the end of
  // the list.
  bool find_device_line(UsbId id) {
    while (next())
      if (is_device_line(line(), id)) return true;
    return false;
  }

  // Reads on until a line names the device anywhere; false at the end of
  // the list.
  bool find_line_naming(UsbId id) {
    while (next())
      if (names_device(line(), id)) return true;
    return false;
  }

 private:
  void skip_rest_of_line() {
    char rest[64];
    while (file_.gets(rest, sizeof rest) &&
           std::memchr(rest, '\n', sizeof rest) == nullptr) {
    }
  }

  TextFile file_;
  char line_[N];
};

// Which descriptor string line check_3g_card looks for, by device; every
// other device is known by its manufacturer string.
struct StringLineRow {
  UsbId id;
  std::string_view tag;
};

constexpr std::string_view kManufacturerTag = "S:  Manufacturer=";
constexpr StringLineRow kStringLineTags[] = {
    // Airplus MCD-800: every product of the maker carries the same
    // manufacturer string; the serial-number string tells them apart.
    {modem::kAirplusMcd800, "S:  SerialNumber="},
    // Sierra Wireless built-in modules: the product string.
    {modem::kSierraUsb306, "S:  Product="},
};

std::string_view string_line_tag(UsbId id) {
  for (const StringLineRow &row : kStringLineTags)
    if (row.id == id) return row.tag;
  return kManufacturerTag;
}

}  // namespace

// 1 when the device's block carries the string line "S:  Manufacturer=" +
// text (or the serial-number or product line for the devices that need it)
// in one of the three lines after its device line; also 1 when the list is
// missing or does not name the device, so that only a device seen to carry
// another string is refused.
int usb_list_carries(UsbId id, const char *text) {
  const std::string_view tag = string_line_tag(id);
  const std::string_view wanted = text != nullptr ? text : "";
  // A string line that does not fit a line buffer can never be read whole:
  // it matches no line (rather than its cut-off front matching one).
  const bool can_match = tag.size() + wanted.size() < kListLine;
  ListReader<kListLine> list(kDeviceList);
  if (!list.ok()) return 1;
  if (!list.find_device_line(id)) return 1;
  const auto carries = [&](std::string_view line) {
    return can_match && is_string_line(line, tag, wanted);
  };
  list.next();
  if (carries(list.line())) return 1;
  list.next();
  if (carries(list.line())) return 1;
  list.next();
  return contains(list.line(), "SerialNumber") && carries(list.line()) ? 1 : 0;
}

}  // namespace lib3g

extern "C" {

int check_3g_card(int vendor, int product, const char *text) {
  return lib3g::usb_list_carries({vendor, product}, text);
}

// 2 when the device has a mass-storage interface active (a modem still in
// its installer mode), 1 when it is listed without one, 0 when flag is not 1
// or the device is not listed.
int check_modem(int flag, int vendor, int product) {
  using namespace lib3g;
  if (flag != 1) return 0;
  ListReader<kListLine> list(kDeviceList);
  if (!list.ok()) return 0;
  if (!list.find_line_naming({vendor, product})) return 0;
  while (list.next()) {
    if (is_storage_interface(list.line())) return 2;
    if (opens_next_block(list.line())) return 1;
  }
  return 1;
}

// 1 when the device has an RNDIS interface active, as Windows Mobile phones
// shared as modems do; the firmware then finds the flag "/var/config/is_wm".
int check_WM_system(int vendor, int product) {
  using namespace lib3g;
  ListReader<kWmListLine> list(kDeviceList);
  if (!list.ok()) return 0;
  if (!list.find_line_naming({vendor, product})) return 0;
  while (list.next()) {
    if (is_rndis_interface(list.line())) {
      log_line(LOG_INFO, log_text::kRndisDevice);
      // The bytes of the firmware's "echo 1 > /var/config/is_wm", written
      // without following a link planted at the path.
      write_text_file(kWmFlagFile, "1\n");
      return 1;
    }
    if (opens_next_block(list.line())) return 0;
  }
  return 0;
}

// The number in "/var/config/is_wm" ("1"), 0 without the file.
int is_WM_system(void) {
  using namespace lib3g;
  TextFile f(kWmFlagFile);
  if (!f.ok()) return 0;
  char line[32] = {};
  if (!f.gets(line, sizeof line)) return 0;
  return parse_wm_flag(view_of(line, sizeof line));
}

// 0 when modem::kHuaweiE1550 is listed and is not the Eston
// Technologies product that shares its ID, else 1.
int check_mlw_modem(void) {
  using namespace lib3g;
  ListReader<kListLine> list(kDeviceList);
  if (!list.ok()) return 1;
  if (!list.find_device_line(modem::kHuaweiE1550)) return 1;
  list.next();
  return is_string_line(list.line(), kManufacturerTag, "Eston Technologies")
             ? 1
             : 0;
}

}  // extern "C"
