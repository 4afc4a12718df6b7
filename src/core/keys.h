// The catalogue of store keys by name and type, for tools that print the
// store. The ids themselves are the KEY_ constants of lib_3g.h.
#ifndef LIB3G_CORE_KEYS_H
#define LIB3G_CORE_KEYS_H

#include <cstdint>
#include <string_view>

#include "lib_3g.h"

namespace lib3g {

// Ties each store key's printable name to its numeric id and value type in one constant table.
// Both lookups walk that table from the top and hand back a pointer to the matching entry, or
// nullptr, so a tool can go from id to name or from name to id and learn the type on the way.
// Nothing here reads or writes the store, and the table is never modified, so no call has to come
// before another.
enum class KeyType { kInt, kString };

// Plain constant data: the name is a string literal, so an entry owns nothing and can be built at
// compile time.
struct KeyInfo {
  const char *name;
  uint32_t id;
  KeyType type;
};

// The names are string literals typed beside the constants, so the compiler does not notice when
// the two differ. A key left out of this table is unknown to both lookups. The MCC and MNC slots
// have no constant each: their ids are the base plus the slot number, 0 to 7, so KEY_OPLOCK_MCC_3
// is KEY_OPLOCK_MCC_BASE + 3.
inline constexpr KeyInfo kKeys[] = {
    {"KEY_PIN_CODE", KEY_PIN_CODE, KeyType::kString},
    {"KEY_PREFER_MODE", KEY_PREFER_MODE, KeyType::kInt},
    {"KEY_PREFER_MODE_ENABLE", KEY_PREFER_MODE_ENABLE, KeyType::kInt},
    {"KEY_MARKET_PROFILE", KEY_MARKET_PROFILE, KeyType::kInt},
    {"KEY_RECOVERY_MODE", KEY_RECOVERY_MODE, KeyType::kInt},
    {"KEY_DEFAULT_PIN", KEY_DEFAULT_PIN, KeyType::kString},
    {"KEY_PIN_FAIL_COUNT", KEY_PIN_FAIL_COUNT, KeyType::kInt},
    {"KEY_OPLOCK_ENABLE", KEY_OPLOCK_ENABLE, KeyType::kInt},
    {"KEY_OPLOCK_MCC_0", KEY_OPLOCK_MCC_BASE + 0, KeyType::kString},
    {"KEY_OPLOCK_MCC_1", KEY_OPLOCK_MCC_BASE + 1, KeyType::kString},
    {"KEY_OPLOCK_MCC_2", KEY_OPLOCK_MCC_BASE + 2, KeyType::kString},
    {"KEY_OPLOCK_MCC_3", KEY_OPLOCK_MCC_BASE + 3, KeyType::kString},
    {"KEY_OPLOCK_MCC_4", KEY_OPLOCK_MCC_BASE + 4, KeyType::kString},
    {"KEY_OPLOCK_MCC_5", KEY_OPLOCK_MCC_BASE + 5, KeyType::kString},
    {"KEY_OPLOCK_MCC_6", KEY_OPLOCK_MCC_BASE + 6, KeyType::kString},
    {"KEY_OPLOCK_MCC_7", KEY_OPLOCK_MCC_BASE + 7, KeyType::kString},
    {"KEY_OPLOCK_MNC_0", KEY_OPLOCK_MNC_BASE + 0, KeyType::kString},
    {"KEY_OPLOCK_MNC_1", KEY_OPLOCK_MNC_BASE + 1, KeyType::kString},
    {"KEY_OPLOCK_MNC_2", KEY_OPLOCK_MNC_BASE + 2, KeyType::kString},
    {"KEY_OPLOCK_MNC_3", KEY_OPLOCK_MNC_BASE + 3, KeyType::kString},
    {"KEY_OPLOCK_MNC_4", KEY_OPLOCK_MNC_BASE + 4, KeyType::kString},
    {"KEY_OPLOCK_MNC_5", KEY_OPLOCK_MNC_BASE + 5, KeyType::kString},
    {"KEY_OPLOCK_MNC_6", KEY_OPLOCK_MNC_BASE + 6, KeyType::kString},
    {"KEY_OPLOCK_MNC_7", KEY_OPLOCK_MNC_BASE + 7, KeyType::kString},
    {"KEY_AT_DEBUG_LOG", KEY_AT_DEBUG_LOG, KeyType::kInt},
    {"KEY_3G_LINK_STATUS", KEY_3G_LINK_STATUS, KeyType::kInt},
    {"KEY_3G_STATE", KEY_3G_STATE, KeyType::kInt},
    {"KEY_CARD_MODEL_NAME", KEY_CARD_MODEL_NAME, KeyType::kString},
    {"KEY_SIGNAL_STRENGTH", KEY_SIGNAL_STRENGTH, KeyType::kInt},
    {"KEY_NETWORK_NAME", KEY_NETWORK_NAME, KeyType::kString},
    {"KEY_3G_ERROR_CODE", KEY_3G_ERROR_CODE, KeyType::kInt},
    {"KEY_SERVICE_TYPE", KEY_SERVICE_TYPE, KeyType::kInt},
    {"KEY_MODEM_VID", KEY_MODEM_VID, KeyType::kInt},
    {"KEY_MODEM_PID", KEY_MODEM_PID, KeyType::kInt},
    {"KEY_DEVICE_LOCKED", KEY_DEVICE_LOCKED, KeyType::kInt},
    {"KEY_STATUS_MONITOR", KEY_STATUS_MONITOR, KeyType::kInt},
    {"KEY_REG_STATUS", KEY_REG_STATUS, KeyType::kInt},
    {"KEY_VOICE_REG_STATUS", KEY_VOICE_REG_STATUS, KeyType::kInt},
    {"KEY_SIM_STATUS", KEY_SIM_STATUS, KeyType::kInt},
    {"KEY_MODEM_FSN", KEY_MODEM_FSN, KeyType::kString},
    {"KEY_GS_TEMPERATURE", KEY_GS_TEMPERATURE, KeyType::kString},
    {"KEY_GS_SYSTEM_MODE", KEY_GS_SYSTEM_MODE, KeyType::kString},
    {"KEY_GS_WCDMA_BAND", KEY_GS_WCDMA_BAND, KeyType::kString},
    {"KEY_GS_WCDMA_CHANNEL", KEY_GS_WCDMA_CHANNEL, KeyType::kString},
    {"KEY_GS_GMM_STATE", KEY_GS_GMM_STATE, KeyType::kString},
    {"KEY_GS_MM_STATE", KEY_GS_MM_STATE, KeyType::kString},
    {"KEY_GS_RX_LEVEL", KEY_GS_RX_LEVEL, KeyType::kString},
    {"KEY_IMSI", KEY_IMSI, KeyType::kString},
    {"KEY_HW_VERSION", KEY_HW_VERSION, KeyType::kString},
    {"KEY_PLMN_MCC", KEY_PLMN_MCC, KeyType::kString},
    {"KEY_PLMN_MNC", KEY_PLMN_MNC, KeyType::kString},
    {"KEY_CELL_ID", KEY_CELL_ID, KeyType::kString},
    {"KEY_PSC", KEY_PSC, KeyType::kString},
    {"KEY_HSUPA_CATEGORY", KEY_HSUPA_CATEGORY, KeyType::kString},
    {"KEY_HSDPA_CATEGORY", KEY_HSDPA_CATEGORY, KeyType::kString},
    {"KEY_RSCP", KEY_RSCP, KeyType::kString},
    {"KEY_3G_INIT_DONE", KEY_3G_INIT_DONE, KeyType::kInt},
};

// The pointer leads into the constant table, so it stays valid for the whole run and is not to be
// freed. Callers must test for nullptr before they read the entry. Should two entries share an id,
// the earlier one is returned.
inline const KeyInfo *find_key(uint32_t id) {
  for (const KeyInfo &k : kKeys)
    if (k.id == id) return &k;
  return nullptr;
}

// The whole name must match, with its case and its "KEY_" prefix: "KEY_IMSI" is found, while
// "IMSI" and "key_imsi" give nullptr. The view need not end in a zero byte, so a piece of a longer
// line can be passed as it is.
inline const KeyInfo *find_key(std::string_view name) {
  for (const KeyInfo &k : kKeys)
    if (name == k.name) return &k;
  return nullptr;
}

}  // namespace lib3g

#endif  // LIB3G_CORE_KEYS_H
