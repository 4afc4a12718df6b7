// The status queries as the rest of the library calls them: with the
// context the exported call read once (src/core/context.h), each doing
// what its exported form of lib_3g.h does.
#ifndef LIB3G_STATUS_QUERIES_H
#define LIB3G_STATUS_QUERIES_H

#include "core/context.h"
#include "core/exchange.h"

namespace lib3g {

// get_3g_signal_strength.
int signal_strength(const ModemContext &c, Wait wait);
// get_3g_network_name.
int network_name(const ModemContext &c, char *name, int *service_type);
// get_provider_name.
int provider_name(int handle, char *name);
// get_cfun_status and get_crm_status.
int cfun_status();
int crm_status();
// get_imsi, but for the store handle it opens for itself: the cache, the
// fixed IMSIs, then the modem.
int subscriber_imsi(char *imsi);

}  // namespace lib3g

#endif  // LIB3G_STATUS_QUERIES_H
