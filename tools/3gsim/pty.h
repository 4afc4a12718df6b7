// A pseudo-terminal pair as a modem's serial port: the master is the
// modem's side, the slave the router's port. 3gsim's ports, the tests'
// modems and the benchmarks' responders all open theirs here.
#ifndef SIM3G_PTY_H
#define SIM3G_PTY_H

#include <string>

namespace sim3g {

struct PtyPair {
  int master = -1;
  int slave = -1;          // held open: the pty stays up between exchanges
  std::string slave_path;  // "/dev/pts/N"
};

// Opens a pair with the slave raw at 9600 baud, no echo (an echo would feed
// the modem's own replies back to it), as a modem port looks before anyone
// set it up. Both descriptors are close-on-exec and the master blocks. On
// failure nothing stays open and `error` says why.
bool open_pty_pair(PtyPair &pty, std::string &error);

}  // namespace sim3g

#endif  // SIM3G_PTY_H
