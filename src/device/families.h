// Who the attached modem is: its USB ID, and the families it belongs to.
#ifndef LIB3G_DEVICE_FAMILIES_H
#define LIB3G_DEVICE_FAMILIES_H

#include <array>
#include <cstddef>

#include "core/usb_ids.h"

namespace lib3g {

class TextFile;

// Reads the line of an open "/var/usbserial" ("1 12d1 1001": an ignored
// number, then vendor and product in hex) into id, field by field as far as
// the line goes, as "%d %x %x" would.
void scan_usbserial(TextFile &file, UsbId &id);

// The attached modem's USB ID by get_usbserial_id; {0, 0} when unknown.
UsbId attached_usb_id();

// The attached modem's USB ID straight from the store keys KEY_MODEM_VID and
// KEY_MODEM_PID (0 each when unset), for callers holding a handle.
UsbId stored_usb_id(int handle);

// Family tables, exposed for the table-size checks of the tests.
extern const std::array<UsbId, 52> kOptionFamily;
extern const std::array<UsbId, 6> kTdscdmaFamily;
extern const std::array<UsbId, 1> kEvdoFamily;
extern const std::array<UsbId, 6> kBuiltinModuleFamily;
extern const std::array<UsbId, 5> kAlphanumericOperatorFamily;
extern const std::array<UsbId, 6> kSkylinkFamily;
extern const std::array<UsbId, 6> kTtyUsb2Family;

// IPWireless data cards, by their card ID ("/var/config/card_id").
extern const std::array<UsbId, 2> kIpWirelessCards;

// Private family tests (the exported ones are in lib_3g.h).
int is_skylink_card(int vendor, int product);
int is_ttyusb2_port_card(int vendor, int product);
// Vendor 0x1410 (Novatel), whatever the product.
int is_novatel_vendor(int vendor, int product);

}  // namespace lib3g

#endif  // LIB3G_DEVICE_FAMILIES_H
