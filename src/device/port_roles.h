// Which USB serial interface of a modem the firmware links as what.
#ifndef LIB3G_DEVICE_PORT_ROLES_H
#define LIB3G_DEVICE_PORT_ROLES_H

#include <cstddef>

#include "core/usb_ids.h"

namespace lib3g {

// The interfaces of one family that the hot-plug record links: the data
// port ("/var/dev/modem", where the link is dialled) and the status port
// ("/var/dev/modem2", the library's queries). One interface may be both.
struct PortRoles {
  const char *family;         // the modems of the row, for a reader
  bool (*matches)(UsbId id);  // whether a device is of the family
  int data_interface;         // bInterfaceNumber of the data port
  int status_interface;       // bInterfaceNumber of the status port
};

// The families with a layout of their own, first match wins.
extern const PortRoles kPortRoleTable[];
extern const size_t kPortRoleTableSize;
// A modem of a known vendor that no row names: its first interface, the one
// that answers AT commands on nearly every stick, carries the data and the
// status exchanges alike (a guess at a status port could pick a diagnostic
// or GPS port that never answers).
extern const PortRoles kDefaultPortRoles;

// The row for a device: a row of the table, the default for another device
// of a vendor in kModemVendors, nullptr for a device of any other vendor.
const PortRoles *port_roles_for(UsbId id);

}  // namespace lib3g

#endif  // LIB3G_DEVICE_PORT_ROLES_H
