// The status monitor's work, apart from the process around it: one refresh
// of the modem's status through the library, and the loop that repeats it
// every few seconds while the modem is plugged in and waits for the modem
// while it is not. The waiting, the plug check and the log are hooks, so
// the loop runs the same against a test's virtual clock.
#ifndef LIB3G_TOOLS_FIRMWARE_STATUS_MONITOR_H
#define LIB3G_TOOLS_FIRMWARE_STATUS_MONITOR_H

#include "lib_3g.h"

namespace monitor {

// Seconds between refreshes: the default, and the range taken.
inline constexpr unsigned kDefaultInterval = 20;
inline constexpr unsigned kMinInterval = 1;
inline constexpr unsigned kMaxInterval = 3600;
// The longest pause between two looks for an unplugged modem.
inline constexpr unsigned kAbsentCheck = 5;

// The signal query's wait for the modem's reply: a USB modem answers
// "AT+CSQ" within a few milliseconds, and the shared port is held for the
// whole wait, so the monitor waits half a second, not the open's second.
inline constexpr int kSignalWaitSeconds = 0;
inline constexpr int kSignalWaitMicroseconds = 500000;

struct Snapshot {
  int signal = -1;  // get_3g_signal_strength
  char network[LIB3G_NAME_SIZE] = {};
  int service_type = -1;   // from get_3g_network_name
  int registration = -1;   // get_register_status
  int pin_state = -99;     // get_pin_status
  int sim_status = -1;     // written to KEY_SIM_STATUS; -1: not written
  int sim_lock = -1;       // get_pin_tries, for a SIM waiting for a code
  bool sim_asked = false;  // false: the data link held the SIM's port
  bool complete = false;   // false: a stop came between two queries
};

struct Hooks {
  // Waits up to `seconds`; true when the monitor is asked to stop.
  bool (*wait)(void *ctx, unsigned seconds);
  // Whether a stop was asked (between the queries of one refresh).
  bool (*stop_asked)(void *ctx);
  // Whether the modem's ports are there.
  bool (*modem_present)(void *ctx);
  // Whether the data link runs: pppd then owns the data port "/dev/modem",
  // on which the SIM is asked, and the SIM query waits for the link's end.
  bool (*link_up)(void *ctx);
  void (*log)(void *ctx, int priority, const char *line);
  void *ctx;
};

struct Options {
  unsigned interval = kDefaultInterval;
  // 0: until stopped; otherwise stop after this many refreshes, and do
  // not wait for a modem that is not there.
  unsigned refreshes = 0;
};

// What the connection manager shows of the SIM (KEY_SIM_STATUS) for a PIN
// state: 1 ready, 0 PIN needed, 2 no SIM; -1 for an undetermined state,
// which is not published.
int sim_status_for(int pin_state);

// One refresh: signal, operator and service type, registration and SIM,
// each through the library, which publishes them; the SIM state goes to
// KEY_SIM_STATUS here (not asked while the data link runs). Stops early
// when hooks.stop_asked says so.
Snapshot refresh(int handle, const Hooks &hooks);

// The loop. Returns the number of refreshes made.
unsigned run(int handle, const Options &options, const Hooks &hooks);

// The pause before the next look for an unplugged modem.
constexpr unsigned absent_pause(unsigned interval) {
  return interval < kAbsentCheck ? interval : kAbsentCheck;
}

}  // namespace monitor

#endif  // LIB3G_TOOLS_FIRMWARE_STATUS_MONITOR_H
