// The data link's state in the store, as 3g-action's keeper and pppd's
// scripts publish it (KEY_LINK_...), the settings the keeper reads, and
// what the SIM says where retrying cannot help. Plain C library calls and
// the library's C API: no heap, no C++ runtime.
#ifndef LIB3G_TOOLS_FIRMWARE_LINK_STATE_H
#define LIB3G_TOOLS_FIRMWARE_LINK_STATE_H

#include <cstddef>
#include <cstdint>

#include "keeper.h"

namespace datalink {

// Store access through an open handle: an int key (fallback when unset or
// unreadable), and writes that are best effort (the link goes on).
int read_int(int handle, uint32_t key, int fallback);
void write_int(int handle, uint32_t key, int value);
void write_text(int handle, uint32_t key, const char *text);

// Epoch seconds for the published keys; the monotonic clock (ms) for the
// keeper's waits and decisions, which a clock set by NTP does not move.
int epoch_now();
long long monotonic_ms();

// The keeper's settings (KEY_LINK_...), defaults for unset keys, bounded.
keeper::Settings keeper_settings(int handle);

// KEY_LINK_STATE, KEY_LINK_REASON and KEY_LINK_SINCE (now).
void publish_state(int handle, int state, const char *reason);
// KEY_LINK_ADDRESS, KEY_LINK_DNS1 and KEY_LINK_DNS2 emptied.
void clear_address(int handle);

// A small file's first line, without its line end; false when unreadable.
bool read_line(const char *path, char *out, size_t size);
// An interface name as the kernel allows it: 1 to LIB3G_IFNAME_MAX letters,
// digits, '_', '-', '.', not starting with '.'.
bool ifname_is_valid(const char *name);
// 1 to 20 decimal digits.
bool decimal(const char *text);
// ROOT/sys/class/net/IFACE/statistics/{rx,tx}_bytes as decimal text.
bool read_counters(const char *root, const char *iface, char (&rx)[24],
                   char (&tx)[24]);
// The counters of the interface named in ifname_file, published
// (KEY_LINK_RX_BYTES, KEY_LINK_TX_BYTES); nothing when there is none.
void publish_counters(int handle, const char *root, const char *ifname_file);

// Where the SIM stands for the keeper: kNone (nothing wrong, or not
// known), kSimWaits (waits for its PIN, none withheld: a new open may enter
// the configured one) or a final cause (kPuk, kPin, kNoSim,
// kOperatorLock). `ask`: ask the SIM (get_pin_status, "AT+CPIN?", never a
// code) whatever the published keys say; `after_open`: just after an open,
// whose published keys are fresh.
keeper::Cause sim_condition(int handle, bool ask, bool after_open);

}  // namespace datalink

#endif  // LIB3G_TOOLS_FIRMWARE_LINK_STATE_H
