// 3gctl open: the connection open against the attached (or simulated)
// modem, as the connection manager runs it; prints the result, what it
// means for the connection manager, and every key the library publishes,
// by name.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib_3g.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

// FNV-1a over a key's value, to tell which settings the open changed
// without keeping every value.
uint64_t digest(const KeyValue &value) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(value.size);
  for (int i = 0; i < value.size; ++i) {
    h ^= static_cast<unsigned char>(value.bytes[i]);
    h *= 1099511628211ull;
  }
  return h;
}

constexpr size_t kKeyCount = sizeof tooling::kKeys / sizeof tooling::kKeys[0];

// KEY_3G_STATE 4 once open_3g_connection has returned: the open marks its
// start with 4 and writes 1 only at the hand-over, so a 4 left behind says
// the open ended without handing the modem over.
constexpr const char kStateAfterOpen[] =
    "the open ended before the hand-over: it stays 4 until an open hands "
    "the modem over";

// What the open's result and the keys it left mean for the connection
// manager, in one line.
Text<320> outcome(int handle, int result) {
  const int sim = read_int_key(handle, KEY_SIM_STATUS, -1);
  const int error = read_int_key(handle, KEY_3G_ERROR_CODE, 0);
  const int locked = read_int_key(handle, KEY_DEVICE_LOCKED, 0);
  const int signal = read_int_key(handle, KEY_SIGNAL_STRENGTH, -1);
  const Text<LIB3G_NAME_SIZE> model =
      read_text_key(handle, KEY_CARD_MODEL_NAME);
  const Text<LIB3G_NAME_SIZE> network = read_text_key(handle, KEY_NETWORK_NAME);
  const char *error_text = meaning(tooling::kErrorCodes, error)
                               ? meaning(tooling::kErrorCodes, error)
                               : "unlisted error";
  Text<320> text;
  if (result != 0) {
    text.add("refused: ");
    if (locked == 1)
      text.add("the operator lock refused the SIM (KEY_DEVICE_LOCKED 1)");
    else
      text.add(error_text).add_format(" (KEY_3G_ERROR_CODE %d)", error);
    return text;
  }
  if (sim == 2)
    return text.add(
        "handed over without a SIM: the connection manager will "
        "see KEY_SIM_STATUS 2 (no SIM)");
  if (sim == 0)
    return text
        .add(
            "handed over with the SIM waiting for its PIN: the "
            "connection manager will see KEY_SIM_STATUS 0 (PIN "
            "needed), KEY_3G_ERROR_CODE ")
        .add_format("%d (%s)", error, error_text);
  if (model.empty() && signal <= 0 && network.empty())
    return text.add(
        "handed over, but the modem did not answer: no model "
        "name, signal or operator came");
  if (signal <= 0 || network.empty())
    return text.add("handed over without a network yet: ")
        .add(signal <= 0 ? "no signal" : "a signal")
        .add(network.empty() ? ", no operator" : ", an operator");
  return text.add("handed over: SIM ready, ")
      .add(model.empty() ? "no model name" : model.view())
      .add_format(", signal %d%%, operator ", signal)
      .add(network.view());
}

int open_verb(int handle, const Options &options) {
  static uint64_t before[kKeyCount];
  static KeyValue value;
  for (size_t i = 0; i < kKeyCount; ++i) {
    read_key(handle, tooling::kKeys[i].id, value);
    before[i] = digest(value);
  }

  // On a terminal, main() shows the library's log lines as they come.
  const int result = open_3g_connection(handle);
  // A refused open may be the store's doing (full, read-only, gone): the
  // open gives up when the store does not take its keys. Rewriting the
  // bring-up state as it stands tells, and changes nothing.
  if (result != 0) {
    const int state = read_int_key(handle, KEY_3G_STATE, 0);
    errno = 0;
    if (write_varstore(handle, KEY_3G_STATE, &state, sizeof state, 0) != 0) {
      std::fprintf(stderr,
                   "3gctl open: the configuration store in %s does not take "
                   "writes (%s): the open could not record the modem's "
                   "state; the modem itself was not judged\n",
                   tooling::store_directory(),
                   errno != 0 ? std::strerror(errno) : "refused");
      return kNoStore;
    }
  }

  Report report(options);
  report.number("result", result, meaning(tooling::kOpenResults, result));
  report.text("outcome", outcome(handle, result).view());
  // Status keys holding a value, and the settings the open changed (the
  // PIN fail count).
  for (size_t i = 0; i < kKeyCount; ++i) {
    const tooling::KeyInfo &key = tooling::kKeys[i];
    read_key(handle, key.id, value);
    if (value.size == 0) continue;
    if (!tooling::is_status_key(key.id) && digest(value) == before[i]) continue;
    // The PIN settings and the APN passwords are never shown.
    if (tooling::is_secret_key(key.id)) continue;
    // The open has returned: a 4 it left ("opening") is the mark of an
    // open that ended before the hand-over.
    if (key.id == KEY_3G_STATE && value.size == sizeof(int)) {
      int state = 0;
      std::memcpy(&state, value.bytes, sizeof state);
      if (state == 4) {
        report.number(key.name, state, kStateAfterOpen);
        continue;
      }
    }
    add_key(report, options, key, value, false);
  }
  return result == 0 ? kOk : kRefused;
}

}  // namespace

const Verb kOpenVerb = {
    "open",
    "open",
    "bring the modem up for a connection",
    "Runs open_3g_connection as the connection manager does: reads the USB\n"
    "ID, enters the PIN, switches the radio on, applies the preferred mode\n"
    "and the operator lock, waits for a model name, a signal and an operator,\n"
    "and hands the modem over to the firmware's tools. This takes seconds to\n"
    "minutes; on a terminal the library's log lines show on standard error.\n"
    "Prints result (0 handed over, -1 refused), outcome (what the connection\n"
    "manager will see, in words) and every status key the open left, by\n"
    "name, a number with its meaning.\n"
    "\n"
    "Exit status: 0 the open handed the modem over (also without a SIM or\n"
    "with a modem that never answered, as the library does: read outcome,\n"
    "KEY_SIM_STATUS and KEY_3G_ERROR_CODE); 3 the open refused the modem\n"
    "(result -1: operator lock, PIN); 5 the store could not be opened, or\n"
    "it did not take the open's writes (full, read-only: the message names\n"
    "the store and the reason).",
    nullptr,
    open_verb};

}  // namespace ctl
