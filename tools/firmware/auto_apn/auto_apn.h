// auto_apn: chooses the APN the data link is dialled with and publishes it
// in the store (KEY_3G_APN, KEY_3G_APN_USER, KEY_3G_APN_PASSWORD and the
// keys that say where it came from). An APN the user set (KEY_APN) is
// always the one published; without one, the SIM's IMSI (the store's
// KEY_IMSI, else the library's get_imsi: its cache file, else the modem)
// names the network, and the provider table its operator's internet APN.
// A CDMA (EV-DO) card dials without an APN: nothing is asked of it and the
// published source says so (LIB3G_APN_FROM_CDMA).
#ifndef LIB3G_FW_AUTO_APN_H
#define LIB3G_FW_AUTO_APN_H

#include "provider_table.h"

namespace auto_apn {

enum class Outcome {
  kUserKept,      // the user's APN published
  kUserRefused,   // the user's APN cannot be dialled: none published
  kChosen,        // the operator's APN from the table published
  kCdma,          // a CDMA card: no APN applies, none published, nothing asked
  kNotKnown,      // the SIM's network is not in the table: none published
  kNoImsi,        // no IMSI from the store, the cache or the modem
  kNoStore,       // the store could not be opened: nothing done
  kNotPublished,  // an APN was chosen but the store did not take it
};

// One run against the store with the given table.
Outcome choose_apn(const ProviderTable &table);

}  // namespace auto_apn

#endif  // LIB3G_FW_AUTO_APN_H
