// lib3g-hotplug: run by udev for each USB serial interface that comes or
// goes (see 60-lib3g-hotplug.rules); it works from udev's variables alone.
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fw_files.h"
#include "hotplug.h"
#include "lib_3g_tooling.h"

namespace {

// Names the program in the help text, in the messages on standard error and as the syslog
// identity, so all of them change together here.
constexpr const char *kName = "lib3g-hotplug";

void print_help() {
  std::printf(
      "usage: %s [--help | --version]\n"
      "\n"
      "Records the USB modem for lib_3g; run by udev on \"add\" and\n"
      "\"remove\" of a USB serial interface, from its variables ACTION,\n"
      "DEVNAME, ID_VENDOR_ID, ID_MODEL_ID and ID_USB_INTERFACE_NUM.\n"
      "\n"
      "  add     writes /var/usbserial (\"1 VENDOR PRODUCT\", hex), the\n"
      "          store keys KEY_MODEM_VID and KEY_MODEM_PID, and links\n"
      "          /var/dev/modem (data) or /var/dev/modem2 (status) to the\n"
      "          interface, by the role the library gives it\n"
      "  remove  removes the links to the interface; with the modem's last\n"
      "          link, /var/usbserial and /var/config/imsi as well, and "
      "writes\n"
      "          0 to KEY_MODEM_VID and KEY_MODEM_PID (no modem) and an empty\n"
      "          KEY_IMSI\n"
      "\n"
      "Devices of vendors the library does not know are ignored. Messages go\n"
      "to syslog and standard error. Paths lie under LIB3G_ROOT when it is\n"
      "set; the store is VARSTORE_DIR (default /var/varstore). Exit status:\n"
      "0 done or ignored, 1 a malformed event (the message names the\n"
      "variable; nothing is touched) or a failed write, 2 bad arguments or an\n"
      "unusable LIB3G_ROOT.\n",
      kName);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1) {
    if (std::strcmp(argv[1], "--help") == 0 ||
        std::strcmp(argv[1], "-h") == 0) {
      print_help();
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      lib3g::tooling::print_version(kName);
      return 0;
    }
    lib3g::tooling::usage_fault(
        kName, "takes no arguments (udev's variables say the event), got '%s'",
        argv[1]);
    return 2;
  }
  const char *root = fw::take_root(kName);
  if (root == nullptr) return fw::kExitUsage;
  // The messages go to syslog and to standard error, which udev keeps in
  // its own log and a person running the program by hand reads.
  openlog(kName, LOG_PID | LOG_PERROR, LOG_USER);
  const hotplug::Event event = {std::getenv("ACTION"), std::getenv("DEVNAME"),
                                std::getenv("ID_VENDOR_ID"),
                                std::getenv("ID_MODEL_ID"),
                                std::getenv("ID_USB_INTERFACE_NUM")};
  const hotplug::Outcome outcome = hotplug::handle(root, event);
  int status = 0;
  switch (outcome) {
    case hotplug::Outcome::kRecorded:
    case hotplug::Outcome::kRemoved:
    case hotplug::Outcome::kIgnored:
      break;
    case hotplug::Outcome::kBadEvent: {
      const hotplug::EventFault fault = hotplug::event_fault(event);
      if (fault.variable == nullptr)
        syslog(LOG_ERR, "event not handled: its paths do not fit");
      else if (fault.value == nullptr)
        syslog(LOG_ERR,
               "event not handled, nothing touched: %s is not set "
               "(udev sets it: %s)",
               fault.variable, fault.expected);
      else
        syslog(LOG_ERR,
               "event not handled, nothing touched: %s '%s' is not "
               "%s",
               fault.variable, fault.value, fault.expected);
      status = 1;
      break;
    }
    case hotplug::Outcome::kFailed:
      status = 1;
      break;
  }
  closelog();
  return status;
}
