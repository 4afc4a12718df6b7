// lib3g-hotplug: the firmware's record of the plugged USB modem, kept from
// udev's events. On "add" of a serial interface of a modem the library
// knows it writes "/var/usbserial" ("1 12d1 1001\n": a modem is attached,
// then vendor and product in hex, as the library reads it with "%d %x %x"),
// the store keys KEY_MODEM_VID and KEY_MODEM_PID, and the link of the
// interface's role: "/var/dev/modem" (data) or "/var/dev/modem2" (status).
// On "remove" it takes the links to that interface away, and once the
// modem has no link left, "/var/usbserial", the store's USB ID and the
// stick's IMSI (KEY_IMSI, "/var/config/imsi") too. One modem at a time:
// another device's interfaces are ignored while the recorded modem has a
// link.
#ifndef LIB3G_FW_HOTPLUG_H
#define LIB3G_FW_HOTPLUG_H

#include <cstddef>

namespace hotplug {

// udev's variables for one event, as it sets them (any may be null).
struct Event {
  const char *action;     // ACTION: "add" or "remove"
  const char *devname;    // DEVNAME: "/dev/ttyUSB2"
  const char *vendor;     // ID_VENDOR_ID: "12d1"
  const char *model;      // ID_MODEL_ID: "1001"
  const char *interface;  // ID_USB_INTERFACE_NUM: "02"
};

enum class Outcome {
  kRecorded,  // add: the modem is recorded (and the interface linked)
  kRemoved,   // remove: links (and perhaps the record) taken away
  kIgnored,   // not a modem the library knows, or nothing of ours
  kBadEvent,  // a variable is missing or malformed: nothing touched
  kFailed,    // a file or link could not be written
};

// The link a role's file points to for the node DEVNAME: "/dev/ttyUSB0" on
// the router (root ""); under a test root ".//ttyUSB0", resolved by the
// link "/var/dev/ttyUSB0" -> "../../dev/ttyUSB0", so the link stays inside
// the root and the firmware's "ls -al | awk '{print $11}' | cut -d '/'
// -f3" still finds the node's name in the third field. False when it does
// not fit.
bool link_target(const char *root, const char *node, char *out,
                 size_t capacity);

// Why handle() found an event malformed: the first of udev's variables that
// is missing or malformed, its value (nullptr when unset) and what it must
// be; variable is nullptr when the event is well formed.
struct EventFault {
  const char *variable = nullptr;
  const char *value = nullptr;
  const char *expected = nullptr;
};
EventFault event_fault(const Event &event);

// Handles one event under root (already checked by root_is_valid).
Outcome handle(const char *root, const Event &event);

}  // namespace hotplug

#endif  // LIB3G_FW_HOTPLUG_H
