// The values the library publishes in the status keys that the connection
// manager and the status pages read (lib_3g.h documents each key).
#ifndef LIB3G_CORE_STATES_H
#define LIB3G_CORE_STATES_H

#include "lib_3g.h"
#include "lib_3g_tooling.h"

namespace lib3g {

// KEY_3G_STATE: where the bring-up stands.
namespace bringup_state {
inline constexpr int kOpening = 4;  // from the start of an open
inline constexpr int kDone = 1;     // the modem was handed over
}  // namespace bringup_state

// KEY_3G_INIT_DONE: an open ran to its normal end.
inline constexpr int kInitDone = 1;

// KEY_SIM_STATUS: what the connection manager shows of the SIM.
namespace sim_status {
inline constexpr int kPinNeeded = 0;
inline constexpr int kReady = 1;
inline constexpr int kNoSim = 2;
}  // namespace sim_status

// KEY_3G_ERROR_CODE: the last bring-up error; the open resets it to kNone.
namespace error_code {
inline constexpr int kNone = 0;
// A PIN is needed and none is configured, the modem rejected the PIN, or
// the SIM waits for one.
inline constexpr int kPin = 1;
inline constexpr int kNoModelName = 3;
inline constexpr int kSimBlocked = 9;
// A PIN was entered, but the SIM did not report ready afterwards.
inline constexpr int kPinNotTaken = 10;
}  // namespace error_code

// The PIN state of get_pin_status and the bring-up.
namespace pin_state {
inline constexpr int kReady = 1;
inline constexpr int kPinOrPukNeeded = 0;
inline constexpr int kNoSim = -1;  // no SIM, or a SIM error
inline constexpr int kUndetermined = -99;
}  // namespace pin_state

// The tools show these values by the meanings the tooling header gives.
static_assert(
    tooling::meaning_of(tooling::table_of(tooling::kBringupStates),
                        bringup_state::kOpening) &&
        tooling::meaning_of(tooling::table_of(tooling::kBringupStates),
                            bringup_state::kDone) &&
        tooling::meaning_of(tooling::table_of(tooling::kSimStatuses),
                            sim_status::kNoSim) &&
        tooling::meaning_of(tooling::table_of(tooling::kErrorCodes),
                            error_code::kPinNotTaken) &&
        tooling::meaning_of(tooling::table_of(tooling::kErrorCodes),
                            error_code::kSimBlocked) &&
        tooling::meaning_of(tooling::table_of(tooling::kPinStates),
                            pin_state::kUndetermined),
    "every value the library publishes has a meaning for the tools");

}  // namespace lib3g

#endif  // LIB3G_CORE_STATES_H
