// 3gctl radio | version | info | balance: the radio, version, extended
// status and prepaid balance queries.
#include <cstdio>

#include "lib_3g.h"
#include "verbs.h"

namespace ctl {
namespace {

// Puts four modem queries behind verbs that share one shape: the library calls run first, then a
// Report prints what they returned, with numbers explained through the meaning tables. radio_verb
// and info_verb work on a store handle and return kOk whatever the modem answered. version_verb
// and balance_verb take the argument list instead, refuse operands before touching the modem, and
// return kFailed with a hint on standard error when no value came.
int radio_verb(int handle, const Options &options) {
  const int cfun = get_cfun_status();
  const int crm = get_crm_status();
  char status[2] = "";
  const int creg = get_register_status(handle, status);
  const int cgatt = get_cgatt_value();
  Report report(options);
  report.number("cfun", cfun, meaning(tooling::kRadioFunctions, cfun));
  report.number("crm", crm, meaning(tooling::kDataModes, crm));
  report.number("creg", creg, meaning(tooling::kRegStatuses, creg));
  report.number("cgatt", cgatt, meaning(tooling::kAttachStates, cgatt));
  return kOk;
}

// Succeeds on a zero return from the library, which fills the buffer; on failure nothing goes to
// the report, just the hint to standard error.
int version_verb(Args args, const Options &options) {
  if (!takes_no_arguments(args, "version")) return kUsage;
  char version[LIB3G_NAME_SIZE] = "";
  if (get_3g_card_version(version) != 0) {
    std::fprintf(stderr,
                 "3gctl version: no firmware version: the modem gave no usable "
                 "answer to AT+CGMR on /dev/modem and "
                 "/var/config/3g_card_version "
                 "holds none (try 3gctl at /dev/modem AT+CGMR)\n");
    return kFailed;
  }
  // The Report is a temporary, so it is finished at the end of this statement, before the return.
  Report(options).text("version", without_line_end(version));
  return kOk;
}

// The string keys the two info queries publish, printed by their names.
constexpr uint32_t kInfoKeys[] = {
    KEY_MODEM_FSN,     KEY_HW_VERSION,       KEY_PLMN_MCC,
    KEY_PLMN_MNC,      KEY_CELL_ID,          KEY_IMSI,
    KEY_PSC,           KEY_HSDPA_CATEGORY,   KEY_HSUPA_CATEGORY,
    KEY_RSCP,          KEY_GS_TEMPERATURE,   KEY_GS_SYSTEM_MODE,
    KEY_GS_WCDMA_BAND, KEY_GS_WCDMA_CHANNEL, KEY_GS_GMM_STATE,
    KEY_GS_MM_STATE,   KEY_GS_RX_LEVEL,
};

// Both queries must run before the loop over kInfoKeys, because they publish the keys that it
// reads back from the store. Their results are printed but do not affect the exit status.
int info_verb(int handle, const Options &options) {
  const int info = get_modem_info(handle);
  const int extra = get_extra_3g_status(handle);
  Report report(options);
  report.number("modem_info", info,
                meaning(tooling::kVendorQueryResults, info));
  report.number("extra_status", extra,
                meaning(tooling::kVendorQueryResults, extra));
  for (const uint32_t id : kInfoKeys) {
    const tooling::KeyInfo *key = tooling::find_key(id);
    // An id that find_key does not know is skipped without a line.
    if (key != nullptr) add_key_value(report, options, handle, *key, false);
  }
  // -1 is the normal answer of a modem without the vendor commands: the
  // figures it did report are printed, and the verb did its work.
  return kOk;
}

// Prints the balance in every case, -1 included, so a caller reading the report sees the unknown
// value as well as the exit status.
int balance_verb(Args args, const Options &options) {
  if (!takes_no_arguments(args, "balance")) return kUsage;
  const int balance = chk_prepaid_value();
  {
    Report report(options);
    report.number("balance", balance, meaning(tooling::kBalances, balance));
  }
  // Just -1 is a failure: a balance of 0 means no credit, which is still an answer, and gives kOk.
  if (balance != -1) return kOk;
  std::fprintf(stderr,
               "3gctl balance: no balance could be read: the modem on "
               "/dev/modem gave no +CUSD answer with an amount to *100# within "
               "1 s (not every operator answers it; try 3gctl at /dev/modem "
               "'AT+CUSD=1,*100#,15' --wait 5)\n");
  return kFailed;
}

}  // namespace

// radio_verb goes in the handle slot, as get_register_status needs the store.
const Verb kRadioVerb = {
    "radio",
    "radio",
    "radio function, data mode, registration, attach",
    "Asks the modem for its radio function (cfun, AT+CFUN?), CDMA data mode\n"
    "(crm, AT+CRM?), registration (creg, AT+CREG? on /dev/modem2; publishes\n"
    "KEY_VOICE_REG_STATUS) and packet attach state (cgatt, AT+CGATT?), each\n"
    "number with its meaning. A silent modem reads as cfun 1, crm 1, cgatt 0\n"
    "and the stored KEY_REG_STATUS, as the library reports it.\n"
    "\n"
    "Exit status: 0 always (the queries have no failure of their own); 5 the\n"
    "store could not be opened.",
    nullptr,
    radio_verb};

// version_verb goes in the arguments slot and gets no store handle; the library call it makes
// needs none.
const Verb kVersionVerb = {
    "version",
    "version",
    "the modem's firmware version (cached)",
    "Asks the modem for its firmware version (AT+CGMR on /dev/modem) and\n"
    "prints it; when the exchange fails the cached version in\n"
    "/var/config/3g_card_version is printed.\n"
    "\n"
    "Exit status: 0 a version was printed; 1 none could be had.",
    version_verb,
    nullptr};

// Uses the handle slot: the handle serves both the queries that publish the keys and the reading
// back.
const Verb kInfoVerb = {
    "info",
    "info",
    "serial number, hardware version, extended status",
    "Runs the serial number and hardware version queries (ATI, AT^HVER) and\n"
    "the extended status queries (Sierra AT!GSMINFO?, AT!GSTATUS?, ...), all\n"
    "on /dev/modem2, and prints modem_info and extra_status (1 answered, -1\n"
    "a reply held ERROR: the modem lacks some vendor commands) and the keys\n"
    "they published.\n"
    "\n"
    "Exit status: 0 the queries ran (an ERROR to a vendor command is normal\n"
    "on most modems: see extra_status); 5 the store could not be opened.",
    nullptr,
    info_verb};

// Uses the arguments slot, since chk_prepaid_value takes no handle and the result comes back as
// its return value.
const Verb kBalanceVerb = {
    "balance",
    "balance",
    "prepaid balance by USSD *100#",
    "Asks the operator for the prepaid balance (USSD *100# on /dev/modem)\n"
    "and prints balance: 1 credit left, 0 no credit, -1 unknown.\n"
    "\n"
    "Exit status: 0 the balance was read; 1 no balance could be read.",
    balance_verb,
    nullptr};

}  // namespace ctl
