#include "auto_apn.h"

#include <syslog.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "lib_3g.h"
#include "varstore.h"

namespace auto_apn {
namespace {

// The longest IMSI (15 digits), with room for a cache line's newline.
constexpr size_t kImsiDigits = 15;

struct Published {
  const char *apn;
  const char *user;
  const char *password;
  int source;  // LIB3G_APN_FROM_...
  const char *name;
  const char *network;
};

bool write_text(int handle, uint32_t key, const char *value) {
  const size_t n = strnlen(value, LIB3G_APN_SIZE - 1);
  char bounded[LIB3G_APN_SIZE];
  std::memcpy(bounded, value, n);
  bounded[n] = '\0';
  return write_varstore(handle, key, bounded, static_cast<int>(n + 1), 0) == 0;
}

// True when the store took every key: a link dialled with half of them
// (a new APN, an old password) must not be taken for the chosen one.
bool publish(int handle, const Published &p) {
  bool whole = write_text(handle, KEY_3G_APN, p.apn);
  whole = write_text(handle, KEY_3G_APN_USER, p.user) && whole;
  whole = write_text(handle, KEY_3G_APN_PASSWORD, p.password) && whole;
  whole = write_varstore(handle, KEY_3G_APN_SOURCE, &p.source, sizeof p.source,
                         0) == 0 &&
          whole;
  whole = write_text(handle, KEY_3G_APN_OPERATOR, p.name) && whole;
  whole = write_text(handle, KEY_3G_APN_NETWORK, p.network) && whole;
  if (!whole)
    syslog(LOG_ERR,
           "the store did not take the APN's keys (%s): the link "
           "must not be dialled with them",
           std::strerror(errno));
  return whole;
}

constexpr Published kNothing = {"", "", "", LIB3G_APN_FROM_NONE, "", ""};

// "internet", "pp.vodafone.co.uk": the characters of an APN's labels.
bool is_plain_apn(std::string_view apn) {
  if (apn.empty()) return false;
  for (char c : apn) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Printable ASCII without '"' and '\\', which would end or escape the
// quoted value they are written as.
bool is_plain_secret(std::string_view text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

// A string setting of at most LIB3G_APN_SIZE bytes; "" when unset.
void read_text(int handle, uint32_t key, char (&out)[LIB3G_APN_SIZE]) {
  out[0] = '\0';
  read_varstore(handle, key, out, sizeof out, 1);
  out[sizeof out - 1] = '\0';
}

// The leading digits of an IMSI as stored or cached ("234159876543210\n").
std::string_view imsi_digits(const char *text, size_t capacity) {
  const std::string_view v(text, strnlen(text, capacity));
  size_t n = 0;
  while (n < v.size() && n < kImsiDigits && v[n] >= '0' && v[n] <= '9') ++n;
  return v.substr(0, n);
}

// The SIM's IMSI digits into imsi[LIB3G_IMSI_SIZE]: the store's KEY_IMSI,
// else get_imsi (the cache file, else the modem). Five digits at least
// (MCC and a two-digit MNC), else empty.
std::string_view read_imsi(int handle, char (&imsi)[LIB3G_IMSI_SIZE]) {
  imsi[0] = '\0';
  read_varstore(handle, KEY_IMSI, imsi, sizeof imsi, 1);
  imsi[sizeof imsi - 1] = '\0';
  std::string_view digits = imsi_digits(imsi, sizeof imsi);
  if (digits.size() >= 5) return digits;
  std::memset(imsi, 0, sizeof imsi);
  get_imsi(imsi);
  imsi[sizeof imsi - 1] = '\0';
  digits = imsi_digits(imsi, sizeof imsi);
  return digits.size() >= 5 ? digits : std::string_view();
}

// The user's APN, when set, published with the user's name and password.
// The link's programs put them into an AT command and the PPP secrets: an
// APN that is no plain name, or a user name or password with a quote, a
// backslash or a control character, is refused (and nothing published in
// its place: the user's choice is never overridden by the table's).
enum class UserApn { kNone, kKept, kRefused, kNotPublished };

UserApn keep_users_apn(int handle) {
  char apn[LIB3G_APN_SIZE];
  read_text(handle, KEY_APN, apn);
  if (apn[0] == '\0') return UserApn::kNone;
  char user[LIB3G_APN_SIZE];
  char password[LIB3G_APN_SIZE];
  read_text(handle, KEY_APN_USER, user);
  read_text(handle, KEY_APN_PASSWORD, password);
  if (!is_plain_apn(apn) || !is_plain_secret(user) ||
      !is_plain_secret(password)) {
    publish(handle, kNothing);
    syslog(LOG_ERR,
           "APN set by the user refused: the APN must be letters, "
           "digits, '.', '-' and '_', and its user name and password "
           "without quotes, backslashes or control characters");
    return UserApn::kRefused;
  }
  if (!publish(handle, {apn, user, password, LIB3G_APN_FROM_USER, "", ""}))
    return UserApn::kNotPublished;
  syslog(LOG_INFO, "APN \"%s\" set by the user kept", apn);
  return UserApn::kKept;
}

Outcome choose(int handle, const ProviderTable &table) {
  switch (keep_users_apn(handle)) {
    case UserApn::kKept:
      return Outcome::kUserKept;
    case UserApn::kRefused:
      return Outcome::kUserRefused;
    case UserApn::kNotPublished:
      return Outcome::kNotPublished;
    case UserApn::kNone:
      break;
  }
  // A CDMA card has no APN to choose, and often no IMSI query at all
  // ("AT+CIMI" answers ERROR): nothing is asked.
  int vendor = 0;
  int product = 0;
  read_varstore(handle, KEY_MODEM_VID, &vendor, sizeof vendor, 1);
  read_varstore(handle, KEY_MODEM_PID, &product, sizeof product, 1);
  if (vendor == 0 && get_usbserial_id(&vendor, &product) != 0) vendor = 0;
  if (is_evdo_card(vendor, product) == 1) {
    if (!publish(handle, {"", "", "", LIB3G_APN_FROM_CDMA, "", ""}))
      return Outcome::kNotPublished;
    syslog(LOG_INFO,
           "CDMA (EV-DO) modem %04x:%04x dials without an APN: "
           "none chosen",
           static_cast<unsigned>(vendor), static_cast<unsigned>(product));
    return Outcome::kCdma;
  }
  char imsi[LIB3G_IMSI_SIZE];
  const std::string_view digits = read_imsi(handle, imsi);
  if (digits.empty()) {
    publish(handle, kNothing);
    syslog(LOG_WARNING,
           "no IMSI from the store, the cache or the modem: "
           "no APN chosen");
    return Outcome::kNoImsi;
  }
  ProviderChoice c;
  if (!find_provider(table, digits, c)) {
    publish(handle, kNothing);
    // MCC and the longest MNC it could be; the rest of the IMSI is the
    // subscriber's own.
    syslog(LOG_WARNING,
           "no APN known for the network of IMSI %.6s...: set one (KEY_APN)",
           digits.data());
    return Outcome::kNotKnown;
  }
  if (!publish(handle, {c.apn, c.user, c.password, LIB3G_APN_FROM_DATABASE,
                        c.name, c.network}))
    return Outcome::kNotPublished;
  syslog(LOG_INFO, "APN \"%s\" of %s (network %s) from the provider table",
         c.apn, c.name, c.network);
  return Outcome::kChosen;
}

}  // namespace

Outcome choose_apn(const ProviderTable &table) {
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    syslog(LOG_ERR, "store not open: no APN chosen");
    return Outcome::kNoStore;
  }
  const Outcome outcome = choose(handle, table);
  close_varstore(handle);
  return outcome;
}

}  // namespace auto_apn
