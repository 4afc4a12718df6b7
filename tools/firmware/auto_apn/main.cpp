// auto_apn: run by the library's open once the modem is ready (and by
// hand); chooses the APN of the data link and publishes it in the store.
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "auto_apn.h"
#include "fw_files.h"
#include "lib_3g_tooling.h"
#include "provider_table.h"

namespace {

// openlog may keep this pointer instead of copying the text, so the name has to outlive the
// logging; a string literal does.
constexpr const char *kName = "auto_apn";

void print_help() {
  std::printf(
      "usage: %s [--help | --version | --show IMSI | --table]\n"
      "\n"
      "Chooses the APN the 3G data link is dialled with and publishes it in\n"
      "the store: KEY_3G_APN, KEY_3G_APN_USER, KEY_3G_APN_PASSWORD, with\n"
      "KEY_3G_APN_SOURCE (0 none, 1 the user's, 2 the provider database),\n"
      "KEY_3G_APN_OPERATOR and KEY_3G_APN_NETWORK.\n"
      "\n"
      "An APN the user set (KEY_APN, with KEY_APN_USER and\n"
      "KEY_APN_PASSWORD) is always the one published. Without one, the\n"
      "SIM's IMSI (KEY_IMSI, else the library's IMSI cache, else the modem)\n"
      "names the network, and the provider table built from the mobile\n"
      "broadband provider database its operator's internet APN; a\n"
      "three-digit network code is matched before a two-digit one. A CDMA\n"
      "(EV-DO) card dials without an APN: its IMSI is not asked, and none is\n"
      "published (KEY_3G_APN_SOURCE 3).\n"
      "\n"
      "  --show IMSI  prints the table's choice for IMSI; the store is not\n"
      "               touched\n"
      "  --table      prints the table's size and where it came from\n"
      "\n"
      "Messages go to syslog and standard error. Exit status: 0 an APN\n"
      "published (or none applies: a CDMA card), 1 none (no IMSI, a network\n"
      "the table does not know, a user's APN that cannot be dialled, no\n"
      "store; --show: a network the table does not know), 2 bad arguments\n"
      "(an IMSI that is not 5 to 15 digits) or an unusable LIB3G_ROOT.\n",
      kName);
}

// An IMSI as --show takes it: 5 to 15 digits (MCC, MNC, the rest).
bool is_imsi(const char *text) {
  const size_t n = std::strlen(text);
  if (n < 5 || n > 15) return false;
  for (size_t i = 0; i < n; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int show(const char *imsi) {
  if (!is_imsi(imsi)) {
    lib3g::tooling::usage_fault(kName,
                                "--show: '%s' is not an IMSI (5 to 15 digits, "
                                "such as "
                                "234159876543210)",
                                imsi);
    return 2;
  }
  auto_apn::ProviderChoice c;
  if (!auto_apn::find_provider(auto_apn::kProviderTable, imsi, c)) {
    std::fprintf(stderr,
                 "%s: network %.6s... is not in the provider table: set the "
                 "APN yourself (KEY_APN)\n",
                 kName, imsi);
    return 1;
  }
  // One "NAME VALUE" line each; a field the database leaves empty is its
  // name alone.
  const struct {
    const char *name;
    const char *value;
  } fields[] = {{"network", c.network},
                {"operator", c.name},
                {"apn", c.apn},
                {"user", c.user},
                {"password", c.password}};
  for (const auto &f : fields)
    std::printf(f.value[0] != '\0' ? "%s %s\n" : "%s\n", f.name, f.value);
  return 0;
}

int table() {
  const auto_apn::ProviderTable &t = auto_apn::kProviderTable;
  std::printf(
      "networks %zu\nbytes %zu\nrow_bytes %zu\nstring_bytes %zu\n"
      "source %s\n",
      t.count, auto_apn::table_bytes(t),
      t.count * sizeof(auto_apn::ProviderEntry), t.strings_size, t.source);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    print_help();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    lib3g::tooling::print_version(kName);
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0) return show(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--table") == 0) return table();
  if (argc == 2 && std::strcmp(argv[1], "--show") == 0) {
    lib3g::tooling::usage_fault(kName, "--show takes an IMSI");
    return 2;
  }
  if (argc > 1) {
    const bool known = std::strcmp(argv[1], "--show") == 0 ||
                       std::strcmp(argv[1], "--table") == 0;
    lib3g::tooling::usage_fault(kName,
                                known ? "too many arguments after %s"
                                      : "unknown argument '%s'",
                                argv[1]);
    return 2;
  }
  if (fw::take_root(kName) == nullptr) return fw::kExitUsage;
  openlog(kName, LOG_PID | LOG_PERROR, LOG_USER);
  const auto_apn::Outcome outcome =
      auto_apn::choose_apn(auto_apn::kProviderTable);
  closelog();
  switch (outcome) {
    case auto_apn::Outcome::kUserKept:
    case auto_apn::Outcome::kChosen:
    case auto_apn::Outcome::kCdma:
      return 0;
    case auto_apn::Outcome::kUserRefused:
    case auto_apn::Outcome::kNotKnown:
    case auto_apn::Outcome::kNoImsi:
    case auto_apn::Outcome::kNoStore:
    case auto_apn::Outcome::kNotPublished:
      return 1;
  }
  return 1;
}
