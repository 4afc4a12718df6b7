// The router's names for the modem's AT ports: links that the firmware's
// USB hot-plug handling points at the right interfaces of the attached
// modem (and records in "/var/config/modem" and "/var/config/modem2").
#ifndef LIB3G_CORE_PORTS_H
#define LIB3G_CORE_PORTS_H

namespace lib3g {

// The data port; used without the lock.
inline constexpr char kPrimaryPort[] = "/dev/modem";
// The status and command port, shared between firmware processes under
// the lock file.
inline constexpr char kSecondaryPort[] = "/dev/modem2";
// The IPWireless card's command port, shared like the secondary one.
inline constexpr char kIpWirelessPort[] = "/dev/ttyIPWp8";

}  // namespace lib3g

#endif  // LIB3G_CORE_PORTS_H
