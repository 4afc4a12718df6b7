// The operator lock: with KEY_OPLOCK_ENABLE 1 the router takes only SIMs
// whose IMSI begins with one of up to eight allowed MCC + MNC pairs.
#include "sim/oplock.h"

#include <cstring>

#include "core/store.h"
#include "core/text.h"
#include "lib_3g.h"
#include "sim/parse.h"
#include "status/queries.h"

namespace lib3g {

// Each MCC and MNC key holds a string of at most 8 bytes.
constexpr size_t kOplockFieldSize = 8;

int operator_lock(int handle) {
  if (lib3g::store_read_int(handle, KEY_OPLOCK_ENABLE, 0) != 1) return 1;
  char imsi[LIB3G_IMSI_SIZE];
  std::memset(imsi, 0, sizeof imsi);
  (void)subscriber_imsi(imsi);
  const std::string_view imsi_text = lib3g::view_of(imsi, sizeof imsi);
  bool allowed = false;
  for (int i = 0; i < KEY_OPLOCK_ENTRIES; ++i) {
    // Cleared for every entry: an entry whose MCC or MNC is unset is
    // skipped, it never borrows the text of the entry before it.
    char mcc[lib3g::kOplockFieldSize] = {};
    char mnc[lib3g::kOplockFieldSize] = {};
    lib3g::store_read_str(handle, KEY_OPLOCK_MCC(i), mcc, sizeof mcc);
    lib3g::store_read_str(handle, KEY_OPLOCK_MNC(i), mnc, sizeof mnc);
    if (lib3g::imsi_allowed(imsi_text, lib3g::view_of(mcc, sizeof mcc),
                            lib3g::view_of(mnc, sizeof mnc)))
      allowed = true;
  }
  return allowed ? 1 : 0;
}

}  // namespace lib3g

extern "C" {

int check_operator_lock(int handle) { return lib3g::operator_lock(handle); }

}  // extern "C"
