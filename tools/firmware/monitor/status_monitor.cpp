#include "status_monitor.h"

#include <syslog.h>

#include <cstdio>

#include "varstore.h"

namespace monitor {

int sim_status_for(int pin_state) {
  switch (pin_state) {
    case 1:
      return 1;
    case 0:
      return 0;
    case -1:
      return 2;
  }
  return -1;
}

Snapshot refresh(int handle, const Hooks &hooks) {
  Snapshot s;
  // Each query is its own exchange: the library takes the shared port's
  // lock for it and gives it back, so other programs get the port between
  // two queries and between two refreshes.
  s.signal = get_3g_signal_strength(handle, kSignalWaitSeconds,
                                    kSignalWaitMicroseconds);
  if (hooks.stop_asked(hooks.ctx)) return s;
  get_3g_network_name(handle, s.network, &s.service_type);
  if (hooks.stop_asked(hooks.ctx)) return s;
  char status[4] = {};
  s.registration = get_register_status(handle, status);
  if (hooks.stop_asked(hooks.ctx)) return s;
  s.complete = true;
  // The PIN query goes to the data port: while pppd runs on it, a command
  // there would land in the PPP stream. The SIM stays as last published.
  if (hooks.link_up(hooks.ctx)) return s;
  // The standard PIN query, as the open asks it. The profile-23 probes of
  // get_sim_status also rewrite the open's error code, which is not the
  // monitor's to change.
  s.sim_asked = true;
  s.pin_state = get_pin_status();
  s.sim_status = sim_status_for(s.pin_state);
  if (s.sim_status >= 0)
    write_varstore(handle, KEY_SIM_STATUS, &s.sim_status, sizeof s.sim_status,
                   0);
  // A SIM waiting for a code: its lock and tries left, so that the pages
  // show a SIM running out of tries (asking them enters nothing). Asked on
  // the data port too, so only while no link has come up meanwhile; a
  // ready SIM's counters are full.
  if (s.pin_state == 0 && !hooks.link_up(hooks.ctx))
    s.sim_lock = get_pin_tries(handle);
  return s;
}

namespace {

void log_refresh(const Hooks &hooks, const Snapshot &s) {
  char line[LIB3G_NAME_SIZE + 96];
  std::snprintf(line, sizeof line,
                "signal %d%%, network \"%s\" type %d, registration %d, "
                "SIM %d",
                s.signal, s.network, s.service_type, s.registration,
                s.sim_status);
  hooks.log(hooks.ctx, LOG_USER | LOG_DEBUG, line);
}

}  // namespace

unsigned run(int handle, const Options &options, const Hooks &hooks) {
  unsigned done = 0;
  bool plugged = true;
  // Ends when a stop is asked (or after options.refreshes); every turn
  // waits, so the loop never spins.
  for (;;) {
    if (!hooks.modem_present(hooks.ctx)) {
      if (options.refreshes != 0) {
        hooks.log(hooks.ctx, LOG_USER | LOG_INFO, "no modem");
        return done;
      }
      if (plugged)
        hooks.log(hooks.ctx, LOG_USER | LOG_INFO,
                  "the modem is gone; waiting for it");
      plugged = false;
      if (hooks.wait(hooks.ctx, absent_pause(options.interval))) return done;
      continue;
    }
    if (!plugged)
      hooks.log(hooks.ctx, LOG_USER | LOG_INFO, "the modem is back");
    plugged = true;
    const Snapshot s = refresh(handle, hooks);
    if (!s.complete) return done;
    ++done;
    log_refresh(hooks, s);
    if (options.refreshes != 0 && done >= options.refreshes) return done;
    if (hooks.wait(hooks.ctx, options.interval)) return done;
  }
}

}  // namespace monitor
