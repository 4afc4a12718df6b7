// lib3g-hotplug as udev runs it: one process per event, driven by udev's
// variables, under a scratch root. What it leaves is what the library and
// the firmware read: "/var/usbserial", the "/var/dev/modem" and
// "/var/dev/modem2" links, the store's USB ID.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_names.h"
#include "firmware_root.h"
#include "lib_3g.h"
#include "modem_profile.h"

namespace l3gtest {
namespace {

class Hotplug : public FirmwareRoot {
 protected:
  // One udev event for the serial node DEVNAME, interface `interface` of
  // the USB device vendor:product (udev's lower-case hex, two-digit
  // interface number).
  ProcessResult event(const std::string &action, const std::string &node,
                      const std::string &vendor, const std::string &product,
                      int interface) const {
    char number[8];
    std::snprintf(number, sizeof number, "%02x", interface);
    return run(L3G_HOTPLUG, {},
               {"ACTION=" + action, "DEVNAME=/dev/" + node,
                "ID_VENDOR_ID=" + vendor, "ID_MODEL_ID=" + product,
                std::string("ID_USB_INTERFACE_NUM=") + number});
  }
  // The device name the firmware's "ls -al /var/dev/modem | awk '{print
  // $11}' | cut -d '/' -f3" takes from a link: its third '/' field.
  static std::string third_field(const std::string &target) {
    size_t at = 0;
    for (int slash = 0; slash < 2; ++slash) {
      at = target.find('/', at);
      if (at == std::string::npos) return "";
      ++at;
    }
    return target.substr(at, target.find('/', at) - at);
  }
  // Where a role link leads within the root, by the links it goes through.
  std::string resolved(const std::string &router_path) const {
    std::error_code ec;
    return std::filesystem::canonical(path(router_path), ec).string();
  }
};

// ---- The sticks the simulator ships ----

struct Stick {
  std::string name;  // the profile
};
void PrintTo(const Stick &s, std::ostream *os) { *os << s.name; }

std::vector<Stick> shipped_usb_sticks() {
  std::vector<Stick> out;
  for (const auto &e : std::filesystem::directory_iterator(L3G_PROFILE_DIR)) {
    if (e.path().extension() != ".profile") continue;
    std::string error;
    const auto p = sim3g::load_modem_profile(e.path().string(), error);
    if (p && p->has_usb) out.push_back({p->name});
  }
  std::sort(out.begin(), out.end(),
            [](const Stick &a, const Stick &b) { return a.name < b.name; });
  return out;
}

class ShippedStick : public Hotplug,
                     public ::testing::WithParamInterface<Stick> {};

// Plugged, each interface in turn (in reverse, as udev may run them), the
// stick gets the record and the links its profile gives it on the
// simulated router; unplugged, it leaves nothing.
TEST_P(ShippedStick, LinksItsPortsAndRemovesThemWhenUnplugged) {
  std::string error;
  const auto p = sim3g::load_modem_profile(
      std::string(L3G_PROFILE_DIR) + "/" + GetParam().name + ".profile", error);
  ASSERT_TRUE(p) << error;
  char vendor[8], product[8], record[32];
  std::snprintf(vendor, sizeof vendor, "%04x", p->vendor);
  std::snprintf(product, sizeof product, "%04x", p->product);
  std::snprintf(record, sizeof record, "1 %x %x\n", p->vendor, p->product);
  put_file("/var/config/imsi", "234159876543210");
  put_text(KEY_IMSI, "234159876543210");

  std::vector<std::string> nodes;
  for (const sim3g::Port &port : p->ports) nodes.push_back(port.name);
  std::reverse(nodes.begin(), nodes.end());
  for (const std::string &node : nodes) {
    const int interface = std::stoi(node.substr(std::string("ttyUSB").size()));
    const ProcessResult r = event("add", node, vendor, product, interface);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }

  EXPECT_EQ(file("/var/usbserial"), record);
  EXPECT_EQ(store_int(KEY_MODEM_VID), p->vendor);
  EXPECT_EQ(store_int(KEY_MODEM_PID), p->product);
  const std::string data = p->port_for("/dev/modem")->name;
  const std::string status = p->port_for("/dev/modem2")->name;
  EXPECT_EQ(third_field(link("/var/dev/modem")), data);
  EXPECT_EQ(third_field(link("/var/dev/modem2")), status);
  EXPECT_EQ(resolved("/var/dev/modem"), resolved("/dev/" + data));
  EXPECT_EQ(resolved("/var/dev/modem2"), resolved("/dev/" + status));

  for (const std::string &node : nodes) {
    const int interface = std::stoi(node.substr(std::string("ttyUSB").size()));
    const ProcessResult r = event("remove", node, vendor, product, interface);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_FALSE(exists("/var/dev/modem"));
  EXPECT_FALSE(exists("/var/dev/modem2"));
  EXPECT_FALSE(exists("/var/usbserial"));
  EXPECT_FALSE(exists("/var/dev/" + data));
  EXPECT_FALSE(exists("/var/dev/" + status));
  EXPECT_EQ(store_int(KEY_MODEM_VID), 0);
  EXPECT_EQ(store_int(KEY_MODEM_PID), 0);
  // The SIM went with the stick.
  EXPECT_FALSE(exists("/var/config/imsi"));
  EXPECT_EQ(store_text(KEY_IMSI), "");
}

INSTANTIATE_TEST_SUITE_P(Profiles, ShippedStick,
                         ::testing::ValuesIn(shipped_usb_sticks()), CaseName());

TEST(ShippedSticks, AreFourFamilies) {
  // The Huawei E1550, the Sierra AC880, the ZTE AC2726 and the AnyDATA
  // ADU-635WA: a profile lost from the list would drop its case silently.
  std::vector<std::string> ids;
  for (const Stick &s : shipped_usb_sticks()) {
    std::string error;
    const auto p = sim3g::load_modem_profile(
        std::string(L3G_PROFILE_DIR) + "/" + s.name + ".profile", error);
    char id[16];
    std::snprintf(id, sizeof id, "%04x:%04x", p->vendor, p->product);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"1199:6850", "12d1:1001",
                                           "16d5:6502", "19d2:fff1"}));
}

// ---- Devices the table does not name ----

TEST_F(Hotplug, AnUnknownDeviceIsIgnored) {
  // An FTDI console cable: no record, no link, no directory made.
  const ProcessResult r = event("add", "ttyUSB0", "0403", "6001", 0);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("0403:6001 on /dev/ttyUSB0 is no modem: ignored"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(exists("/var/usbserial"));
  EXPECT_FALSE(exists("/var/dev"));
  EXPECT_EQ(store_int(KEY_MODEM_VID), -12345);
}

TEST_F(Hotplug, AnUnknownDeviceGoingLeavesTheModemAlone) {
  ASSERT_EQ(event("add", "ttyUSB0", "12d1", "1001", 0).exit_code, 0);
  ASSERT_EQ(event("add", "ttyUSB2", "12d1", "1001", 2).exit_code, 0);
  // The cable had come up as ttyUSB3 and goes.
  EXPECT_EQ(event("remove", "ttyUSB3", "0403", "6001", 0).exit_code, 0);
  EXPECT_EQ(link("/var/dev/modem"), ".//ttyUSB0");
  EXPECT_EQ(link("/var/dev/modem2"), ".//ttyUSB2");
  EXPECT_EQ(file("/var/usbserial"), "1 12d1 1001\n");
}

TEST_F(Hotplug, AModemOfAKnownVendorOutsideTheTableTalksOnItsFirstPort) {
  // A ZTE MF626 (19d2:0031): no row of its own, so interface 0 is both
  // the data and the status port; its other interfaces are recorded only.
  for (int i : {2, 1, 0})
    ASSERT_EQ(
        event("add", "ttyUSB" + std::to_string(i), "19d2", "0031", i).exit_code,
        0);
  EXPECT_EQ(file("/var/usbserial"), "1 19d2 31\n");
  EXPECT_EQ(link("/var/dev/modem"), ".//ttyUSB0");
  EXPECT_EQ(link("/var/dev/modem2"), ".//ttyUSB0");
  // Its first port going takes both links and the record.
  ASSERT_EQ(event("remove", "ttyUSB0", "19d2", "0031", 0).exit_code, 0);
  EXPECT_FALSE(exists("/var/dev/modem"));
  EXPECT_FALSE(exists("/var/dev/modem2"));
  EXPECT_FALSE(exists("/var/usbserial"));
}

TEST_F(Hotplug, ASecondModemLeavesTheFirstOneLinked) {
  ASSERT_EQ(event("add", "ttyUSB0", "12d1", "1001", 0).exit_code, 0);
  ASSERT_EQ(event("add", "ttyUSB2", "12d1", "1001", 2).exit_code, 0);
  // A CP210x bridge, which the library knows as a modem, comes up next.
  const ProcessResult r = event("add", "ttyUSB3", "10c4", "ea60", 0);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.err.find("modem 10c4:ea60 on /dev/ttyUSB3 ignored: 12d1:1001 "
                       "is attached"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(link("/var/dev/modem"), ".//ttyUSB0");
  EXPECT_EQ(link("/var/dev/modem2"), ".//ttyUSB2");
  EXPECT_EQ(file("/var/usbserial"), "1 12d1 1001\n");
  EXPECT_EQ(store_int(KEY_MODEM_VID), 0x12d1);
  // Once the stick has gone, the next one is recorded.
  ASSERT_EQ(event("remove", "ttyUSB0", "12d1", "1001", 0).exit_code, 0);
  ASSERT_EQ(event("remove", "ttyUSB2", "12d1", "1001", 2).exit_code, 0);
  ASSERT_EQ(event("add", "ttyUSB3", "10c4", "ea60", 0).exit_code, 0);
  EXPECT_EQ(file("/var/usbserial"), "1 10c4 ea60\n");
  EXPECT_EQ(link("/var/dev/modem"), ".//ttyUSB3");
}

// ---- Partial unplugs and the library's own link ----

TEST_F(Hotplug, TheStatusPortGoingAloneKeepsTheModem) {
  ASSERT_EQ(event("add", "ttyUSB0", "12d1", "1001", 0).exit_code, 0);
  ASSERT_EQ(event("add", "ttyUSB2", "12d1", "1001", 2).exit_code, 0);
  ASSERT_EQ(event("remove", "ttyUSB2", "12d1", "1001", 2).exit_code, 0);
  EXPECT_EQ(link("/var/dev/modem"), ".//ttyUSB0");
  EXPECT_FALSE(exists("/var/dev/modem2"));
  EXPECT_EQ(file("/var/usbserial"), "1 12d1 1001\n");
  EXPECT_EQ(store_int(KEY_MODEM_VID), 0x12d1);
}

TEST_F(Hotplug, TheLibrarysStandInStatusLinkGoesWithTheDataLink) {
  // The library links "/var/dev/modem2" to "/var/dev/modem" itself when
  // the status port is missing ("ln -s /var/dev/modem /var/dev/modem2",
  // under the root).
  ASSERT_EQ(event("add", "ttyUSB0", "12d1", "1001", 0).exit_code, 0);
  std::filesystem::create_symlink(path("/var/dev/modem"),
                                  path("/var/dev/modem2"));
  ASSERT_EQ(event("remove", "ttyUSB0", "12d1", "1001", 0).exit_code, 0);
  EXPECT_FALSE(exists("/var/dev/modem2"));
  EXPECT_FALSE(exists("/var/usbserial"));
}

// ---- Events it refuses ----

struct BadEvent {
  std::string name;
  std::vector<std::string> env;
  std::string said;  // the variable named, and its fault
};
void PrintTo(const BadEvent &e, std::ostream *os) { *os << e.name; }

class RefusedEvent : public Hotplug,
                     public ::testing::WithParamInterface<BadEvent> {};

TEST_P(RefusedEvent, TouchesNothing) {
  const ProcessResult r = run(L3G_HOTPLUG, {}, GetParam().env);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("event not handled, nothing touched: " +
                       GetParam().said),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("ignored"), std::string::npos) << r.err;
  EXPECT_FALSE(exists("/var/usbserial"));
  EXPECT_FALSE(exists("/var/dev"));
}

INSTANTIATE_TEST_SUITE_P(
    Events, RefusedEvent,
    ::testing::Values(
        BadEvent{"no_interface",
                 {"ACTION=add", "DEVNAME=/dev/ttyUSB0", "ID_VENDOR_ID=12d1",
                  "ID_MODEL_ID=1001"},
                 "ID_USB_INTERFACE_NUM is not set"},
        BadEvent{"vendor_not_hex",
                 {"ACTION=add", "DEVNAME=/dev/ttyUSB0", "ID_VENDOR_ID=12g1",
                  "ID_MODEL_ID=1001", "ID_USB_INTERFACE_NUM=00"},
                 "ID_VENDOR_ID '12g1' is not 1 to 4 hex digits"},
        BadEvent{"vendor_too_long",
                 {"ACTION=add", "DEVNAME=/dev/ttyUSB0", "ID_VENDOR_ID=zzzz",
                  "ID_MODEL_ID=1001", "ID_USB_INTERFACE_NUM=00"},
                 "ID_VENDOR_ID 'zzzz' is not 1 to 4 hex digits"},
        BadEvent{"model_not_hex",
                 {"ACTION=add", "DEVNAME=/dev/ttyUSB0", "ID_VENDOR_ID=12d1",
                  "ID_MODEL_ID=10011", "ID_USB_INTERFACE_NUM=00"},
                 "ID_MODEL_ID '10011' is not 1 to 4 hex digits"},
        BadEvent{"node_outside_dev",
                 {"ACTION=add", "DEVNAME=/dev/../etc/passwd",
                  "ID_VENDOR_ID=12d1", "ID_MODEL_ID=1001",
                  "ID_USB_INTERFACE_NUM=00"},
                 "DEVNAME '/dev/../etc/passwd' is not a node directly under "
                 "/dev"},
        BadEvent{"no_action",
                 {"DEVNAME=/dev/ttyUSB0", "ID_VENDOR_ID=12d1",
                  "ID_MODEL_ID=1001", "ID_USB_INTERFACE_NUM=00"},
                 "ACTION is not set"}),
    CaseName());

TEST_F(Hotplug, AnUnusableRootStopsItBeforeAnything) {
  std::vector<std::string> argv = tool_command(L3G_HOTPLUG);
  const ProcessResult r =
      run_process(argv,
                  {"LIB3G_ROOT=/tmp/a b", "ACTION=add", "DEVNAME=/dev/ttyUSB0",
                   "ID_VENDOR_ID=12d1", "ID_MODEL_ID=1001",
                   "ID_USB_INTERFACE_NUM=00", "VARSTORE_DIR=" + store_});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("LIB3G_ROOT '/tmp/a b' cannot be used"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(store_int(KEY_MODEM_VID), -12345);
}

// A root that does not exist is refused as 3gctl refuses it: nothing is
// made there, and the store keeps its USB ID.
TEST_F(Hotplug, AMissingRootIsRefusedAndNotMade) {
  const std::string missing = path("/no-such-root");
  const ProcessResult r =
      run_process(tool_command(L3G_HOTPLUG),
                  {"LIB3G_ROOT=" + missing, "ACTION=add",
                   "DEVNAME=/dev/ttyUSB0", "ID_VENDOR_ID=12d1",
                   "ID_MODEL_ID=1001", "ID_USB_INTERFACE_NUM=00",
                   "VARSTORE_DIR=" + store_});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("LIB3G_ROOT " + missing + ": No such file or directory"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(store_int(KEY_MODEM_VID), -12345);
}

// Its command line as every shipped command's: --version, and a stray
// argument named with the way to the help.
TEST_F(Hotplug, VersionAndAStrayArgument) {
  const ProcessResult version = run(L3G_HOTPLUG, {"--version"}, {});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "lib3g-hotplug (lib_3g) " LIB3G_VERSION "\n");
  const ProcessResult stray = run(L3G_HOTPLUG, {"add"}, {});
  EXPECT_EQ(stray.exit_code, 2);
  EXPECT_EQ(stray.err,
            "lib3g-hotplug: takes no arguments (udev's variables say the "
            "event), got 'add'\nTry 'lib3g-hotplug --help'.\n");
  EXPECT_FALSE(exists("/var/usbserial"));
}

TEST_F(Hotplug, HelpNamesUdevsVariables) {
  const ProcessResult r = run(L3G_HOTPLUG, {"--help"}, {});
  EXPECT_EQ(r.exit_code, 0);
  for (const char *name :
       {"ACTION", "DEVNAME", "ID_VENDOR_ID", "ID_MODEL_ID",
        "ID_USB_INTERFACE_NUM", "/var/usbserial", "/var/dev/modem2"})
    EXPECT_NE(r.out.find(name), std::string::npos) << name;
}

}  // namespace
}  // namespace l3gtest
