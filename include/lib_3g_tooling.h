// What the project's own tools (3gctl, 3gsim, the fuzz harnesses) need to
// know of the library beyond its C API: the store keys by name and type,
// which keys the library publishes, how a PIN is hidden in what is shown,
// and how the readiness check adds up its result. The library uses the same
// definitions, so a tool never works them out again.
//
// C++ only, header-only: constants and inline functions, nothing exported
// from lib_3g.so. Not installed: it is no part of the firmware's interface.
#ifndef LIB_3G_TOOLING_H
#define LIB_3G_TOOLING_H

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lib_3g.h"

namespace lib3g {
namespace tooling {

// ---- The store keys by name and type ----

enum class KeyType { kInt, kString };

struct KeyInfo {
  const char *name;
  uint32_t id;
  KeyType type;
};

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
    // The APN of the data link: the user's setting, what auto_apn publishes.
    {"KEY_APN", KEY_APN, KeyType::kString},
    {"KEY_APN_USER", KEY_APN_USER, KeyType::kString},
    {"KEY_APN_PASSWORD", KEY_APN_PASSWORD, KeyType::kString},
    {"KEY_3G_APN", KEY_3G_APN, KeyType::kString},
    {"KEY_3G_APN_USER", KEY_3G_APN_USER, KeyType::kString},
    {"KEY_3G_APN_PASSWORD", KEY_3G_APN_PASSWORD, KeyType::kString},
    {"KEY_3G_APN_SOURCE", KEY_3G_APN_SOURCE, KeyType::kInt},
    {"KEY_3G_APN_OPERATOR", KEY_3G_APN_OPERATOR, KeyType::kString},
    {"KEY_3G_APN_NETWORK", KEY_3G_APN_NETWORK, KeyType::kString},
};

inline const KeyInfo *find_key(uint32_t id) {
  for (const KeyInfo &k : kKeys)
    if (k.id == id) return &k;
  return nullptr;
}

inline const KeyInfo *find_key(std::string_view name) {
  for (const KeyInfo &k : kKeys)
    if (name == k.name) return &k;
  return nullptr;
}

// The keys the library publishes (status) have the top bit of their id set;
// the settings the firmware writes have it clear.
inline constexpr uint32_t kStatusKeyBit = 0x80000000u;

constexpr bool is_status_key(uint32_t id) { return (id & kStatusKeyBit) != 0; }

static_assert(!is_status_key(KEY_AT_DEBUG_LOG) &&
                  is_status_key(KEY_3G_LINK_STATUS) &&
                  is_status_key(KEY_3G_INIT_DONE),
              "the settings and status sections of lib_3g.h");

// The SIM PIN settings, never shown by a tool.
constexpr bool is_pin_key(uint32_t id) {
  return id == KEY_PIN_CODE || id == KEY_DEFAULT_PIN;
}

// The secrets among the keys, shown by a tool as "****": the SIM PIN
// settings and the passwords of the data link's APN.
constexpr bool is_secret_key(uint32_t id) {
  return is_pin_key(id) || id == KEY_APN_PASSWORD || id == KEY_3G_APN_PASSWORD;
}

// ---- The PIN in what is shown ----

// The PIN-entry commands the modems take; what follows one up to the end of
// its command line is the secret.
inline constexpr std::string_view kPinCommands[] = {
    "AT+CPIN=", "AT$$CHV1=", "AT*SKT*PIN=", "AT$RWPIN="};

// Copies text for a log line with the PIN of any PIN-entry command in it
// ("AT+CPIN=", "AT$$CHV1=", "AT*SKT*PIN=", "AT$RWPIN=") replaced by "****".
// out[capacity] is always terminated (when capacity > 0); what does not fit
// is cut.
inline void mask_pin(std::string_view text, char *out, size_t capacity) {
  if (capacity == 0) return;
  size_t used = 0;
  out[0] = '\0';
  const auto append = [&](std::string_view piece) {
    const size_t room = capacity - 1 - used;
    const size_t n = piece.size() < room ? piece.size() : room;
    std::memcpy(out + used, piece.data(), n);
    used += n;
    out[used] = '\0';
  };
  while (!text.empty()) {
    size_t best = std::string_view::npos;
    size_t best_len = 0;
    for (std::string_view prefix : kPinCommands) {
      // PIN commands are matched without regard to case, as modems take them.
      for (size_t i = 0; i + prefix.size() <= text.size(); ++i) {
        if (strncasecmp(text.data() + i, prefix.data(), prefix.size()) != 0)
          continue;
        if (i < best) {
          best = i;
          best_len = prefix.size();
        }
        break;
      }
    }
    if (best == std::string_view::npos) {
      append(text);
      return;
    }
    append(text.substr(0, best + best_len));
    append("****");
    text.remove_prefix(best + best_len);
    // The secret runs to the end of the command line.
    const size_t end = text.find_first_of("\r\n");
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
}

// ---- The file-system root (LIB3G_ROOT) ----

// The longest root the library takes: every fixed path it touches goes into
// a small stack buffer behind it.
inline constexpr size_t kMaxRootLength = 160;

// Whether a LIB3G_ROOT value can be used: a plain path of letters, digits,
// '.', '_', '-' and '/' only (it is placed in shell command lines), within
// kMaxRootLength. The library refuses any other root outright: no router
// path is touched and no command runs (it never falls back to the real
// system), and the tools say so and stop.
constexpr bool root_is_valid(std::string_view value) {
  if (value.size() > kMaxRootLength) return false;
  for (char c : value) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                    c == '-' || c == '/';
    if (!ok) return false;
  }
  return true;
}

// ---- The readiness check (check_modem_info) ----

// Its result is the sum of the weights of the items the modem reported; no
// two sums of distinct weights are equal, so the result names the items.
inline constexpr int kReadyModelName = 1;
inline constexpr int kReadySignal = 3;
inline constexpr int kReadyNetworkName = 5;
inline constexpr int kReadyAll =
    kReadyModelName + kReadySignal + kReadyNetworkName;

struct ReadyItem {
  const char *name;  // the item as a tool shows it
  int weight;
};

inline constexpr ReadyItem kReadyItems[] = {
    {"model_name", kReadyModelName},
    {"signal_strength", kReadySignal},
    {"network_name", kReadyNetworkName},
};
inline constexpr size_t kReadyItemCount =
    sizeof kReadyItems / sizeof kReadyItems[0];

// Whether the item of `weight` is among those a result adds up.
constexpr bool ready_obtained(int result, int weight) {
  for (unsigned subset = 0; subset < (1u << kReadyItemCount); ++subset) {
    int sum = 0;
    bool has = false;
    for (size_t i = 0; i < kReadyItemCount; ++i) {
      if ((subset & (1u << i)) == 0) continue;
      sum += kReadyItems[i].weight;
      has = has || kReadyItems[i].weight == weight;
    }
    if (sum == result) return has;
  }
  return false;
}

static_assert(ready_obtained(kReadyAll, kReadySignal) &&
                  !ready_obtained(kReadyModelName + kReadyNetworkName,
                                  kReadySignal) &&
                  !ready_obtained(0, kReadyModelName),
              "every sum of the readiness weights names its items");

// Under this market profile the check asks each item until it comes and
// always returns 0: the items are only published in the store.
inline constexpr int kReadyPublishOnlyProfile = 18;

}  // namespace tooling
}  // namespace lib3g

#endif  // LIB_3G_TOOLING_H
