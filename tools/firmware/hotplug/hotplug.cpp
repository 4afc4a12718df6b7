#include "hotplug.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "fw_files.h"
#include "lib_3g.h"
#include "varstore.h"

namespace hotplug {
namespace {

// The longest tty node name taken ("ttyUSB12"; the kernel's are shorter).
constexpr size_t kNodeMax = 31;

constexpr const char *kRecordFile = "/var/usbserial";
constexpr const char *kLinkDir = "/var/dev";
constexpr const char *kDataLink = "/var/dev/modem";
constexpr const char *kStatusLink = "/var/dev/modem2";
// The library's IMSI cache: the SIM goes with the stick, and the next stick
// may hold another operator's SIM (its APN, the operator lock).
constexpr const char *kImsiCache = "/var/config/imsi";

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// "12d1" -> 0x12d1: one to max_digits hex digits and nothing else.
bool parse_hex(const char *text, size_t max_digits, int &value) {
  if (text == nullptr) return false;
  const std::string_view v(text, strnlen(text, max_digits + 1));
  if (v.empty() || v.size() > max_digits) return false;
  int n = 0;
  for (char c : v) {
    if (!is_hex_digit(c)) return false;
    n = n * 16 + hex_value(c);
  }
  value = n;
  return true;
}

// "/dev/ttyUSB0" -> "ttyUSB0": a node directly under /dev whose name is
// letters, digits, '_' and '-' only, so that it cannot lead a link out of
// /dev or into a command line.
bool node_name(const char *devname, std::string_view &node) {
  if (devname == nullptr) return false;
  const std::string_view v(devname, strnlen(devname, kNodeMax + 6));
  constexpr std::string_view kDev = "/dev/";
  if (v.substr(0, kDev.size()) != kDev) return false;
  const std::string_view name = v.substr(kDev.size());
  if (name.empty() || name.size() > kNodeMax) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  node = name;
  return true;
}

// The paths of one run, under the root.
struct Paths {
  char record[fw::kPathSize];
  char dir[fw::kPathSize];
  char data[fw::kPathSize];
  char status[fw::kPathSize];
  char imsi[fw::kPathSize];
  char node_link[fw::kPathSize];  // "/var/dev/ttyUSB0", under a root only
  char target[fw::kPathSize];     // what a role's link points to
};

bool make_paths(const char *root, std::string_view node, Paths &p) {
  char node_path[64];
  std::snprintf(node_path, sizeof node_path, "/var/dev/%.*s",
                static_cast<int>(node.size()), node.data());
  char node_text[kNodeMax + 1];
  std::snprintf(node_text, sizeof node_text, "%.*s",
                static_cast<int>(node.size()), node.data());
  return fw::rooted(root, kRecordFile, p.record) &&
         fw::rooted(root, kLinkDir, p.dir) &&
         fw::rooted(root, kDataLink, p.data) &&
         fw::rooted(root, kStatusLink, p.status) &&
         fw::rooted(root, kImsiCache, p.imsi) &&
         fw::rooted(root, node_path, p.node_link) &&
         link_target(root, node_text, p.target, sizeof p.target);
}

// Serialises the events of one stick's interfaces, which udev runs side by
// side: the lock is on the link directory itself, so nothing is left
// behind, and it goes with the descriptor.
class DirLock {
 public:
  explicit DirLock(const char *dir)
      : fd_(open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~DirLock() {
    if (fd_ >= 0) close(fd_);
  }
  DirLock(const DirLock &) = delete;
  DirLock &operator=(const DirLock &) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// The USB ID in the store, where the library looks first; on detach
// (0:0) the stick's IMSI goes too. A router without the store service
// still gets the file and the links.
void store_usb_id(int vendor, int product) {
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    syslog(LOG_WARNING, "store not open: USB ID %04x:%04x not stored",
           static_cast<unsigned>(vendor), static_cast<unsigned>(product));
    return;
  }
  bool written =
      write_varstore(handle, KEY_MODEM_VID, &vendor, sizeof vendor, 0) == 0 &&
      write_varstore(handle, KEY_MODEM_PID, &product, sizeof product, 0) == 0;
  if (vendor == 0)
    written = write_varstore(handle, KEY_IMSI, "", 1, 0) == 0 && written;
  if (!written)
    syslog(LOG_WARNING, "store: USB ID %04x:%04x not written",
           static_cast<unsigned>(vendor), static_cast<unsigned>(product));
  close_varstore(handle);
}

bool link_role(const char *path, const char *target, const char *name,
               std::string_view node) {
  if (!fw::symlink_atomic(target, path)) {
    syslog(LOG_ERR, "cannot link %s to %.*s", name,
           static_cast<int>(node.size()), node.data());
    return false;
  }
  syslog(LOG_INFO, "%s -> /dev/%.*s", name, static_cast<int>(node.size()),
         node.data());
  return true;
}

bool exists(const char *path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// The USB ID in "/var/usbserial" ("1 12d1 1001"); false without one.
bool recorded_usb_id(const char *path, int &vendor, int &product) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  char text[32];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  unsigned v = 0;
  unsigned pr = 0;
  int attached = 0;
  if (std::sscanf(text, "%d %x %x", &attached, &v, &pr) != 3) return false;
  vendor = static_cast<int>(v);
  product = static_cast<int>(pr);
  return true;
}

// One modem at a time, as the library knows one: an interface of another
// device of a known vendor (a second stick, a CP210x bridge) while the
// recorded modem still has its links is left alone.
Outcome add(const char *root, const Event &event, std::string_view node,
            const Paths &p) {
  int vendor = 0;
  int product = 0;
  int interface = 0;
  if (!parse_hex(event.vendor, 4, vendor) ||
      !parse_hex(event.model, 4, product) ||
      !parse_hex(event.interface, 2, interface))
    return Outcome::kBadEvent;
  const int role = get_usb_port_role(vendor, product, interface);
  if (role < 0) {
    syslog(LOG_DEBUG, "%04x:%04x on /dev/%.*s is no modem: ignored",
           static_cast<unsigned>(vendor), static_cast<unsigned>(product),
           static_cast<int>(node.size()), node.data());
    return Outcome::kIgnored;
  }
  if (!fw::make_dirs(p.dir)) {
    syslog(LOG_ERR, "cannot make %s", kLinkDir);
    return Outcome::kFailed;
  }
  DirLock lock(p.dir);
  if (!lock.held()) return Outcome::kFailed;
  int held_vendor = 0;
  int held_product = 0;
  if (recorded_usb_id(p.record, held_vendor, held_product) &&
      (held_vendor != vendor || held_product != product) &&
      (exists(p.data) || exists(p.status))) {
    syslog(LOG_INFO,
           "modem %04x:%04x on /dev/%.*s ignored: %04x:%04x is attached",
           static_cast<unsigned>(vendor), static_cast<unsigned>(product),
           static_cast<int>(node.size()), node.data(),
           static_cast<unsigned>(held_vendor),
           static_cast<unsigned>(held_product));
    return Outcome::kIgnored;
  }

  char line[32];
  const int n = std::snprintf(line, sizeof line, "1 %x %x\n",
                              static_cast<unsigned>(vendor),
                              static_cast<unsigned>(product));
  if (!fw::write_atomic(p.record, line, static_cast<size_t>(n))) {
    syslog(LOG_ERR, "cannot write %s", kRecordFile);
    return Outcome::kFailed;
  }
  store_usb_id(vendor, product);
  syslog(LOG_INFO, "modem %04x:%04x interface %d (/dev/%.*s) attached",
         static_cast<unsigned>(vendor), static_cast<unsigned>(product),
         interface, static_cast<int>(node.size()), node.data());
  if (role == LIB3G_PORT_NONE) return Outcome::kRecorded;

  if (root[0] != '\0') {
    char to_node[64];
    std::snprintf(to_node, sizeof to_node, "../../dev/%.*s",
                  static_cast<int>(node.size()), node.data());
    if (!fw::symlink_atomic(to_node, p.node_link)) return Outcome::kFailed;
  }
  if ((role & LIB3G_PORT_DATA) != 0 &&
      !link_role(p.data, p.target, kDataLink, node))
    return Outcome::kFailed;
  if ((role & LIB3G_PORT_STATUS) != 0 &&
      !link_role(p.status, p.target, kStatusLink, node))
    return Outcome::kFailed;
  return Outcome::kRecorded;
}

bool points_to(const char *link, const char *target) {
  char now[fw::kPathSize];
  return fw::read_link(link, now, sizeof now) && std::strcmp(now, target) == 0;
}

Outcome remove(const char *root, std::string_view node, const Paths &p) {
  DirLock lock(p.dir);
  if (!lock.held())
    return Outcome::kIgnored;  // no link directory: nothing of ours
  bool removed = false;
  for (const char *link : {p.data, p.status}) {
    if (!points_to(link, p.target)) continue;
    if (unlink(link) != 0) return Outcome::kFailed;
    removed = true;
  }
  if (!removed) return Outcome::kIgnored;
  syslog(LOG_INFO, "/dev/%.*s gone: its links removed",
         static_cast<int>(node.size()), node.data());
  // The library's own stand-in status link ("ln -s /var/dev/modem
  // /var/dev/modem2") goes with the data link it points to.
  if (!exists(p.data) && points_to(p.status, p.data)) unlink(p.status);
  if (root[0] != '\0') {
    char to_node[64];
    std::snprintf(to_node, sizeof to_node, "../../dev/%.*s",
                  static_cast<int>(node.size()), node.data());
    if (points_to(p.node_link, to_node)) unlink(p.node_link);
  }
  if (exists(p.data) || exists(p.status)) return Outcome::kRemoved;
  // The modem's last linked interface: it is gone.
  if (unlink(p.record) != 0 && exists(p.record)) return Outcome::kFailed;
  unlink(p.imsi);
  store_usb_id(0, 0);
  syslog(LOG_INFO, "modem detached");
  return Outcome::kRemoved;
}

}  // namespace

EventFault event_fault(const Event &event) {
  std::string_view node;
  int number = 0;
  if (event.action == nullptr)
    return {"ACTION", nullptr, "\"add\" or \"remove\""};
  if (!node_name(event.devname, node))
    return {"DEVNAME", event.devname,
            "a node directly under /dev, such as /dev/ttyUSB0"};
  if (std::strcmp(event.action, "add") != 0) return {};
  if (!parse_hex(event.vendor, 4, number))
    return {"ID_VENDOR_ID", event.vendor, "1 to 4 hex digits, such as 12d1"};
  if (!parse_hex(event.model, 4, number))
    return {"ID_MODEL_ID", event.model, "1 to 4 hex digits, such as 1001"};
  if (!parse_hex(event.interface, 2, number))
    return {"ID_USB_INTERFACE_NUM", event.interface,
            "1 or 2 hex digits, such as 02"};
  return {};
}

bool link_target(const char *root, const char *node, char *out,
                 size_t capacity) {
  const int n = root[0] == '\0' ? std::snprintf(out, capacity, "/dev/%s", node)
                                : std::snprintf(out, capacity, ".//%s", node);
  return n > 0 && static_cast<size_t>(n) < capacity;
}

Outcome handle(const char *root, const Event &event) {
  std::string_view node;
  if (event.action == nullptr || !node_name(event.devname, node))
    return Outcome::kBadEvent;
  Paths paths;
  if (!make_paths(root, node, paths)) return Outcome::kBadEvent;
  if (std::strcmp(event.action, "add") == 0)
    return add(root, event, node, paths);
  if (std::strcmp(event.action, "remove") == 0)
    return remove(root, node, paths);
  return Outcome::kIgnored;  // "change", "bind" and the like
}

}  // namespace hotplug
