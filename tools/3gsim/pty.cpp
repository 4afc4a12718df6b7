/*
 * Creates the pseudo-terminal pair and hands both descriptors to the caller, who must close them.
 */
#include "pty.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim3g {

bool open_pty_pair(PtyPair &pty, std::string &error) {
  pty = PtyPair{};
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
      ptsname_r(master, name, sizeof name) != 0) {
    // The message is built before close(), which could overwrite errno.
    error =
        std::string("cannot make a pseudo-terminal: ") + std::strerror(errno);
    if (master >= 0) ::close(master);
    return false;
  }
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    error = std::string("cannot open ") + name + ": " + std::strerror(errno);
    ::close(master);
    return false;
  }
  termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(slave, TCSANOW, &t);
  // The struct is filled only once both ends are open; after a failure it keeps the -1 values from
  // the reset above.
  pty.master = master;
  pty.slave = slave;
  pty.slave_path = name;
  return true;
}

}  // namespace sim3g
