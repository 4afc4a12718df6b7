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
#include <sys/stat.h>
#include <termios.h>
#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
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
  // A secret: never shown by a tool ("****"), and kept by the store in a
  // file only root may read (mode 0600; platform/varstore).
  bool secret = false;
};

inline constexpr bool kSecret = true;

inline constexpr KeyInfo kKeys[] = {
    {"KEY_PIN_CODE", KEY_PIN_CODE, KeyType::kString, kSecret},
    {"KEY_PREFER_MODE", KEY_PREFER_MODE, KeyType::kInt},
    {"KEY_PREFER_MODE_ENABLE", KEY_PREFER_MODE_ENABLE, KeyType::kInt},
    {"KEY_MARKET_PROFILE", KEY_MARKET_PROFILE, KeyType::kInt},
    {"KEY_RECOVERY_MODE", KEY_RECOVERY_MODE, KeyType::kInt},
    {"KEY_DEFAULT_PIN", KEY_DEFAULT_PIN, KeyType::kString, kSecret},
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
    {"KEY_APN_PASSWORD", KEY_APN_PASSWORD, KeyType::kString, kSecret},
    {"KEY_3G_APN", KEY_3G_APN, KeyType::kString},
    {"KEY_3G_APN_USER", KEY_3G_APN_USER, KeyType::kString},
    {"KEY_3G_APN_PASSWORD", KEY_3G_APN_PASSWORD, KeyType::kString, kSecret},
    {"KEY_3G_APN_SOURCE", KEY_3G_APN_SOURCE, KeyType::kInt},
    {"KEY_3G_APN_OPERATOR", KEY_3G_APN_OPERATOR, KeyType::kString},
    {"KEY_3G_APN_NETWORK", KEY_3G_APN_NETWORK, KeyType::kString},
    // The SIM's lock and PIN tries, and the record of a refused PIN.
    {"KEY_SIM_LOCK", KEY_SIM_LOCK, KeyType::kInt},
    {"KEY_SIM_PIN_TRIES", KEY_SIM_PIN_TRIES, KeyType::kInt},
    {"KEY_SIM_PUK_TRIES", KEY_SIM_PUK_TRIES, KeyType::kInt},
    {"KEY_SIM_PIN_WITHHELD", KEY_SIM_PIN_WITHHELD, KeyType::kInt},
    {"KEY_PIN_REFUSED", KEY_PIN_REFUSED, KeyType::kString, kSecret},
    // The data link's keeper (3g-action): its settings and what it publishes.
    {"KEY_LINK_KEEP", KEY_LINK_KEEP, KeyType::kInt},
    {"KEY_LINK_PAUSE_FIRST", KEY_LINK_PAUSE_FIRST, KeyType::kInt},
    {"KEY_LINK_PAUSE_MAX", KEY_LINK_PAUSE_MAX, KeyType::kInt},
    {"KEY_LINK_REDIALS", KEY_LINK_REDIALS, KeyType::kInt},
    {"KEY_LINK_RADIO_GAP", KEY_LINK_RADIO_GAP, KeyType::kInt},
    {"KEY_LINK_RESET_GAP", KEY_LINK_RESET_GAP, KeyType::kInt},
    {"KEY_LINK_OPEN_GAP", KEY_LINK_OPEN_GAP, KeyType::kInt},
    {"KEY_LINK_USB_GAP", KEY_LINK_USB_GAP, KeyType::kInt},
    {"KEY_LINK_ECHO_INTERVAL", KEY_LINK_ECHO_INTERVAL, KeyType::kInt},
    {"KEY_LINK_ECHO_FAILURE", KEY_LINK_ECHO_FAILURE, KeyType::kInt},
    {"KEY_LINK_STATE", KEY_LINK_STATE, KeyType::kInt},
    {"KEY_LINK_REASON", KEY_LINK_REASON, KeyType::kString},
    {"KEY_LINK_ADDRESS", KEY_LINK_ADDRESS, KeyType::kString},
    {"KEY_LINK_DNS1", KEY_LINK_DNS1, KeyType::kString},
    {"KEY_LINK_DNS2", KEY_LINK_DNS2, KeyType::kString},
    {"KEY_LINK_SINCE", KEY_LINK_SINCE, KeyType::kInt},
    {"KEY_LINK_ATTEMPTS", KEY_LINK_ATTEMPTS, KeyType::kInt},
    {"KEY_LINK_RX_BYTES", KEY_LINK_RX_BYTES, KeyType::kString},
    {"KEY_LINK_TX_BYTES", KEY_LINK_TX_BYTES, KeyType::kString},
    {"KEY_LINK_STEP", KEY_LINK_STEP, KeyType::kString},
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

// The secrets among the keys, as the catalogue marks them: the SIM PIN
// settings and the passwords of the data link's APN. A tool shows them as
// "****"; the store keeps them readable by root alone.
constexpr bool is_secret_key(uint32_t id) {
  for (const KeyInfo &k : kKeys)
    if (k.id == id) return k.secret;
  return false;
}

// ---- Wiping secrets ----

// Clears a buffer that held a PIN, a PUK or a reply that echoed one, in a
// way the compiler keeps: a memset on a buffer that dies next is dropped at
// -Os. Every copy of a PIN or PUK, in the library and in the tools, goes
// through this one helper.
inline void wipe_secret(void *buffer, size_t size) {
  if (buffer == nullptr) return;
  volatile unsigned char *p = static_cast<volatile unsigned char *>(buffer);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
  // The buffer's memory is "used" after the stores: none may be dropped.
  __asm__ __volatile__("" : : "r"(buffer) : "memory");
}

static_assert(is_secret_key(KEY_PIN_CODE) && is_secret_key(KEY_DEFAULT_PIN) &&
                  is_secret_key(KEY_APN_PASSWORD) &&
                  is_secret_key(KEY_3G_APN_PASSWORD) &&
                  is_secret_key(KEY_PIN_REFUSED) &&
                  !is_secret_key(KEY_APN_USER) && !is_secret_key(KEY_IMSI),
              "the catalogue marks the PIN settings and the passwords secret");

// ---- What the numbers mean ----

// A value a key or a call can hold, and what it means, as a tool shows it
// beside the number ("KEY_SIM_STATUS 2 (no SIM)").
struct ValueMeaning {
  int value;
  const char *meaning;
};

struct MeaningTable {
  const ValueMeaning *rows;
  size_t count;
};

template <size_t N>
constexpr MeaningTable table_of(const ValueMeaning (&rows)[N]) {
  return MeaningTable{rows, N};
}

// The meaning of `value` in `table`, nullptr when the table does not list it.
constexpr const char *meaning_of(MeaningTable table, int value) {
  for (size_t i = 0; i < table.count; ++i)
    if (table.rows[i].value == value) return table.rows[i].meaning;
  return nullptr;
}

// KEY_3G_STATE: where the bring-up stands.
inline constexpr ValueMeaning kBringupStates[] = {
    {4, "opening: an open is running"},
    {1, "done: the open handed the modem over"},
};
// KEY_SIM_STATUS, as the connection manager shows the SIM.
inline constexpr ValueMeaning kSimStatuses[] = {
    {0, "PIN needed"},
    {1, "SIM ready"},
    {2, "no SIM"},
};
// KEY_3G_ERROR_CODE: the last bring-up error; an open starts from 0.
inline constexpr ValueMeaning kErrorCodes[] = {
    {0, "no error"},
    {1, "PIN problem: none configured, rejected, or the SIM waits for one"},
    {3, "no model name came from the modem"},
    {9, "the SIM is blocked"},
    {10, "a PIN was entered but the SIM did not become ready"},
};
// KEY_SERVICE_TYPE and the service type of get_3g_network_name: the access
// technology the operator reply names ("+COPS: 0,0,"voda UK",2"), as
// 3GPP numbers them; 1 is also what the SkyLink CDMA modems publish.
inline constexpr ValueMeaning kServiceTypes[] = {
    {-1, "unknown: the operator reply named none"},
    {0, "GSM"},
    {1, "GSM compact, or a SkyLink CDMA modem"},
    {2, "UMTS"},
    {3, "GSM with EDGE"},
    {4, "UMTS with HSDPA"},
    {5, "UMTS with HSUPA"},
    {6, "UMTS with HSDPA and HSUPA"},
    {7, "LTE"},
};
// KEY_REG_STATUS, KEY_VOICE_REG_STATUS and get_register_status: the
// registration status digit of "+CREG: 0,1".
inline constexpr ValueMeaning kRegStatuses[] = {
    {-1, "unknown: no usable +CREG answer"},
    {0, "not registered, not searching"},
    {1, "registered, home network"},
    {2, "not registered, searching"},
    {3, "registration denied"},
    {4, "unknown"},
    {5, "registered, roaming"},
};
// get_cfun_status: the phone functionality level of "+CFUN: 1".
inline constexpr ValueMeaning kRadioFunctions[] = {
    {0, "minimum function: radio off"},
    {1, "full function: radio on"},
    {4, "radio off: transmit and receive disabled"},
};
// get_crm_status: the CDMA data mode of "+CRM: 1" (1 also when unread).
inline constexpr ValueMeaning kDataModes[] = {
    {0, "asynchronous data or fax"},
    {1, "packet data, relay layer"},
    {2, "packet data, network layer"},
};
// get_cgatt_value: the packet-domain attach state of "+CGATT: 1".
inline constexpr ValueMeaning kAttachStates[] = {
    {0, "detached"},
    {1, "attached"},
};
// get_pin_status and get_sim_status: the PIN state.
inline constexpr ValueMeaning kPinStates[] = {
    {1, "SIM ready"},
    {0, "PIN or PUK needed"},
    {-1, "no SIM, or a SIM error"},
    {-99, "undetermined: the modem gave no usable answer"},
};
// KEY_SIM_LOCK: what the SIM waits for.
inline constexpr ValueMeaning kSimLocks[] = {
    {LIB3G_SIM_LOCK_UNKNOWN, "unknown: no answer, no SIM or a SIM error"},
    {LIB3G_SIM_LOCK_READY, "ready: the SIM takes no code"},
    {LIB3G_SIM_LOCK_PIN, "PIN: the SIM waits for its PIN"},
    {LIB3G_SIM_LOCK_PUK, "PUK: the SIM waits for its PUK (3gctl unblock)"},
    {LIB3G_SIM_LOCK_BLOCKED,
     "blocked: no PUK try left, only the operator helps"},
};
// KEY_SIM_PIN_TRIES and KEY_SIM_PUK_TRIES: a count, or unknown.
inline constexpr ValueMeaning kTriesLeft[] = {
    {-1, "unknown: the modem does not tell"},
    {0, "none left"},
};
// KEY_SIM_PIN_WITHHELD: why the last open entered no PIN.
inline constexpr ValueMeaning kPinWithheld[] = {
    {LIB3G_PIN_WITHHELD_NO,
     "nothing withheld: no PIN needed, or one was entered"},
    {LIB3G_PIN_WITHHELD_NONE_SET, "none configured: set KEY_PIN_CODE"},
    {LIB3G_PIN_WITHHELD_REFUSED,
     "refused before: this SIM refused this PIN; set the right KEY_PIN_CODE"},
    {LIB3G_PIN_WITHHELD_FEW_TRIES,
     "too few tries left: enter the PIN yourself, if you are sure of it"},
    {LIB3G_PIN_WITHHELD_PUK, "PUK needed: 3gctl unblock PUK NEWPIN"},
    {LIB3G_PIN_WITHHELD_OTHER_CODE, "the SIM asks for another code (PIN2)"},
};
// KEY_LINK_STATE: where the data link's keeper stands.
inline constexpr ValueMeaning kLinkStates[] = {
    {LIB3G_LINK_DOWN, "down: not kept (stopped, or never started)"},
    {LIB3G_LINK_DIALLING, "dialling: chat dials, or PPP negotiates"},
    {LIB3G_LINK_UP, "up: the link has its address"},
    {LIB3G_LINK_WAITING, "waiting: a pause before the next dial"},
    {LIB3G_LINK_GIVEN_UP, "given up: retrying cannot help (see the reason)"},
};
// What the data link's keeper publishes, in the order 3g-action status and
// 3gctl link show it, with the names they show.
struct LinkField {
  const char *name;
  uint32_t id;
  KeyType type;
};
inline constexpr LinkField kLinkFields[] = {
    {"state", KEY_LINK_STATE, KeyType::kInt},
    {"reason", KEY_LINK_REASON, KeyType::kString},
    {"since", KEY_LINK_SINCE, KeyType::kInt},
    {"attempts", KEY_LINK_ATTEMPTS, KeyType::kInt},
    {"address", KEY_LINK_ADDRESS, KeyType::kString},
    {"dns1", KEY_LINK_DNS1, KeyType::kString},
    {"dns2", KEY_LINK_DNS2, KeyType::kString},
    {"rx_bytes", KEY_LINK_RX_BYTES, KeyType::kString},
    {"tx_bytes", KEY_LINK_TX_BYTES, KeyType::kString},
    {"step", KEY_LINK_STEP, KeyType::kString},
};
// unblock_sim_pin.
inline constexpr ValueMeaning kUnblockResults[] = {
    {LIB3G_UNBLOCK_DONE, "unblocked: the new PIN is stored"},
    {LIB3G_UNBLOCK_BAD_CODE, "not sent: the PUK is 8 digits, the PIN 4 to 8"},
    {LIB3G_UNBLOCK_NOT_ASKED, "not sent: the SIM does not wait for its PUK"},
    {LIB3G_UNBLOCK_REFUSED, "refused: the SIM took a PUK try"},
    {LIB3G_UNBLOCK_NO_ANSWER, "no usable answer from the modem"},
    {LIB3G_UNBLOCK_NO_STORE, "not sent: the store cannot be opened"},
    {LIB3G_UNBLOCK_NOT_STORED,
     "unblocked, but the store refused the new PIN: set KEY_PIN_CODE to it"},
};
// chk_prepaid_value: what the *100# balance says.
inline constexpr ValueMeaning kBalances[] = {
    {1, "credit left"},
    {0, "no credit"},
    {-1, "unknown: no balance could be read"},
};
// get_modem_info and get_extra_3g_status.
inline constexpr ValueMeaning kVendorQueryResults[] = {
    {1, "answered, or the modem was silent"},
    {-1, "a reply held ERROR: the modem lacks some vendor commands"},
};
// open_3g_connection.
inline constexpr ValueMeaning kOpenResults[] = {
    {0, "handed over to the connection manager"},
    {-1, "refused: see KEY_3G_ERROR_CODE, KEY_SIM_STATUS, KEY_DEVICE_LOCKED"},
};
// check_operator_lock.
inline constexpr ValueMeaning kOperatorLockResults[] = {
    {1, "allowed (or the lock is off)"},
    {0, "refused: the SIM's operator is not in the lock list"},
};
// check_cops_string_isp.
inline constexpr ValueMeaning kOperatorSelections[] = {
    {0, "no operator selected: the radio needs a restart"},
    {1, "an operator is selected"},
    {3, "no usable +COPS answer in three tries"},
};
// KEY_3G_APN_SOURCE: where the APN that auto_apn published came from.
inline constexpr ValueMeaning kApnSources[] = {
    {LIB3G_APN_FROM_NONE, "none: no APN set, none in the provider database"},
    {LIB3G_APN_FROM_USER, "the user's KEY_APN"},
    {LIB3G_APN_FROM_DATABASE, "the provider database, by the SIM's network"},
    {LIB3G_APN_FROM_CDMA, "none applies: a CDMA card dials without an APN"},
};
// KEY_PREFER_MODE: the radio technology the user prefers, in the value's
// order (mode 0 first). set_3g_prefer_mode sends the attached family's own
// command for it, or nothing for a family without one: a GSM/UMTS stick
// takes 2G as GSM and 3G as UMTS, a CDMA one 2G as 1x and 3G as EV-DO, and a
// family without an order takes "first" as "only" or as automatic. Values
// 5 to 8 only the BandLuxe sticks know: passed on unchanged as their
// "AT$PREFNETTYPE=" value.
inline constexpr ValueMeaning kPreferModes[] = {
    {0, "automatic"},
    {1, "2G only"},
    {2, "3G only"},
    {3, "2G first"},
    {4, "3G first"},
    {5, "BandLuxe network type 5"},
    {6, "BandLuxe network type 6"},
    {7, "BandLuxe network type 7"},
    {8, "BandLuxe network type 8"},
};
// KEY_3G_INIT_DONE and KEY_DEVICE_LOCKED.
inline constexpr ValueMeaning kInitDone[] = {{1, "an open ran to its end"}};
inline constexpr ValueMeaning kDeviceLocked[] = {
    {1, "the operator lock refused the SIM"}};

// The name of a KEY_PREFER_MODE value ("3G only"), nullptr for a value no
// modem family knows.
constexpr const char *prefer_mode_name(int mode) {
  return meaning_of(table_of(kPreferModes), mode);
}

// The meanings of an int key's values; an empty table for a key whose
// values are plain figures (percent, IDs).
constexpr MeaningTable key_meanings(uint32_t id) {
  switch (id) {
    case KEY_3G_STATE:
      return table_of(kBringupStates);
    case KEY_SIM_STATUS:
      return table_of(kSimStatuses);
    case KEY_3G_ERROR_CODE:
      return table_of(kErrorCodes);
    case KEY_SERVICE_TYPE:
      return table_of(kServiceTypes);
    case KEY_REG_STATUS:
    case KEY_VOICE_REG_STATUS:
      return table_of(kRegStatuses);
    case KEY_3G_INIT_DONE:
      return table_of(kInitDone);
    case KEY_DEVICE_LOCKED:
      return table_of(kDeviceLocked);
    case KEY_SIM_LOCK:
      return table_of(kSimLocks);
    case KEY_SIM_PIN_TRIES:
    case KEY_SIM_PUK_TRIES:
      return table_of(kTriesLeft);
    case KEY_SIM_PIN_WITHHELD:
      return table_of(kPinWithheld);
    case KEY_LINK_STATE:
      return table_of(kLinkStates);
    case KEY_3G_APN_SOURCE:
      return table_of(kApnSources);
    case KEY_PREFER_MODE:
      return table_of(kPreferModes);
    default:
      return MeaningTable{nullptr, 0};
  }
}

// The USB ID keys, shown in hex beside the number as in "0x12d1".
constexpr bool is_usb_id_key(uint32_t id) {
  return id == KEY_MODEM_VID || id == KEY_MODEM_PID;
}

// ---- The PIN in what is shown ----

// The commands that carry a PIN, a PUK or a new PIN; what follows one up to
// the end of its command line is the secret: the PIN entry ("AT+CPIN=",
// PIN2 "AT+CPIN2=", Huawei's "AT^CPIN="), the SIM lock ("AT+CLCK=", its
// password last), the password change ("AT+CPWD="), and the vendor PIN
// entries of the CDMA sticks.
inline constexpr std::string_view kPinCommands[] = {
    "AT+CPIN=", "AT+CPIN2=", "AT^CPIN=",    "AT+CLCK=",
    "AT+CPWD=", "AT$$CHV1=", "AT*SKT*PIN=", "AT$RWPIN="};

// Where the first secret in text lies: what follows the first command of
// kPinCommands, to the end of its command line ([begin, end) of text);
// begin is npos when text holds none.
struct PinSecret {
  size_t begin;
  size_t end;
};

inline PinSecret find_pin_secret(std::string_view text) {
  constexpr size_t kNone = std::string_view::npos;
  size_t best = kNone;
  size_t best_len = 0;
  for (std::string_view prefix : kPinCommands) {
    // PIN commands are matched without regard to case, as modems take them.
    for (size_t i = 0; i + prefix.size() <= text.size() && i < best; ++i) {
      if (strncasecmp(text.data() + i, prefix.data(), prefix.size()) != 0)
        continue;
      best = i;
      best_len = prefix.size();
      break;
    }
  }
  if (best == kNone) return PinSecret{kNone, kNone};
  const size_t begin = best + best_len;
  const size_t end = text.find_first_of("\r\n", begin);
  return PinSecret{begin, end == kNone ? text.size() : end};
}

// Copies text for a log line with the secret of any command of
// kPinCommands in it replaced by "****".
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
    const PinSecret secret = find_pin_secret(text);
    if (secret.begin == std::string_view::npos) {
      append(text);
      return;
    }
    append(text.substr(0, secret.begin));
    append("****");
    text.remove_prefix(secret.end);
  }
}

// ---- The modem's ports ----

// The longest AT command a tool sends (its "\r" not counted): the exchange
// writes a command in one write to a port opened non-blocking, and a
// modem's command line holds a few hundred characters; a longer command
// would reach the modem cut, without its "\r", and run into the next
// caller's. 3gctl at and send_ATcmd refuse a longer one.
inline constexpr size_t kMaxAtCommand = 512;

// The ports a tool sends to: a device path, "/dev/" and a name, without
// ".." and shorter than 64 characters ("/dev/modem2", "/dev/ttyUSB2"). A
// bare "modem2" is refused the same way by 3gctl at and send_ATcmd.
inline constexpr size_t kMaxPortPath = 63;

constexpr bool is_device_port(std::string_view port) {
  constexpr std::string_view kDev = "/dev/";
  return port.size() > kDev.size() && port.size() <= kMaxPortPath &&
         std::string_view(port.data(), kDev.size()) == kDev &&
         port.find("/..") == std::string_view::npos;
}

static_assert(is_device_port("/dev/modem2") && !is_device_port("modem2") &&
                  !is_device_port("/dev/") && !is_device_port("/dev/../etc"),
              "a port is a path under /dev");

// ---- A modem's final result code ----

// The final result code that ends a modem's answer, one line of its own.
// The library judges an exchange by it where the final result is what
// counts, and 3gctl at and send_ATcmd show it; both read it here.
enum class FinalResult {
  kNone,               // no final result code: cut short, or a silent modem
  kOk,                 // "OK"
  kConnect,            // "CONNECT", "CONNECT 7200000"
  kError,              // "ERROR"
  kCmeError,           // "+CME ERROR: 10", "+CME ERROR: SIM not inserted"
  kCmsError,           // "+CMS ERROR: 330"
  kCommandNotSupport,  // "COMMAND NOT SUPPORT": a Huawei refusal
  kNoCarrier,          // "NO CARRIER"
  kBusy,               // "BUSY"
  kNoAnswer,           // "NO ANSWER"
  kNoDialtone,         // "NO DIALTONE"
};

struct FinalResultRow {
  std::string_view text;
  bool whole_line;  // false: the line starts with text ("CONNECT 7200000")
  FinalResult result;
};

// The final result codes of V.250 and 27.007, and the Huawei refusal: the
// one place they are named.
inline constexpr FinalResultRow kFinalResults[] = {
    {"OK", true, FinalResult::kOk},
    {"ERROR", true, FinalResult::kError},
    {"+CME ERROR:", false, FinalResult::kCmeError},
    {"+CMS ERROR:", false, FinalResult::kCmsError},
    {"COMMAND NOT SUPPORT", true, FinalResult::kCommandNotSupport},
    {"CONNECT", false, FinalResult::kConnect},
    {"NO CARRIER", true, FinalResult::kNoCarrier},
    {"BUSY", true, FinalResult::kBusy},
    {"NO ANSWER", true, FinalResult::kNoAnswer},
    {"NO DIALTONE", true, FinalResult::kNoDialtone},
};

// The final result code one reply line is (without its line end), kNone
// when it is none: "OKAY" and "ERRORS" are text.
constexpr FinalResult final_result_of(std::string_view line) {
  for (const FinalResultRow &row : kFinalResults) {
    // Compared through a view of the head, not substr(), which could
    // throw and would pull in the C++ runtime.
    if (row.whole_line
            ? line == row.text
            : line.size() >= row.text.size() &&
                  std::string_view(line.data(), row.text.size()) == row.text)
      return row.result;
  }
  return FinalResult::kNone;
}

// The modem refused the command: ERROR, +CME ERROR, +CMS ERROR, or the
// Huawei "COMMAND NOT SUPPORT". NO CARRIER, BUSY and the other call
// results end a dial, they refuse no command.
constexpr bool is_refusal(FinalResult result) {
  return result == FinalResult::kError || result == FinalResult::kCmeError ||
         result == FinalResult::kCmsError ||
         result == FinalResult::kCommandNotSupport;
}

static_assert(final_result_of("CONNECT 7200000") == FinalResult::kConnect &&
                  final_result_of("OKAY") == FinalResult::kNone &&
                  is_refusal(final_result_of("+CME ERROR: 10")) &&
                  !is_refusal(final_result_of("NO CARRIER")),
              "a final result code is a whole line, or a known head of one");

// ---- An AT reply, as a tool shows it ----

// The lines of a reply around its final result code. The final result code
// is the last one in the reply: unsolicited reports ("^RSSI:17") may come
// before it, and after it ("^BOOT:..."), which are no part of the answer.
struct AtReply {
  static constexpr size_t kMaxLines = 64;
  // The reply's lines before its final result code, blank lines dropped (an
  // echoed command is the first of them); all of them when there is none.
  std::string_view lines[kMaxLines];
  size_t count = 0;
  // The lines after the final result code: unsolicited reports.
  std::string_view after[kMaxLines];
  size_t after_count = 0;
  bool cut = false;  // more lines than kMaxLines came; the rest are dropped
  // The final result code, "OK", "ERROR", "+CME ERROR: 10", ...; empty when
  // the reply holds none (cut off, or a modem that answers bare text).
  std::string_view final_code;
  // The final code reports an error: ERROR, +CME ERROR, +CMS ERROR, or the
  // Huawei "COMMAND NOT SUPPORT".
  bool error = false;
};

namespace detail {

// Peels the next non-blank line off `rest`, without its line end and
// trailing blanks; empty at the end.
inline std::string_view next_reply_line(std::string_view &rest) {
  for (;;) {
    const size_t start = rest.find_first_not_of("\r\n");
    if (start == std::string_view::npos) {
      rest = std::string_view();
      return rest;
    }
    rest.remove_prefix(start);
    const size_t end = rest.find_first_of("\r\n");
    const size_t n = end == std::string_view::npos ? rest.size() : end;
    std::string_view line(rest.data(), n);
    rest.remove_prefix(n);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (!line.empty()) return line;
  }
}

}  // namespace detail

// Splits a reply ("AT+CSQ\r\r\n+CSQ: 25,99\r\n\r\nOK\r\n") into its
// lines ("AT+CSQ", "+CSQ: 25,99"), its final result code ("OK") and what
// came after it.
inline AtReply split_at_reply(std::string_view reply) {
  std::string_view rest = reply;
  size_t final_at = 0;  // 1-based line number of the final code, 0 none
  FinalResult result = FinalResult::kNone;
  size_t n = 0;
  for (std::string_view line = detail::next_reply_line(rest); !line.empty();
       line = detail::next_reply_line(rest)) {
    ++n;
    if (const FinalResult r = final_result_of(line); r != FinalResult::kNone) {
      final_at = n;
      result = r;
    }
  }
  AtReply out;
  rest = reply;
  n = 0;
  for (std::string_view line = detail::next_reply_line(rest); !line.empty();
       line = detail::next_reply_line(rest)) {
    ++n;
    if (n == final_at) {
      out.final_code = line;
      out.error = is_refusal(result);
      continue;
    }
    const bool after = final_at != 0 && n > final_at;
    size_t &count = after ? out.after_count : out.count;
    if (count < AtReply::kMaxLines)
      (after ? out.after : out.lines)[count++] = line;
    else
      out.cut = true;
  }
  return out;
}

// Prints a reply as lines: CRs and blank lines dropped, every line in the
// order it came (the final code among them).
inline void print_at_reply(std::FILE *out, std::string_view reply) {
  std::string_view rest = reply;
  for (std::string_view line = detail::next_reply_line(rest); !line.empty();
       line = detail::next_reply_line(rest))
    std::fprintf(out, "%.*s\n", static_cast<int>(line.size()), line.data());
}

// The ports shared between firmware processes under the lock file
// "/tmp/atcmd_lock" (compared as exact strings): a tool that drives one
// itself takes the lock first (atcmd_lock) and removes it after
// (atcmd_unlock), as the library does around its exchanges.
inline constexpr std::string_view kSharedPorts[] = {"/dev/modem2",
                                                    "/dev/ttyIPWp8"};

constexpr bool is_shared_port(std::string_view port) {
  for (std::string_view shared : kSharedPorts)
    if (port == shared) return true;
  return false;
}

// The serial mode of every exchange: raw 8N1 with hardware flow control,
// read in canonical mode so that the port becomes readable a whole line at
// a time; no echo, no signals, every control character zero.
inline termios exchange_mode(speed_t speed) {
  termios mode;
  std::memset(&mode, 0, sizeof mode);
  mode.c_iflag = IGNPAR;
  mode.c_oflag = 0;
  mode.c_cflag = CS8 | CREAD | CLOCAL | CRTSCTS;
  mode.c_lflag = ICANON;
  cfsetispeed(&mode, speed);
  cfsetospeed(&mode, speed);
  return mode;
}

// ---- The configuration store, for a tool's messages ----

// The store directory open_varstore uses (varstore.h): VARSTORE_DIR, or
// /var/varstore when it is unset or empty; a longer path than
// kStoreDirMax makes the open fail.
inline constexpr size_t kStoreDirMax = 227;

inline const char *store_directory() {
  const char *dir = std::getenv("VARSTORE_DIR");
  return dir != nullptr && dir[0] != '\0' ? dir : "/var/varstore";
}

// When the store last took a value for key, into *when: the store keeps
// each key in a file of its own named by the key in hex ("801e0e00"), and
// replaces that file whole on every write, so its modification time is the
// time of the last write (also of a write of the same value). False when
// the key holds nothing or the store cannot be read.
inline bool key_written_at(uint32_t key, time_t *when) {
  char path[kStoreDirMax + 16];
  const int n = std::snprintf(path, sizeof path, "%s/%08x", store_directory(),
                              static_cast<unsigned>(key));
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return false;
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *when = st.st_mtime;
  return true;
}

// ---- The status queries of a modem family ----

// Most status queries are standard ones every modem answers (signal,
// operator, IMSI, radio function, registration, firmware version). The
// others belong to one family, and a modem of another answers them with
// ERROR or not at all. 3gctl tells the families apart by the library's own
// tables (its quirk index, tools/3gctl/families.h); what is not in a table
// is here: the data mode "AT+CRM?" is CDMA's, the attach state "AT+CGATT?"
// the 3GPP sticks', and every modem under one of the CDMA market profiles
// (AnyDATA, SkyLink) is taken for a CDMA one.
// kProfileAnydataCdma and kProfileSkylinkCdma of the library.
inline constexpr int kCdmaMarketProfiles[] = {19, 23};

constexpr bool is_cdma_market_profile(int profile) {
  for (int cdma : kCdmaMarketProfiles)
    if (profile == cdma) return true;
  return false;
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

// Judges LIB3G_ROOT as every shipped command does (3gctl, varstore's
// users, the firmware programs): unset or empty is the real root; any
// other value must be a plain path (root_is_valid) naming an existing
// directory. Returns the root ("" for the real one), or nullptr after one
// line on standard error naming the fault and the fix: the command then
// stops with its bad-argument status and touches nothing.
inline const char *usable_root(const char *command) {
  const char *root = secure_getenv("LIB3G_ROOT");
  if (root == nullptr || root[0] == '\0') return "";
  if (!root_is_valid(root)) {
    std::fprintf(stderr,
                 "%s: LIB3G_ROOT '%s' cannot be used: the library takes a "
                 "plain path of letters, digits, '.', '_', '-' and '/', at "
                 "most %zu characters, and touches nothing under another; "
                 "unset it or give such a path\n",
                 command, root, kMaxRootLength);
    return nullptr;
  }
  struct stat st;
  if (stat(root, &st) != 0) {
    std::fprintf(stderr,
                 "%s: LIB3G_ROOT %s: %s; give the root of a router tree "
                 "(3gsim run PROFILE --keep makes one) or unset it\n",
                 command, root, std::strerror(errno));
    return nullptr;
  }
  if (!S_ISDIR(st.st_mode)) {
    std::fprintf(stderr,
                 "%s: LIB3G_ROOT %s is not a directory; give the root of a "
                 "router tree or unset it\n",
                 command, root);
    return nullptr;
  }
  return root;
}

// ---- The command line of a shipped command ----

// "--version": one line, "NAME (lib_3g) VERSION", the project's version.
#ifdef LIB3G_VERSION
inline void print_version(const char *command) {
  std::printf("%s (lib_3g) %s\n", command, LIB3G_VERSION);
}
#endif

// A bad command line: one line naming the fault, "COMMAND: FAULT", then
// where the help is ("Try 'COMMAND --help'."), on standard error. The
// caller exits with its bad-argument status.
__attribute__((format(printf, 2, 3))) inline void usage_fault(
    const char *command, const char *format, ...) {
  std::fprintf(stderr, "%s: ", command);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\nTry '%s --help'.\n", command);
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
