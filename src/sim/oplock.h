// The operator lock as the open checks it.
#ifndef LIB3G_SIM_OPLOCK_H
#define LIB3G_SIM_OPLOCK_H

namespace lib3g {

// check_operator_lock: 1 when the SIM may be used, 0 when the lock refuses
// it.
int operator_lock(int handle);

}  // namespace lib3g

#endif  // LIB3G_SIM_OPLOCK_H
