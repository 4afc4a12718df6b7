// 3gctl open and ready on a terminal: the line of meaning shown beside each
// of the library's log lines. The lines are made from the library's own
// log texts, so a text that changes there cannot lose its meaning here
// unnoticed.
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/log_texts.h"

namespace {

namespace log_text = lib3g::log_text;

template <typename... Args>
std::string line(const char *format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// The lines of one run, in order, each with the meaning shown beside it
// ("" for a line shown alone).
struct Shown {
  std::string line;
  std::string meaning;
};

void expect_meanings(const std::vector<Shown> &run) {
  ctl::LogContext context;
  for (const Shown &s : run) {
    ctl::Text<192> meaning;
    const bool has = ctl::log_meaning(s.line, context, meaning);
    EXPECT_EQ(has ? std::string(meaning.c_str()) : "", s.meaning) << s.line;
  }
}

// The E1550 of umts-ready: every item comes at the first try.
TEST(ProgressMeaning, ReadinessCheckThatGetsEverything) {
  expect_meanings({
      {line(log_text::kReadyStart),
       "readiness check: waiting for the modem's model name, a signal and the "
       "operator"},
      {line(log_text::kReadyTry, 3, 5),
       "asking for the modem's model name (5 tries left)"},
      {line(log_text::kReadyModelName, "E1550"), "model name: E1550"},
      {line(log_text::kReadyTry, 2, 5), "asking for a signal (5 tries left)"},
      {line(log_text::kReadySignal, 54), "signal: 54%"},
      {line(log_text::kReadyTry, 1, 5),
       "asking for the operator (5 tries left)"},
      {line(log_text::kReadyNetworkName, "voda UK", 2),
       "operator: voda UK (UMTS)"},
      {line(log_text::kReadyAll),
       "the modem is ready: its model name, a signal and the operator came"},
      {line(log_text::kOpenSucceeded),
       "the open is done: the modem is handed over"},
  });
}

// A silent modem: each try misses, the check ends without its items, and
// the open is refused or handed over without them.
TEST(ProgressMeaning, ReadinessCheckThatGetsNothing) {
  expect_meanings({
      {line(log_text::kReadyTry, 3, 1),
       "asking for the modem's model name (1 try left)"},
      {line(log_text::kReadyModelName, ""), "no model name yet"},
      {line(log_text::kReadyRetryModelName),
       "no model name yet: asking again in a second"},
      {line(log_text::kReadyTry, 2, 2), "asking for a signal (2 tries left)"},
      {line(log_text::kReadySignal, 0), "no signal yet"},
      {line(log_text::kReadyRetrySignal),
       "no signal yet: asking again in a second"},
      {line(log_text::kReadyTry, 1, 4),
       "asking for the operator (4 tries left)"},
      {line(log_text::kReadyNetworkName, "", -1), "no operator yet"},
      {line(log_text::kReadyRetryNetworkName),
       "no operator yet: asking again in a second"},
      {line(log_text::kReadyNoSignalNoNetwork),
       "the readiness check ended without a signal and the operator"},
      {line(log_text::kReadyNoModel),
       "the readiness check ended without the model name"},
      {line(log_text::kOpenFailed),
       "the open is done: it refused the modem (see result and outcome)"},
  });
}

// The open's other steps, and lines that say what they mean themselves.
TEST(ProgressMeaning, OpenSteps) {
  expect_meanings({
      {line(log_text::kOpenUsbId, 0x12d1, 0x1001),
       "the modem's USB ID (vendor, product)"},
      {line(log_text::kOpenNoSim, log_text::kOpenSourceFile,
            log_text::kOpenFunction),
       "no SIM: the open goes on without one"},
      {line(log_text::kOpenPinRefused, log_text::kOpenSourceFile,
            log_text::kOpenPinFailedLineNumber),
       "the SIM refused the PIN: set the right KEY_PIN_CODE"},
      {line(log_text::kOpenTryDefaultPin),
       "entering the market's default PIN (KEY_DEFAULT_PIN)"},
      {line(log_text::kOpenEvdoModem),
       "the modem is not in packet data mode: it is sent its data mode "
       "command"},
      {line(log_text::kOpenDeviceLocked), "the operator lock refused the SIM"},
      {line(log_text::kDriverUnloadRound, log_text::kDriverUnloadRoundLine),
       "unloading the USB serial drivers for the PIN entry over the "
       "diagnostic port"},
      {line(log_text::kReadySlowStartWait),
       "a slow starter: waiting for its first signal"},
      {line(log_text::kReadySlowStartDone, 23), "the first signal came"},
      {line(log_text::kNoOperatorSelected),
       "no operator selected: the radio is switched off and on"},
      // Plain words already, and the debug log of an exchange.
      {line(log_text::kPinWithheldRefused), ""},
      {line(log_text::kPinTries, 3, 10), ""},
      {"send_ATcmd [AT+CSQ] and get result [+CSQ: 17,99 OK]", ""},
  });
}

// Model names and operators are the modem's own text: brackets and digits
// in them are kept, and an answer line before any try means nothing.
TEST(ProgressMeaning, AnswersAreTakenAsTheyCame) {
  expect_meanings({
      {line(log_text::kReadySignal, 54), ""},
      {line(log_text::kReadyTry, 3, 5),
       "asking for the modem's model name (5 tries left)"},
      {line(log_text::kReadyModelName, "E173u-2 [HSPA]"),
       "model name: E173u-2 [HSPA]"},
      {line(log_text::kReadyTry, 1, 5),
       "asking for the operator (5 tries left)"},
      {line(log_text::kReadyNetworkName, "3 UK", 9), "operator: 3 UK"},
      {line(log_text::kReadyTry, 7, 5), ""},
  });
}

}  // namespace
