// The faults the simulated modem and its network can play: each started by
// the Session API, by a profile's "fault" line at a set time, or by a line
// written to the control FIFO, and each ended by "clear", by its duration
// or (at-silent) by the stick's reset.
#ifndef SIM3G_FAULT_H
#define SIM3G_FAULT_H

#include <string>
#include <vector>

namespace sim3g {

enum class FaultKind {
  kHangup,     // the network ends the call: NO CARRIER, then the line hangs up
  kLcpSilent,  // the call stays up, but no byte crosses it either way
  kDialRefused,  // ATD is answered with the fault's reply
  kRegLost,    // registration lost: +CREG: 2, then +CREG: 0; +CREG: 1 on clear
  kAtSilent,   // the AT ports answer nothing until the stick's USB reset
  kSimPulled,  // the SIM is gone: +CME ERROR: 10
  kUnplug,     // the stick is pulled; back with other ttyUSB numbers on clear
};

struct FaultSpec {
  FaultKind kind = FaultKind::kHangup;
  std::string reply;  // dial-refused: "NO CARRIER", "+CME ERROR: 30", ...
  double lasts = 0;   // seconds; 0: until it is cleared
};

const char *fault_name(FaultKind kind);
bool fault_kind(const std::string &name, FaultKind &kind);
// The names, for messages: "hangup, lcp-silent, ...".
std::string fault_names();

// "KIND [REPLY...] [for SECONDS]", split in words. On error false, with
// what was expected in `why`.
bool parse_fault(std::vector<std::string> words, FaultSpec &spec,
                 std::string &why);
// Blank-separated words of a line.
std::vector<std::string> split_words(const std::string &line);

}  // namespace sim3g

#endif  // SIM3G_FAULT_H
