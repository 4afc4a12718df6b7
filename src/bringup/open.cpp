// open_3g_connection: brings the attached modem up for a data connection.
//
// Two stages. The SIM stage marks the bring-up as running, identifies the
// modem, applies its start-up quirks, chooses the port for the open's own AT
// commands, reads the SIM state, publishes it and enters the PIN. The radio
// stage makes sure the radio is on and in the right mode, applies the
// preferred network mode, enforces the operator lock, runs the readiness
// check and hands the modem over to the firmware's APN and status tools.
// Market profiles 19 and 23 (CDMA sticks) name and register their modems
// before the PIN, ask for the SIM state with their own probes and may take
// the PIN over the modem's diagnostic channel.
//
// Every exchange waits 1 s; replies are examined only where a step needs
// them. Nothing outlives the call but the keys written.
#include "lib_3g.h"

#include <syslog.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "bringup/helpers.h"
#include "bringup/open_tables.h"
#include "bringup/parse.h"
#include "bringup/steps.h"
#include "core/context.h"
#include "core/exchange.h"
#include "core/files.h"
#include "core/log_texts.h"
#include "core/platform.h"
#include "core/reply.h"
#include "core/states.h"
#include "core/store.h"
#include "core/text.h"
#include "core/textfile.h"
#include "device/families.h"
#include "device/model_name.h"
#include "sim/diag_pin.h"
#include "sim/oplock.h"
#include "sim/pin.h"
#include "sim/pin_guard.h"
#include "sim/pin_status.h"
#include "status/queries.h"

namespace lib3g {
namespace {

constexpr int kInfo = LOG_USER | LOG_INFO;
constexpr int kDebug = LOG_USER | LOG_DEBUG;

// Every exchange of the open waits 1 s for the modem's answer.
constexpr Wait kWait = {1, 0};

// The store holds a PIN of at most 9 characters.
constexpr size_t kPinCapacity = 10;

// How a stage ends.
enum class Next { kRadioStage, kFail, kSucceed };

// Everything one open works with; nothing of it outlives the call. The
// context (store handle, USB and card IDs, market profile) is read once,
// at the start of the SIM stage, and every step is handed it.
struct OpenState : ModemContext {
  explicit OpenState(int store) { handle = store; }
  ~OpenState() { wipe(pin, sizeof pin); }
  OpenState(const OpenState &) = delete;
  OpenState &operator=(const OpenState &) = delete;

  // Clears a buffer that held the PIN, in a way the compiler keeps.
  static void wipe(char *buffer, size_t size) {
    tooling::wipe_secret(buffer, size);
  }

  int prefer_mode_enable = 0;
  const char *port = kDefaultAtPort;
  char pin[kPinCapacity] = {};
  int pin_state = pin_state::kUndetermined;
  SimAsks asks = SimAsks::kUnknown;  // which code the SIM waits for
  bool default_pin = false;          // the PIN is KEY_DEFAULT_PIN's
  bool identity_read = false;
  SimIdentity identity;
  char model[LIB3G_NAME_SIZE] = {};
  char network[LIB3G_NAME_SIZE] = {};
  int service_type = -1;
  int data_interface = -1;  // kind of kAirplusMcd800, asked once: 1 or 0
};

// Writes one of the keys the connection manager decides by (the open's
// start, its end); false, with the reason logged, when the store did not
// take it (full, read-only, gone): the open must then not report success
// that the store does not show.
bool published(int handle, uint32_t key, int value) {
  if (store_write_int(handle, key, value)) return true;
  log_line(LOG_USER | LOG_ERR,
           "open_3g_connection: the store did not take key 0x%08x (%s); "
           "the open is given up",
           static_cast<unsigned>(key), std::strerror(errno));
  return false;
}

int fail_end() {
  log_line(kDebug, log_text::kOpenFailed);
  return -1;
}

int success_end() {
  log_line(kDebug, log_text::kOpenSucceeded);
  return 0;
}

void run_script(const ModemScript &script, const char *at_port) {
  for (const AtStep &step : script.steps) {
    send_command(step.port ? step.port : at_port, step.command);
    if (step.pause_s > 0) sleep_s(step.pause_s);
  }
  if (script.log_line != nullptr)
    log_line(script.log_priority, "%s", script.log_line);
}

// Runs the script of every row that names the modem, in table order.
void run_matching(std::span<const ScriptRow> rows, UsbId id,
                  const char *at_port) {
  for (const ScriptRow &row : rows)
    if (row.id == id) run_script(*row.script, at_port);
}

bool counts_pin_failures(int profile) {
  for (int p : kDefaultPinProfiles)
    if (p == profile) return true;
  return false;
}

bool is_data_interface_kind(OpenState &s) {
  if (s.data_interface < 0) {
    const int kind = usb_list_carries(kTwoKindModem, kDataInterface);
    s.data_interface = kind == 1 ? 1 : 0;
  }
  return s.data_interface == 1;
}

bool kind_matches(OpenState &s, UsbId id, Kind kind) {
  if (id != kTwoKindModem) return kind == Kind::kAny;
  switch (kind) {
    case Kind::kAny:
      return true;
    case Kind::kDataInterface:
      return is_data_interface_kind(s);
    case Kind::kPlain:
      return !is_data_interface_kind(s);
  }
  return false;
}

// Asks for the signal until the modem reports one, 1 s after each miss.
void wait_for_signal(const ModemContext &c, int tries) {
  for (int i = 0; i < tries; ++i) {
    if (signal_strength(c, kWait) > 0) return;
    sleep_s(1);
  }
}

void log_usb_id(int priority, UsbId id) {
  log_line(priority, log_text::kOpenUsbId, id.vendor, id.product);
}

// ---- Market profiles 19 and 23 (kProfileAnydataCdma, kProfileSkylinkCdma)

// Profiles 19 and 23 name the modem, and register it, before the SIM is
// asked about. False when no model name could be had: error 3.
bool precheck(OpenState &s) {
  const bool anydata =
      s.profile == kProfileAnydataCdma && in_table(kAnydataModems, s.usb);
  if (!anydata && s.profile != kProfileSkylinkCdma) return true;
  if (card_model_name(s, s.model, kWait) == -1) {
    store_write_int(s.handle, KEY_3G_ERROR_CODE, error_code::kNoModelName);
    return false;
  }
  if (anydata) {
    wait_for_signal(s, kPrecheckSignalTries);
    network_name(s, s.network, &s.service_type);
    return true;
  }
  if (!in_table(kSkyLinkNamed, s.usb)) {
    network_name(s, s.network, &s.service_type);
    return true;
  }
  // The SkyLink sticks report no operator the status pages could show.
  s.service_type = kSkyLinkServiceType;
  store_write_int(s.handle, KEY_3G_STATE, bringup_state::kOpening);
  store_write_str(s.handle, KEY_NETWORK_NAME, kSkyLinkName);
  store_write_int(s.handle, KEY_SERVICE_TYPE, kSkyLinkServiceType);
  wait_for_signal(s, kPrecheckSignalTries);
  return true;
}

const char *sim_probe_command(OpenState &s) {
  for (const SimProbeRow &row : kSimProbes)
    if (row.id == s.usb && kind_matches(s, s.usb, row.kind)) return row.command;
  return in_table(kSkyLinkNamed, s.usb) ? kSkyLinkSimProbe : kStandardSimProbe;
}

// kProfileSkylinkCdma's SIM state: the modem's own probe, up to three tries 2 s
// apart, until it reports the SIM ready. The last answer stands.
int probe_sim(OpenState &s, int first_priority) {
  log_usb_id(first_priority, s.usb);
  const char *command = sim_probe_command(s);
  log_line(kInfo, log_text::kOpenSimProbe, command);
  int state = pin_state::kUndetermined;
  for (int i = 0; i < kSimProbeTries; ++i) {
    sleep_s(2);
    log_line(kInfo, "%s", log_text::kSimStatusEntry);
    const SimReading reading = sim_status_on(s.handle, command);
    state = reading.state;
    s.asks = reading.asks;
    log_line(kInfo, log_text::kOpenSimProbeAnswer, state);
    if (state == pin_state::kReady) break;
  }
  return state;
}

// ---- SIM stage

const char *choose_at_port(UsbId id) {
  const char *port = kDefaultAtPort;
  for (const PortRow &row : kAtPorts) {
    if (row.id != id) continue;
    port = row.port;
    break;
  }
  if (is_ttyusb2_port_card(id.vendor, id.product)) port = kTtyUsb2Port;
  return port;
}

bool refused_vendor(const OpenState &s) {
  if (s.profile != kProfileNovatelOnly) return false;
  const auto foreign = [](UsbId id) {
    return id.vendor != 0 && !is_novatel_vendor(id.vendor, id.product);
  };
  return foreign(s.card) || foreign(s.usb);
}

// The SIM's PIN state, and which code it asks for (s.asks).
int read_pin_state(OpenState &s) {
  s.asks = SimAsks::kUnknown;
  if (s.profile == kProfileSkylinkCdma) return probe_sim(s, kInfo);
  for (const PinStateRow &row : kPinStateQuirks) {
    if (row.id != s.usb) continue;
    if (row.shell != nullptr) run_command(row.shell);
    return row.state;
  }
  const SimReading reading = pin_status_on(s.handle);
  s.asks = reading.asks;
  return reading.state;
}

// Publishes the SIM state; true when a PIN is to be entered.
bool publish_sim_state(OpenState &s) {
  switch (s.pin_state) {
    case pin_state::kNoSim:
      store_write_int(s.handle, KEY_SIM_STATUS, sim_status::kNoSim);
      log_line(kInfo, log_text::kOpenNoSim, log_text::kOpenSourceFile,
               log_text::kOpenFunction);
      return false;
    case pin_state::kReady:
      store_write_int(s.handle, KEY_SIM_STATUS, sim_status::kReady);
      return false;
    case pin_state::kPinOrPukNeeded:
      store_write_int(s.handle, KEY_SIM_STATUS, sim_status::kPinNeeded);
      return true;
    default:
      return false;
  }
}

// Chooses the PIN to enter: the configured one, or for profiles 11 and 12
// the default PIN while it has failed fewer than two times in a row. Only a
// PIN of 4 to 8 digits is ever entered. False when there is none.
bool choose_pin(OpenState &s) {
  if (s.pin[0] == '\0' && counts_pin_failures(s.profile) &&
      store_read_int(s.handle, KEY_PIN_FAIL_COUNT, 0) < kDefaultPinTries) {
    char fallback[kPinCapacity] = {};
    store_read_str(s.handle, KEY_DEFAULT_PIN, fallback, sizeof fallback);
    if (fallback[0] != '\0') {
      std::memcpy(s.pin, fallback, sizeof s.pin);
      s.default_pin = true;
      log_line(kInfo, log_text::kOpenTryDefaultPin);
    }
    OpenState::wipe(fallback, sizeof fallback);
  }
  if (s.pin[0] == '\0') return false;
  if (usable_pin(view_of(s.pin, sizeof s.pin))) return true;
  log_line(kInfo, log_text::kOpenPinNotUsable);
  return false;
}

const SimIdentity &identity_of(OpenState &s) {
  if (!s.identity_read) read_identity(s.usb, s.identity);
  s.identity_read = true;
  return s.identity;
}

// Before any PIN goes to the SIM: the tries it has left, and whether this
// PIN may be entered at all. Publishes the lock, the tries and the reason
// (KEY_SIM_PIN_WITHHELD); returns the reason.
int guard_pin(OpenState &s, bool have_pin) {
  // The CDMA families of profiles 17 and 23 know no SIM tries query.
  const bool cdma_pin = s.profile == kProfileSkylinkChv1 ||
                        (s.profile == kProfileSkylinkCdma &&
                         sim_probe_command(s) != kStandardSimProbe);
  const SimTries tries = cdma_pin ? SimTries{} : ask_tries(s.usb);
  publish_tries(s.handle, tries);
  const int lock = lock_with_tries(sim_lock_of(s.asks, s.pin_state), tries);
  store_write_int(s.handle, KEY_SIM_LOCK, lock);
  // The default PIN of profiles 11 and 12 keeps its own count of failures.
  bool refused = false;
  if (have_pin && !s.default_pin && lock == LIB3G_SIM_LOCK_PIN)
    refused =
        refused_before(s.handle, identity_of(s), view_of(s.pin, sizeof s.pin));
  const int reason = pin_withheld(s.asks, lock, tries, have_pin, refused);
  store_write_int(s.handle, KEY_SIM_PIN_WITHHELD, reason);
  log_withheld(reason, tries);
  return reason;
}

// The PIN command of the modem; false when it takes the PIN over the
// diagnostic channel instead.
bool pin_command_of(OpenState &s, PinCommand &out) {
  out = kStandardPinCommand;
  if (s.profile == kProfileSkylinkChv1) {
    out = kChv1PinCommand;
    return true;
  }
  if (s.profile != kProfileSkylinkCdma) return true;
  if (in_table(kDiagnosticPin, s.usb)) return false;
  for (const PinCommandRow &row : kSkyLinkPinCommands) {
    if (row.id != s.usb || !kind_matches(s, s.usb, row.kind)) continue;
    out = row.command;
    break;
  }
  return true;
}

void count_pin_failure(const OpenState &s) {
  if (!counts_pin_failures(s.profile)) return;
  const int count = store_read_int(s.handle, KEY_PIN_FAIL_COUNT, 0);
  store_write_int(s.handle, KEY_PIN_FAIL_COUNT,
                  count < INT_MAX ? count + 1 : count);
}

// Sends the PIN command and judges the answer. A modem that echoes
// commands has the PIN in its answer too, so the reply is wiped. Kept out
// of line, as is every exchange of the open: a reply buffer in the open's
// own frame would stay on the stack under every later stage.
__attribute__((noinline)) PinEntryAnswer send_pin(const char *port,
                                                  const char *command) {
  char reply[LIB3G_REPLY_SIZE];
  // The count is not looked at: only the words of the answer decide.
  const PinEntryAnswer answer =
      judge_pin_entry(ask(port, command, reply, kWait).reply.text());
  OpenState::wipe(reply, sizeof reply);
  return answer;
}

// This SIM refused this PIN: it is not sent to it again. The default PIN
// keeps its own count.
void remember_refusal(OpenState &s) {
  if (s.default_pin) return;
  remember_refused(s.handle, identity_of(s), view_of(s.pin, sizeof s.pin));
}

// Enters the PIN and judges the answer.
Next enter_pin(OpenState &s) {
  PinCommand form{};
  if (!pin_command_of(s, form)) {
    log_usb_id(kInfo, s.usb);
    diag_pin_control(s);
    return Next::kSucceed;
  }
  char command[48] = {};
  BoundedWriter(command, sizeof command)
      .append(form.prefix)
      .append(view_of(s.pin, sizeof s.pin))
      .append(form.suffix);
  const PinEntryAnswer answer = send_pin(s.port, command);
  OpenState::wipe(command, sizeof command);

  if (s.profile == kProfileSkylinkChv1) {
    if (answer.chv1_accepted) {
      log_line(kInfo, log_text::kOpenChv1PinAccepted);
      return Next::kRadioStage;
    }
    store_write_int(s.handle, KEY_3G_ERROR_CODE, error_code::kPin);
    log_line(kInfo, log_text::kOpenChv1PinRefused);
    // An exchange that failed refused nothing.
    if (answer.answered) remember_refusal(s);
    return Next::kFail;
  }
  if (!answer.rejected) return Next::kRadioStage;
  log_line(kInfo, log_text::kOpenPinRefused, log_text::kOpenSourceFile,
           log_text::kOpenPinFailedLineNumber);
  store_write_int(s.handle, KEY_3G_ERROR_CODE, error_code::kPin);
  count_pin_failure(s);
  remember_refusal(s);
  return Next::kFail;
}

// After a PIN entry: is the SIM ready now?
void recheck_sim(OpenState &s) {
  sleep_s(5);
  s.pin_state = s.profile == kProfileSkylinkCdma
                    ? probe_sim(s, kDebug)
                    : pin_status_on(s.handle).state;
  if (s.pin_state != pin_state::kReady) {
    store_write_int(s.handle, KEY_3G_ERROR_CODE, error_code::kPinNotTaken);
    return;
  }
  store_write_int(s.handle, KEY_SIM_STATUS, sim_status::kReady);
  forget_refused(s.handle);
  if (counts_pin_failures(s.profile))
    store_write_int(s.handle, KEY_PIN_FAIL_COUNT, 0);
}

Next sim_stage(OpenState &s) {
  if (!published(s.handle, KEY_3G_STATE, bringup_state::kOpening) ||
      !published(s.handle, KEY_3G_ERROR_CODE, error_code::kNone))
    return Next::kFail;
  static_cast<ModemContext &>(s) = modem_context(s.handle);
  run_matching(kStartQuirks, s.usb, s.port);

  s.prefer_mode_enable = store_read_int(s.handle, KEY_PREFER_MODE_ENABLE, 0);
  if (!precheck(s)) return Next::kFail;
  if (refused_vendor(s)) return Next::kFail;
  s.port = choose_at_port(s.usb);
  store_read_str(s.handle, KEY_PIN_CODE, s.pin, sizeof s.pin);

  store_write_int(s.handle, KEY_SIM_PIN_WITHHELD, LIB3G_PIN_WITHHELD_NO);
  s.pin_state = read_pin_state(s);
  if (!publish_sim_state(s)) return Next::kRadioStage;
  const bool have_pin = choose_pin(s);
  const int withheld = guard_pin(s, have_pin);
  if (withheld != LIB3G_PIN_WITHHELD_NO) {
    store_write_int(s.handle, KEY_3G_ERROR_CODE, error_code::kPin);
    // Without a PIN the open goes on, as it always has; a PIN held back
    // ends it as a refused one would.
    return have_pin ? Next::kFail : Next::kRadioStage;
  }
  const Next entered = enter_pin(s);
  if (entered != Next::kRadioStage) return entered;
  recheck_sim(s);
  return Next::kRadioStage;
}

// ---- Radio stage

const char *mode_command_of(const OpenState &s) {
  if (s.profile != kProfileSkylinkCdma) return kStandardModeCommand;
  for (const ModeCommandRow &row : kSkyLinkModeCommands)
    if (row.id == s.usb) return row.command;
  return kStandardModeCommand;
}

void radio_on_and_mode(const OpenState &s) {
  if (s.profile == kProfileAnydataCdma && in_table(kAnydataModems, s.usb))
    return;
  if (cfun_status() != 1) {
    send_command(s.port, "AT+CFUN=1\r");
    sleep_s(5);
  }
  if (crm_status() != 1) {
    log_line(kInfo, log_text::kOpenEvdoModem);
    send_command(s.port, mode_command_of(s));
    sleep_s(2);
  }
}

bool model_needs_pause(const OpenState &s) {
  if (s.usb != kModelPauseModem) return false;
  const std::string_view model = view_of(s.model, sizeof s.model);
  for (std::string_view name : kModelPauseNames)
    if (contains(model, name)) return true;
  return false;
}

// The IPWireless card: wait for its driver and a signal, then make sure
// the card answers at all. False when it does not: the firmware's hot-plug
// handler takes the card down and brings it up again.
bool ipwireless_card_answers(OpenState &s) {
  for (int i = 0; i < kCardReadyTries; ++i) {
    int ready = 0;
    if (read_int_file("/proc/ipw", ready) && ready == 1) break;
    sleep_s(1);
  }
  sleep_s(1);
  send_command("/dev/modem", "ATH0\r");
  wait_for_signal(s, kCardSignalTries);
  if (ask_ok("/dev/modem", "AT\r", kWait)) return true;
  run_command("hotplug unload &");
  return false;
}

Next radio_stage(OpenState &s) {
  run_matching(kRadioResets, s.usb, s.port);
  radio_on_and_mode(s);
  if (s.prefer_mode_enable == 1 || s.profile == kProfileAlwaysPreferMode)
    apply_prefer_mode(s);
  if (model_needs_pause(s)) sleep_s(5);

  if (operator_lock(s.handle) == 0) {
    log_line(kInfo, log_text::kOpenDeviceLocked);
    (void)published(s.handle, KEY_DEVICE_LOCKED, 1);
    return Next::kFail;
  }
  if (in_table(kIpWirelessCards, s.card) && !ipwireless_card_answers(s))
    return Next::kSucceed;

  check_readiness(s);
  run_matching(kAfterCheck, s.usb, s.port);
  run_command("auto_apn");
  if (!in_table(kNoStatusMonitor, s.usb)) {
    if (modem_link_check() != 0) run_command("get_3g_status -d");
    if (!published(s.handle, KEY_STATUS_MONITOR, 1)) return Next::kFail;
  }
  sleep_s(2);
  if (!published(s.handle, KEY_3G_STATE, bringup_state::kDone) ||
      !published(s.handle, KEY_3G_INIT_DONE, kInitDone))
    return Next::kFail;
  return Next::kSucceed;
}

int finish(Next next) {
  switch (next) {
    case Next::kFail:
      return fail_end();
    case Next::kSucceed:
      return success_end();
    case Next::kRadioStage:
      break;
  }
  return fail_end();
}

}  // namespace
}  // namespace lib3g

extern "C" int open_3g_connection(int handle) {
  using namespace lib3g;
  OpenState state(handle);
  const Next after_sim = sim_stage(state);
  if (after_sim != Next::kRadioStage) return finish(after_sim);
  return finish(radio_stage(state));
}
