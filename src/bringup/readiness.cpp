// The readiness check of a connection open: waits until the modem reports
// its model name, a signal and the operator it is registered with, each
// with a fixed number of tries. Every query publishes what it finds itself.
#include "bringup/steps.h"

#include <syslog.h>

#include <span>
#include <cstring>

#include "bringup/helpers.h"
#include "core/files.h"
#include "core/log_texts.h"
#include "core/market_profiles.h"
#include "core/platform.h"
#include "core/store.h"
#include "core/text.h"
#include "device/model_name.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "status/queries.h"

namespace lib3g {
namespace {

constexpr int kDebug = LOG_USER | LOG_DEBUG;
constexpr const char kPort[] = "/dev/modem2";
constexpr const char kRadioOn[] = "AT+CFUN=1\r";
constexpr const char kRadioOff[] = "AT+CFUN=0\r";

constexpr int kTries = 5;
constexpr int kShortTries = 2;
// Market profile 18 (kProfileQuickReadiness) asks again at once, without a
// pause; a modem that never reports an item (a network name without a SIM)
// must not hold the open.
constexpr int kQuickReadinessTries = 20;

// The slow starter needs a long pause before its first signal.
constexpr unsigned kSlowStartPause = 35;
constexpr int kSlowStartTries = 5;
constexpr unsigned kSlowStartRetryPause = 5;

// KEY_RECOVERY_MODE unset: switch the radio off and on after a failed try.
constexpr int kRecoveryRadio = 255;

constexpr int kAnyProduct = -1;

struct ReadinessQuirk {
  int vendor;
  int product;          // kAnyProduct: every modem of the vendor
  bool radio_on_first;  // "AT+CFUN=1\r" before anything is asked
  // kProfileQuickReadiness: "AT+CFUN=1\r" after a miss
  bool radio_on_after_failure;
  bool slow_starter;  // long wait for the first signal
  bool recovery;      // radio off/on or driver reload after a miss
  int tries;
};

// First matching row wins.
constexpr ReadinessQuirk kQuirks[] = {
    // Every Ericsson module.
    {.vendor = vendor::kEricsson,
     .product = kAnyProduct,
     .radio_on_first = true,
     .radio_on_after_failure = true,
     .slow_starter = false,
     .recovery = false,
     .tries = kTries},
    {.vendor = modem::kDlinkCorp7d00.vendor,
     .product = modem::kDlinkCorp7d00.product,
     .radio_on_first = true,
     .radio_on_after_failure = false,
     .slow_starter = false,
     .recovery = false,
     .tries = kTries},
    {.vendor = modem::kSierraAc881u.vendor,
     .product = modem::kSierraAc881u.product,
     .radio_on_first = false,
     .radio_on_after_failure = false,
     .slow_starter = true,
     .recovery = false,
     .tries = kTries},
    {.vendor = modem::kPantechUml290.vendor,
     .product = modem::kPantechUml290.product,
     .radio_on_first = false,
     .radio_on_after_failure = false,
     .slow_starter = false,
     .recovery = false,
     .tries = kShortTries},
    {.vendor = modem::kNovatelB001.vendor,
     .product = modem::kNovatelB001.product,
     .radio_on_first = false,
     .radio_on_after_failure = false,
     .slow_starter = false,
     .recovery = false,
     .tries = kShortTries},
    {.vendor = modem::kZte1300.vendor,
     .product = modem::kZte1300.product,
     .radio_on_first = false,
     .radio_on_after_failure = false,
     .slow_starter = false,
     .recovery = true,
     .tries = kTries},
};

// Any other modem.
constexpr ReadinessQuirk kNoQuirk = {.vendor = 0,
                                     .product = 0,
                                     .radio_on_first = false,
                                     .radio_on_after_failure = false,
                                     .slow_starter = false,
                                     .recovery = false,
                                     .tries = kTries};

constexpr const ReadinessQuirk &quirk_for(UsbId id) {
  for (const ReadinessQuirk &q : kQuirks)
    if (q.vendor == id.vendor &&
        (q.product == kAnyProduct || q.product == id.product))
      return q;
  return kNoQuirk;
}

enum class Item { kModelName, kSignal, kNetworkName };

struct Stage {
  int number;
  Item item;
  int weight;
  const char *retry_line;
};

// Asked in this order; the weights (shared with the tools) make every sum
// distinct.
constexpr Stage kStages[] = {
    {.number = 3,
     .item = Item::kModelName,
     .weight = tooling::kReadyModelName,
     .retry_line = log_text::kReadyRetryModelName},
    {.number = 2,
     .item = Item::kSignal,
     .weight = tooling::kReadySignal,
     .retry_line = log_text::kReadyRetrySignal},
    {.number = 1,
     .item = Item::kNetworkName,
     .weight = tooling::kReadyNetworkName,
     .retry_line = log_text::kReadyRetryNetworkName},
};

// Indexed by the sum of the weights obtained (the comments name what was
// obtained); nullptr: no line.
constexpr const char *kSummary[] = {
    nullptr,                            // 0: nothing
    log_text::kReadyNoSignalNoNetwork,  // 1: the model name
    nullptr,                            // 2: no such sum
    log_text::kReadyNoModelNoNetwork,   // 3: the signal
    log_text::kReadyNoNetwork,          // 4: model name and signal
    log_text::kReadyNoModelNoSignal,    // 5: the network name
    log_text::kReadyNoSignal,           // 6: model and network names
    nullptr,                            // 7: no such sum
    log_text::kReadyNoModel,            // 8: signal and network name
    log_text::kReadyAll,                // 9: all three
};
static_assert(std::size(kSummary) == tooling::kReadyAll + 1,
              "a summary line, or none, for every sum of the weights");

struct Items {
  char model_name[LIB3G_NAME_SIZE] = {};
  char network_name[LIB3G_NAME_SIZE] = {};
  int service_type = -1;
  int signal = 0;
};

// One query of an item; true when it was obtained. Each query starts from
// a cleared buffer, so a name left from an earlier try never counts.
bool query(const ModemContext &c, Item item, Items &items) {
  switch (item) {
    case Item::kModelName: {
      std::memset(items.model_name, 0, sizeof items.model_name);
      // -1 means no name was found; the buffer may then hold the "N/A"
      // placeholder, which is no model name.
      const int rc = card_model_name(c, items.model_name, Wait{1, 0});
      return rc == 0 && items.model_name[0] != '\0';
    }
    case Item::kSignal:
      items.signal = signal_strength(c, Wait{1, 0});
      return items.signal > 0;
    case Item::kNetworkName:
      std::memset(items.network_name, 0, sizeof items.network_name);
      network_name(c, items.network_name, &items.service_type);
      return items.network_name[0] != '\0';
  }
  return false;
}

void log_query(Item item, const Items &items) {
  switch (item) {
    case Item::kModelName:
      log_line(kDebug, log_text::kReadyModelName, items.model_name);
      return;
    case Item::kSignal:
      log_line(kDebug, log_text::kReadySignal, items.signal);
      return;
    case Item::kNetworkName:
      log_line(kDebug, log_text::kReadyNetworkName, items.network_name,
               items.service_type);
      return;
  }
}

void radio_on() { send_command(kPort, kRadioOn); }

// Brings a modem that stopped answering back: the radio off and on, or,
// with another recovery mode, a reload of its driver.
void recover(int recovery_mode) {
  if (recovery_mode != kRecoveryRadio) {
    run_command("hotplug unload &");
    return;
  }
  send_command(kPort, kRadioOff);
  sleep_s(2);
  send_command(kPort, kRadioOn);
  sleep_s(2);
}

void wait_for_slow_starter(const ModemContext &c, Items &items) {
  if (!query(c, Item::kSignal, items)) {
    log_line(LOG_USER | LOG_INFO, log_text::kReadySlowStartWait);
    sleep_s(kSlowStartPause);
    for (int t = 0; t < kSlowStartTries; ++t) {
      if (query(c, Item::kSignal, items)) break;
      sleep_s(kSlowStartRetryPause);
    }
  }
  query(c, Item::kNetworkName, items);
  log_line(kDebug, log_text::kReadySlowStartDone, items.signal);
}

// kProfileQuickReadiness: each item asked again at once until it comes, within
// kQuickReadinessTries.
void run_quick_readiness(const ModemContext &c, const ReadinessQuirk &quirk,
                         Items &items) {
  for (const Stage &stage : kStages) {
    for (int t = 0; t < kQuickReadinessTries; ++t) {
      if (query(c, stage.item, items)) break;
      log_line(kDebug, "%s", stage.retry_line);
      if (stage.item != Item::kModelName && quirk.radio_on_after_failure)
        radio_on();
    }
  }
  log_line(kDebug, log_text::kReadyQuickSummary, items.signal, items.model_name,
           items.network_name);
}

// One stage: its weight when the item came within the tries, else 0.
int run_stage(const ModemContext &c, const Stage &stage,
              const ReadinessQuirk &quirk, int recovery_mode, Items &items) {
  for (int left = quirk.tries; left > 0; --left) {
    log_line(kDebug, log_text::kReadyTry, stage.number, left);
    const bool obtained = query(c, stage.item, items);
    log_query(stage.item, items);
    if (obtained) return stage.weight;
    if (quirk.recovery) recover(recovery_mode);
    log_line(kDebug, "%s", stage.retry_line);
    sleep_s(1);
  }
  return 0;
}

}  // namespace
}  // namespace lib3g

namespace lib3g {

int check_readiness(const ModemContext &c) {
  log_line(kDebug, log_text::kReadyStart);
  const int handle = c.handle;
  const int profile = c.profile;
  const UsbId id = c.stored_usb;
  const int recovery_mode =
      store_read_int(handle, KEY_RECOVERY_MODE, kRecoveryRadio, 0);
  const ReadinessQuirk &quirk = quirk_for(id);

  if (quirk.radio_on_first) {
    radio_on();
    sleep_s(2);
  }
  Items items;
  if (quirk.slow_starter) wait_for_slow_starter(c, items);

  static_assert(tooling::kReadyPublishOnlyProfile == kProfileQuickReadiness,
                "the tools know which market profile always answers 0");
  if (profile == kProfileQuickReadiness) {
    run_quick_readiness(c, quirk, items);
    return 0;
  }
  int result = 0;
  for (const Stage &stage : kStages)
    result += run_stage(c, stage, quirk, recovery_mode, items);
  const char *summary = kSummary[static_cast<size_t>(result)];
  if (summary != nullptr) log_line(kDebug, "%s", summary);
  return result;
}

}  // namespace lib3g

extern "C" {

int check_modem_info(int handle) {
  return lib3g::check_readiness(lib3g::modem_context(handle));
}

}  // extern "C"
