// Which keys the store keeps readable by root alone: those the key
// catalogue marks secret (the SIM PIN settings, the APN passwords). A key
// marked there is kept so from its next write on, and from the next open
// of the store for a value written before.
#include <stdint.h>

#include "lib_3g_tooling.h"

extern "C" int varstore_key_is_secret(uint32_t key) {
  return lib3g::tooling::is_secret_key(key) ? 1 : 0;
}
