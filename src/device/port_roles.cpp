// The interface roles of the modem families, for the hot-plug record.
//
// A stick shows one USB interface per serial port, and the kernel numbers
// the tty nodes in the order the interfaces appear, so "/dev/ttyUSB2" of a
// lone stick is its interface 2. Which interface carries PPP and which
// answers status queries while PPP runs is a property of the family, the
// same for every stick of it; the interface number is what udev gives
// (ID_USB_INTERFACE_NUM), stable whatever other serial devices are plugged.
#include "device/port_roles.h"

#include "device/families.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

// Sierra AirCard 880/881: PPP on interface 0, status on interface 1; the
// library itself moves its AT exchanges to "/dev/ttyUSB2" for them.
bool is_sierra_ttyusb2(UsbId id) {
  return is_ttyusb2_port_card(id.vendor, id.product) != 0;
}

// Huawei HSPA sticks (E1550, E173...): interface 0 "Modem", 1 the
// diagnostic port, 2 the "PC UI" port that answers AT commands while the
// modem port is dialled.
bool is_huawei(UsbId id) { return id.vendor == vendor::kHuawei; }

// ZTE AC2726 EV-DO: modem on interface 0, AT status on interface 1.
bool is_zte_ac2726(UsbId id) { return id == modem::kZteAc2726; }

// AnyDATA CDMA sticks (ADU-635WA): modem on 0, AT status on 1.
bool is_anydata(UsbId id) { return id.vendor == vendor::kAnydata; }

bool any_device(UsbId) { return true; }

bool is_known_vendor(int v) {
  for (int known : kModemVendors)
    if (known == v) return true;
  return false;
}

}  // namespace

constexpr PortRoles kPortRoleTable[] = {
    {.family = "Sierra AirCard 880/881 (AT port ttyUSB2)",
     .matches = is_sierra_ttyusb2,
     .data_interface = 0,
     .status_interface = 1},
    {.family = "Huawei",
     .matches = is_huawei,
     .data_interface = 0,
     .status_interface = 2},
    {.family = "ZTE AC2726",
     .matches = is_zte_ac2726,
     .data_interface = 0,
     .status_interface = 1},
    {.family = "AnyDATA",
     .matches = is_anydata,
     .data_interface = 0,
     .status_interface = 1},
};
constexpr size_t kPortRoleTableSize =
    sizeof kPortRoleTable / sizeof kPortRoleTable[0];

constexpr PortRoles kDefaultPortRoles = {.family = "other modem",
                                         .matches = any_device,
                                         .data_interface = 0,
                                         .status_interface = 0};

const PortRoles *port_roles_for(UsbId id) {
  for (const PortRoles &row : kPortRoleTable)
    if (row.matches(id)) return &row;
  if (is_known_vendor(id.vendor)) return &kDefaultPortRoles;
  return nullptr;
}

}  // namespace lib3g

int get_usb_port_role(int vendor, int product, int interface_number) {
  const lib3g::PortRoles *row = lib3g::port_roles_for({vendor, product});
  if (row == nullptr) return -1;
  int role = LIB3G_PORT_NONE;
  if (interface_number == row->data_interface) role |= LIB3G_PORT_DATA;
  if (interface_number == row->status_interface) role |= LIB3G_PORT_STATUS;
  return role;
}
