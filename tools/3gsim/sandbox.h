// The simulated router's file system: a temporary directory that stands for
// "/" (LIB3G_ROOT), with the modem's device links, the files the firmware
// writes for the library, a fresh configuration store and stand-ins for the
// firmware tools. Nothing outside the directory is touched, and remove()
// takes it all away again.
#ifndef SIM3G_SANDBOX_H
#define SIM3G_SANDBOX_H

#include <map>
#include <utility>
#include <string>
#include <vector>

#include "modem_profile.h"

namespace sim3g {

class Sandbox {
 public:
  // Makes the directory under $TMPDIR (or /tmp). Empty root() on failure.
  explicit Sandbox(std::string &error);
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  bool ok() const { return !root_.empty(); }
  const std::string &root() const { return root_; }
  // A router path inside the sandbox ("/var/usbserial" -> ROOT/var/usbserial).
  std::string at(const std::string &path) const { return root_ + path; }
  std::string bin_dir() const { return root_ + "/3gsim/bin"; }
  std::string tools_log() const { return root_ + "/3gsim/tools.log"; }
  std::string store_dir() const { return root_ + "/var/varstore"; }

  // Lays out the router for `modem_profile`; `pty` maps each port name to the
  // pseudo-terminal that plays it ("ttyUSB0" -> "/dev/pts/7").
  bool build(const ModemProfile &modem_profile,
             const std::map<std::string, std::string> &pty, std::string &error);
  // Where the real firmware programs are (the build's or the installed
  // ones), for the sandbox's bin directory to run them.
  void set_firmware_dirs(std::vector<std::string> dirs) {
    firmware_dirs_ = std::move(dirs);
  }
  // The stick's entry in the sysfs stand-in (kUsbDeviceDir: idVendor,
  // idProduct), there while it is plugged.
  bool usb_device(const ModemProfile &modem_profile, bool present,
                  std::string &error);
  // Leaves the directory in place when the run is kept.
  void keep() { kept_ = true; }
  void remove();

 private:
  bool write(const std::string &path, const std::string &content,
             std::string &error, bool executable = false);
  bool link(const std::string &target, const std::string &path,
            std::string &error);
  bool write_tools(const ModemProfile &modem_profile, std::string &error);
  bool fill_store(const ModemProfile &modem_profile, std::string &error);

  std::string find_firmware(const std::string &name) const;

  std::string root_;
  std::vector<std::string> firmware_dirs_;
  bool kept_ = false;
};

// The firmware tools the library runs, each replaced by a stand-in.
extern const std::vector<std::string> kTools;
// Of those, the firmware programs this project builds: run for real unless
// the profile asks for stand-ins. lib3g-hotplug, which udev runs, is always
// the real one.
extern const std::vector<std::string> kFirmwarePrograms;
extern const char *const kHotplugProgram;
// The sysfs stand-in: the stick is USB device kUsbBusId, and a bus id
// written to kUsbDriverDir's unbind or bind resets it as the kernel would.
extern const char *const kUsbBusId;
extern const char *const kUsbDeviceDir;
extern const char *const kUsbDriverDir;

}  // namespace sim3g

#endif  // SIM3G_SANDBOX_H
