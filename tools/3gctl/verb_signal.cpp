// 3gctl signal | operator | imsi: the status queries that publish the
// signal strength, the operator name and service type, and read the IMSI.
#include <cstdio>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

int signal_verb(int handle, const Options &options) {
  const int value = get_3g_signal_strength(handle, 1, 0);
  Report(options).number("signal", value,
                         value < 0    ? "no reading"
                         : value == 0 ? "no signal"
                                      : "percent");
  if (value >= 0) return kOk;
  std::fprintf(stderr,
               "3gctl signal: no signal reading: the modem gave no usable "
               "answer to the signal queries (try 3gctl at /dev/modem2 "
               "AT+CSQ)\n");
  return kFailed;
}

int operator_verb(int handle, const Options &options) {
  char name[LIB3G_NAME_SIZE] = {};
  int service_type = -1;
  const int rc = get_3g_network_name(handle, name, &service_type);
  {
    Report report(options);
    report.text("operator", name);
    report.number("service_type", service_type,
                  meaning(tooling::kServiceTypes, service_type));
  }
  if (rc < 0) {
    std::fprintf(stderr,
                 "3gctl operator: the operator query failed (try "
                 "3gctl at /dev/modem2 AT+COPS?)\n");
    return kFailed;
  }
  if (name[0] != '\0') return kOk;
  std::fprintf(stderr,
               "3gctl operator: no operator name: the modem is not registered "
               "or did not answer AT+COPS? (see 3gctl radio)\n");
  return kSilent;
}

// get_imsi failed with the store open: the modem refused "AT+CIMI" or gave
// no answer. The SIM's state (get_pin_status: "AT+CPIN?", which enters
// nothing) tells which.
int imsi_refused() {
  const int pin = get_pin_status();
  if (pin == -99) {
    std::fprintf(stderr,
                 "3gctl imsi: no IMSI: the modem gave no answer to AT+CIMI or "
                 "AT+CPIN? (try 3gctl at /dev/modem2 AT)\n");
    return kSilent;
  }
  if (pin == -1) {
    std::fprintf(stderr,
                 "3gctl imsi: no IMSI: the modem reports no SIM, or a SIM "
                 "error (is the SIM inserted? see 3gctl pin-status)\n");
    return kRefused;
  }
  if (pin == 0) {
    std::fprintf(stderr,
                 "3gctl imsi: no IMSI: the SIM waits for its PIN or PUK (see "
                 "3gctl pin-status)\n");
    return kRefused;
  }
  std::fprintf(stderr,
               "3gctl imsi: the modem refused AT+CIMI although the SIM is "
               "ready (try 3gctl at /dev/modem2 AT+CIMI)\n");
  return kFailed;
}

int imsi_verb(int, const Options &options) {
  char imsi[LIB3G_IMSI_SIZE] = {};
  const int rc = get_imsi(imsi);
  // The cache may hold the line end the firmware's shell wrote.
  const std::string_view text = without_line_end(imsi);
  if (rc < 0) return imsi_refused();
  Report(options).text("imsi", text);
  if (!text.empty()) return kOk;
  std::fprintf(stderr, "3gctl imsi: the modem gave no IMSI (no SIM?)\n");
  return kSilent;
}

}  // namespace

const Verb kSignalVerb = {
    "signal",
    "signal",
    "measure and publish the signal strength (percent)",
    "Measures the signal the way the modem family needs (AT+CSQ, vendor\n"
    "commands, /proc/ipw) and publishes it in KEY_SIGNAL_STRENGTH. Prints\n"
    "signal in percent (0 no signal, -1 no reading).\n"
    "\n"
    "Exit status: 0 a reading (0 included); 1 no reading; 5 the store could\n"
    "not be opened.",
    nullptr,
    signal_verb};

const Verb kOperatorVerb = {
    "operator",
    "operator",
    "read and publish the operator and service type",
    "Asks the modem for its operator (AT+COPS?, or the market's fixed name)\n"
    "and publishes KEY_NETWORK_NAME and KEY_SERVICE_TYPE. Prints operator\n"
    "and service_type with its meaning (0 GSM, 2 UMTS, ..., -1 unknown).\n"
    "\n"
    "Exit status: 0 an operator name; 1 the query failed; 4 no name came\n"
    "(not registered, or silent); 5 the store could not be opened.",
    nullptr,
    operator_verb};

const Verb kImsiVerb = {
    "imsi",
    "imsi",
    "read the SIM's IMSI (cached)",
    "Reads the SIM's IMSI (AT+CIMI, cached in /var/config/imsi) and prints\n"
    "it. When the modem refuses AT+CIMI, the SIM's state (AT+CPIN?, which\n"
    "enters nothing) says why.\n"
    "\n"
    "Exit status: 0 an IMSI; 1 the modem refused AT+CIMI with the SIM ready;\n"
    "3 no SIM, a SIM error, or a SIM waiting for its PIN or PUK; 4 the modem\n"
    "did not answer, or gave no IMSI; 5 the store could not be opened.",
    nullptr,
    imsi_verb};

}  // namespace ctl
