// auto_apn: run by the library's open once the modem is ready (and by
// hand); chooses the APN of the data link and publishes it in the store.
#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "auto_apn.h"
#include "fw_files.h"
#include "provider_table.h"

namespace {

constexpr const char *kName = "auto_apn";

void print_help() {
  std::printf(
      "usage: %s [--help | --show IMSI | --table]\n"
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
      "three-digit network code is matched before a two-digit one.\n"
      "\n"
      "  --show IMSI  prints the table's choice for IMSI; the store is not\n"
      "               touched\n"
      "  --table      prints the table's size and where it came from\n"
      "\n"
      "Messages go to syslog and standard error. Exit status: 0 an APN\n"
      "published, 1 none (no IMSI, a network the table does not know, a\n"
      "user's APN that cannot be dialled, no store), 2 bad arguments or an\n"
      "unusable LIB3G_ROOT.\n",
      kName);
}

int show(const char *imsi) {
  auto_apn::ProviderChoice c;
  if (!auto_apn::find_provider(auto_apn::kProviderTable, imsi, c)) {
    std::printf("network unknown\n");
    return 1;
  }
  // One "NAME VALUE" line each; a field the database leaves empty is its
  // name alone.
  const struct {
    const char *name;
    const char *value;
  } fields[] = {{"network", c.network}, {"operator", c.name},
                {"apn", c.apn},         {"user", c.user},
                {"password", c.password}};
  for (const auto &f : fields)
    std::printf(f.value[0] != '\0' ? "%s %s\n" : "%s\n", f.name, f.value);
  return 0;
}

int table() {
  const auto_apn::ProviderTable &t = auto_apn::kProviderTable;
  std::printf("networks %zu\nbytes %zu\nrow_bytes %zu\nstring_bytes %zu\n"
              "source %s\n",
              t.count, auto_apn::table_bytes(t),
              t.count * sizeof(auto_apn::ProviderEntry), t.strings_size,
              t.source);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 ||
                    std::strcmp(argv[1], "-h") == 0)) {
    print_help();
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "--show") == 0) return show(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--table") == 0) return table();
  if (argc > 1) {
    std::fprintf(stderr, "%s: unknown arguments (see --help)\n", kName);
    return 2;
  }
  const char *root = "";
  if (!fw::take_root(kName, &root)) return 2;
  openlog(kName, LOG_PID | LOG_PERROR, LOG_USER);
  const auto_apn::Outcome outcome = auto_apn::choose_apn(auto_apn::kProviderTable);
  closelog();
  switch (outcome) {
    case auto_apn::Outcome::kUserKept:
    case auto_apn::Outcome::kChosen:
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
