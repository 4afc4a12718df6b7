// The PIN state of the SIM as get_pin_status and get_sim_status report it,
// and the ports and retries of the SIM queries. sim/parse.h reads the
// answers; pin_status.cpp does the exchanges.
#ifndef LIB3G_SIM_PIN_STATUS_H
#define LIB3G_SIM_PIN_STATUS_H

#include "core/ports.h"
#include "core/exchange.h"
#include "core/states.h"
#include "sim/pin_guard.h"

namespace lib3g {

// The PIN state the SIM functions return.
constexpr int kSimReady = pin_state::kReady;
constexpr int kSimPinNeeded = pin_state::kPinOrPukNeeded;
constexpr int kSimError = pin_state::kNoSim;
constexpr int kSimUndetermined = pin_state::kUndetermined;

// The SIM is asked on the primary port first, on the secondary one when the
// exchange fails there (kPrimaryPort, kSecondaryPort of core/ports.h).

// Every SIM query waits up to a second for the modem's answer.
inline constexpr Wait kSimWait{1, 0};

// A SIM still starting up answers "SIM busy"; it is asked again this many
// times at most, one second apart, before the state is left undetermined.
constexpr int kSimBusyRetries = 10;
constexpr unsigned kSimBusyPauseSeconds = 1;

// get_pin_status and get_sim_status on the caller's store handle, with the
// code the SIM asks for; both publish KEY_SIM_LOCK. sim_status_on logs no
// entry line: its caller does.
SimReading pin_status_on(int handle);
SimReading sim_status_on(int handle, const char *atcmd);

}  // namespace lib3g

#endif  // LIB3G_SIM_PIN_STATUS_H
