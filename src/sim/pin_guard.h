// The guard in front of every automatic PIN entry. A router that retries
// its connection for months must never use up the SIM's PIN or PUK tries:
// it never answers a SIM that waits for its PUK with the PIN, never sends a
// PIN that this SIM has refused before, and enters no PIN when the SIM has
// fewer than LIB3G_PIN_MIN_TRIES tries left. pin_guard.cpp asks the modem
// (tries left, the SIM's identity) and keeps the record of a refused PIN.
#ifndef LIB3G_SIM_PIN_GUARD_H
#define LIB3G_SIM_PIN_GUARD_H

#include <string_view>

#include "core/exchange.h"
#include "core/usb_ids.h"
#include "sim/parse.h"

namespace lib3g {

// A PIN state together with the code the SIM asks for.
struct SimReading {
  int state;
  SimAsks asks;
};

// Publishes KEY_SIM_LOCK for a reading and returns the lock.
int publish_lock(int handle, SimReading reading);

// The tries left, by the family's own query where it has one, then by the
// standard "AT+CPINR" for what is still unknown.
SimTries ask_tries(UsbId id);
// KEY_SIM_PIN_TRIES and KEY_SIM_PUK_TRIES; logged once.
void publish_tries(int handle, SimTries tries);
// A SIM waiting for its PUK with no PUK try left is blocked.
int lock_with_tries(int lock, SimTries tries);

// Who the SIM is, for the record of a refused PIN: its ICCID when the
// modem tells it, and always the modem's USB ID with its IMEI.
struct SimIdentity {
  char iccid[kIdentitySize] = {};   // "" when the modem tells none
  char device[kIdentitySize] = {};  // "usb:12d1:1001 imei:3533..."
};
void read_identity(UsbId id, SimIdentity &out);

// The record of a refused PIN (KEY_PIN_REFUSED): digests of the PIN with
// the SIM's ICCID and with the modem's identity; never the PIN.
bool refused_before(int handle, const SimIdentity &sim, std::string_view pin);
void remember_refused(int handle, const SimIdentity &sim, std::string_view pin);
void forget_refused(int handle);

// Why a PIN is not to be entered (LIB3G_PIN_WITHHELD_...), from what the
// SIM asks for, its lock and tries, and the PIN at hand. `refused` says
// whether this SIM refused this PIN before.
int pin_withheld(SimAsks asks, int lock, SimTries tries, bool have_pin,
                 bool refused);
// The log line of a reason other than LIB3G_PIN_WITHHELD_NO and _NONE_SET.
void log_withheld(int reason, SimTries tries);

// One SIM exchange: "/dev/modem", and "/dev/modem2" when that fails.
// `reply` is a LIB3G_REPLY_SIZE buffer.
Answer ask_sim_port(const char *command, char *reply);

}  // namespace lib3g

#endif  // LIB3G_SIM_PIN_GUARD_H
