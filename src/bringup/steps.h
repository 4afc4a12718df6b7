// The bring-up's exported steps as the open runs them: with the context the
// open read once (src/core/context.h), each doing what its exported form of
// lib_3g.h does.
#ifndef LIB3G_BRINGUP_STEPS_H
#define LIB3G_BRINGUP_STEPS_H

#include "core/context.h"

namespace lib3g {

// check_modem_info.
int check_readiness(const ModemContext &c);
// set_3g_prefer_mode.
int apply_prefer_mode(const ModemContext &c);
// check_modem_link.
int modem_link_check();
// get_3g_backup_status.
int backup_status();

}  // namespace lib3g

#endif  // LIB3G_BRINGUP_STEPS_H
