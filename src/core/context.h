// What one exported call knows of the modem it drives, read once where the
// call enters the library and handed down to the code it runs: the store
// handle, the attached modem's USB ID, the card ID of a non-USB data card
// and the market profile. Nothing of it outlives the call.
#ifndef LIB3G_CORE_CONTEXT_H
#define LIB3G_CORE_CONTEXT_H

#include "core/usb_ids.h"

namespace lib3g {

struct ModemContext {
  // The caller's store handle, or the one the call opened for itself.
  int handle = -1;
  // The attached modem as the hot-plug handler left it: KEY_MODEM_VID/PID,
  // else "/var/usbserial"; 0:0 without that file.
  UsbId usb{0, 0};
  // KEY_MODEM_VID/PID alone (0 each when unset), which the queries that
  // take a handle from their caller go by.
  UsbId stored_usb{0, 0};
  // "/var/config/card_id"; 0:0 without it.
  UsbId card{0, 0};
  // KEY_MARKET_PROFILE (0 when unset).
  int profile = 0;
};

// Reads the context with the store handle given (src/device/families.cpp).
ModemContext modem_context(int handle);

}  // namespace lib3g

#endif  // LIB3G_CORE_CONTEXT_H
