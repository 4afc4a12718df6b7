// Who the attached modem is: its USB ID, and the families it belongs to.
#ifndef LIB3G_DEVICE_FAMILIES_H
#define LIB3G_DEVICE_FAMILIES_H

#include <cstddef>

#include "core/usb_ids.h"

namespace lib3g {

class TextFile;

// Reads the line of an open "/var/usbserial" ("1 12d1 1001": an ignored
// number, then vendor and product in hex) into id, field by field as far as
// the line goes, as "%d %x %x" would.
void scan_usbserial(TextFile &file, UsbId &id);

// The attached modem's USB ID as get_usbserial_id gives it, read with a
// store handle of its own; {0, 0} when unknown.
UsbId attached_usb_id();

// The attached modem's USB ID into id, read with the store handle given:
// KEY_MODEM_VID/PID, else the line of "/var/usbserial". -1, id untouched,
// without that file.
int read_usb_id(int handle, UsbId &id);

// The card ID of "/var/config/card_id" into card, as far as its line goes;
// -1, card untouched, without the file.
int read_card_id(UsbId &card);

// The attached modem's USB ID straight from the store keys KEY_MODEM_VID and
// KEY_MODEM_PID (0 each when unset), for callers holding a handle.
UsbId stored_usb_id(int handle);

// Family tables.
inline constexpr UsbId kOptionFamily[] = {
    modem::kOption6711,    modem::kOption6731, modem::kOption6751,
    modem::kOption6771,    modem::kOption6791, modem::kOption6811,
    modem::kOption6911,    modem::kOption6951, modem::kOption6971,
    modem::kOption7001,    modem::kOption7011, modem::kOption7031,
    modem::kOption7051,    modem::kOption7071, modem::kOption7111,
    modem::kOption7211,    modem::kOption7251, modem::kOption7271,
    modem::kOption7311,    modem::kOption7381, modem::kOption7301,
    modem::kOption7361,    modem::kOption7401, modem::kOption7501,
    modem::kOption7601,    modem::kOption7701, modem::kOption7706,
    modem::kOption7801,    modem::kOption7901, modem::kOption7a01,
    modem::kOption7a05,    modem::kOption8200, modem::kOption8201,
    modem::kOption8300,    modem::kOption8302, modem::kOption8304,
    modem::kOption8400,    modem::kOptionC031, modem::kOptionC100,
    modem::kOptionD001,    modem::kOptionD013, modem::kOptionD031,
    modem::kOptionIcon322, modem::kOptionD035, modem::kOptionD055,
    modem::kOptionD057,    modem::kOptionD058, modem::kOptionD155,
    modem::kOptionD157,    modem::kOptionD255, modem::kOptionD257,
    modem::kOptionD357,
};

inline constexpr UsbId kTdscdmaFamily[] = {
    modem::kAc901,       modem::kAlinkHtDm300, modem::kSamsungH128,
    modem::kHuaweiEt128, modem::kDtm5731,      modem::kZte0003,
};

inline constexpr UsbId kEvdoFamily[] = {modem::kDevice19f59901};

inline constexpr UsbId kBuiltinModuleFamily[] = {
    modem::kQuantaEa05,   modem::kQuantaEa06,    modem::kSierraUsb306,
    modem::kLongcheerW14, modem::kLongcheer9e00, modem::kZte1300,
};

// Modems whose operator name must be asked for in the short alphanumeric
// form.
inline constexpr UsbId kAlphanumericOperatorFamily[] = {
    modem::kHuaweiE1550, modem::kHuaweiE150, modem::kZteMf626,
    modem::kDtm5731,     modem::kHuawei140c,
};

inline constexpr UsbId kSkylinkFamily[] = {
    modem::kCmotechCnu550, modem::kCmotechCnu680e, modem::kCmotech6007,
    modem::kCmotechCnu680, modem::kCmotechCgu629,  modem::kQualcomm1000,
};

// Sierra Wireless modems whose AT port is "/dev/ttyUSB2".
inline constexpr UsbId kTtyUsb2Family[] = {
    modem::kSierraAc880,  modem::kSierraAc881,  modem::kSierraAc880e,
    modem::kSierraAc881e, modem::kSierraAc880u, modem::kSierraAc881u,
};

// IPWireless data cards, by their card ID ("/var/config/card_id").
inline constexpr UsbId kIpWirelessCards[] = {
    card::kIpWireless0100,
    card::kIpWireless0200,
};

// check_3g_card's answer for the device id and the string text of
// "/proc/bus/usb/devices" (src/device/usb_list.cpp).
int usb_list_carries(UsbId id, const char *text);

// Private family tests (the exported ones are in lib_3g.h).
int is_skylink_card(int vendor, int product);
int is_ttyusb2_port_card(int vendor, int product);
// Vendor 0x1410 (Novatel), whatever the product.
int is_novatel_vendor(int vendor, int product);

}  // namespace lib3g

#endif  // LIB3G_DEVICE_FAMILIES_H
