#include "link_state.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fw_files.h"
#include "lib_3g.h"
#include "varstore.h"

namespace datalink {

int read_int(int handle, uint32_t key, int fallback) {
  int value = fallback;
  if (read_varstore(handle, key, &value, sizeof value, 0) < 0) return fallback;
  return value;
}

void write_int(int handle, uint32_t key, int value) {
  write_varstore(handle, key, &value, sizeof value, 0);
}

void write_text(int handle, uint32_t key, const char *text) {
  write_varstore(handle, key, text, static_cast<int>(std::strlen(text)) + 1, 0);
}

int epoch_now() { return static_cast<int>(::time(nullptr)); }

long long monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

keeper::Settings keeper_settings(int handle) {
  keeper::Settings s;
  s.keep = read_int(handle, KEY_LINK_KEEP, s.keep);
  s.pause_first = read_int(handle, KEY_LINK_PAUSE_FIRST, s.pause_first);
  s.pause_max = read_int(handle, KEY_LINK_PAUSE_MAX, s.pause_max);
  s.redials = read_int(handle, KEY_LINK_REDIALS, s.redials);
  constexpr uint32_t kGaps[keeper::kSteps] = {KEY_LINK_RADIO_GAP,
                                              KEY_LINK_RESET_GAP,
                                              KEY_LINK_OPEN_GAP,
                                              KEY_LINK_USB_GAP};
  for (int i = 0; i < keeper::kSteps; ++i)
    s.gap[i] = read_int(handle, kGaps[i], s.gap[i]);
  s.echo_interval = read_int(handle, KEY_LINK_ECHO_INTERVAL, s.echo_interval);
  s.echo_failure = read_int(handle, KEY_LINK_ECHO_FAILURE, s.echo_failure);
  return keeper::bounded(s);
}

// ---- What the link publishes ----

void publish_state(int handle, int state, const char *reason) {
  write_int(handle, KEY_LINK_STATE, state);
  write_text(handle, KEY_LINK_REASON, reason);
  write_int(handle, KEY_LINK_SINCE, epoch_now());
}

void clear_address(int handle) {
  write_text(handle, KEY_LINK_ADDRESS, "");
  write_text(handle, KEY_LINK_DNS1, "");
  write_text(handle, KEY_LINK_DNS2, "");
}

// Reads a small file's first line (without its line end) into out; false
// when it cannot be read.
bool read_line(const char *path, char *out, size_t size) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  ssize_t n;
  while ((n = ::read(fd, out, size - 1)) < 0 && errno == EINTR) {
  }
  ::close(fd);
  if (n < 0) return false;
  out[n] = '\0';
  out[std::strcspn(out, "\r\n")] = '\0';
  return true;
}

// An interface name as the kernel allows it and a path can hold it.
bool ifname_is_valid(const char *name) {
  const size_t n = std::strlen(name);
  if (n == 0 || n > LIB3G_IFNAME_MAX || name[0] == '.') return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = name[i];
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool decimal(const char *text) {
  if (*text == '\0' || std::strlen(text) > 20) return false;
  for (; *text != '\0'; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// The interface's byte counters, ROOT/sys/class/net/IFACE/statistics/
// {rx,tx}_bytes, as decimal text; false when the interface has none.
bool read_counters(const char *root, const char *iface, char (&rx)[24],
                   char (&tx)[24]) {
  char path[fw::kPathSize];
  int n = std::snprintf(path, sizeof path,
                        "%s/sys/class/net/%s/statistics/rx_bytes", root, iface);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path ||
      !read_line(path, rx, sizeof rx) || !decimal(rx))
    return false;
  n = std::snprintf(path, sizeof path,
                    "%s/sys/class/net/%s/statistics/tx_bytes", root, iface);
  return n > 0 && static_cast<size_t>(n) < sizeof path &&
         read_line(path, tx, sizeof tx) && decimal(tx);
}

void publish_counters(int handle, const char *root, const char *ifname_file) {
  char iface[LIB3G_IFNAME_MAX + 2] = {};
  char rx[24], tx[24];
  if (!read_line(ifname_file, iface, sizeof iface) || !ifname_is_valid(iface) ||
      !read_counters(root, iface, rx, tx))
    return;
  write_text(handle, KEY_LINK_RX_BYTES, rx);
  write_text(handle, KEY_LINK_TX_BYTES, tx);
}

// ---- The SIM: where retrying cannot help ----

// What the published keys and the SIM itself say. `ask`: always ask the
// SIM (get_pin_status: "AT+CPIN?" on the data port, which pppd does not
// hold now; it enters nothing); otherwise only when the keys the last
// open published say something is wrong, since they may be old.
// kSimWaits: the SIM waits for its PIN and the last open withheld none,
// so a new open, with its guards, may enter the configured one.
keeper::Cause sim_condition(int handle, bool ask, bool after_open) {
  const int lock = read_int(handle, KEY_SIM_LOCK, LIB3G_SIM_LOCK_UNKNOWN);
  const int sim = read_int(handle, KEY_SIM_STATUS, 1);
  const int withheld =
      read_int(handle, KEY_SIM_PIN_WITHHELD, LIB3G_PIN_WITHHELD_NO);
  const bool locked = read_int(handle, KEY_DEVICE_LOCKED, 0) == 1;
  const bool suspect = lock == LIB3G_SIM_LOCK_PIN ||
                       lock == LIB3G_SIM_LOCK_PUK ||
                       lock == LIB3G_SIM_LOCK_BLOCKED || sim == 2 ||
                       withheld != LIB3G_PIN_WITHHELD_NO || locked;
  if (!ask && !suspect) return keeper::Cause::kNone;
  const int state = get_pin_status();
  if (state == 1)
    return locked ? keeper::Cause::kOperatorLock : keeper::Cause::kNone;
  if (state == -1) return keeper::Cause::kNoSim;
  // The SIM waits for a code, or the modem gave no answer: then what the
  // last open published stands.
  if (state == -99 && !suspect) return keeper::Cause::kNone;
  const int now_lock = read_int(handle, KEY_SIM_LOCK, LIB3G_SIM_LOCK_UNKNOWN);
  if (now_lock == LIB3G_SIM_LOCK_PUK || now_lock == LIB3G_SIM_LOCK_BLOCKED ||
      withheld == LIB3G_PIN_WITHHELD_PUK)
    return keeper::Cause::kPuk;
  if (state == -99 && sim == 2) return keeper::Cause::kNoSim;
  if (locked) return keeper::Cause::kOperatorLock;
  if (state == -99 && now_lock != LIB3G_SIM_LOCK_PIN &&
      withheld == LIB3G_PIN_WITHHELD_NO)
    return keeper::Cause::kNone;
  if (withheld != LIB3G_PIN_WITHHELD_NO) return keeper::Cause::kPin;
  // After an open that entered a PIN and still finds the SIM waiting, the
  // PIN was refused: the next open would withhold it anyway.
  return after_open ? keeper::Cause::kPin : keeper::Cause::kSimWaits;
}

}  // namespace datalink
