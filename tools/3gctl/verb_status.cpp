// 3gctl status [--refresh] | keys | set KEY VALUE: the modem's status from
// the store with the age of each figure (or asked anew, with the queries of
// the stick's own family), the whole store by key name and type, and one
// key written.
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "families.h"
#include "lib_3g.h"
#include "varstore.h"
#include "verbs.h"

namespace ctl {
namespace {

// ---- status: the figures with their ages ----

// The status figures every modem has, by the store key that holds each:
// what the status monitor (get_3g_status) publishes every few seconds.
struct StoredFigure {
  const char *name;
  uint32_t key;
  const char *unit;  // the meaning of a plain figure (nullptr: a table's)
};
constexpr StoredFigure kStoredFigures[] = {
    {"signal", KEY_SIGNAL_STRENGTH, "percent"},
    {"operator", KEY_NETWORK_NAME, nullptr},
    {"service_type", KEY_SERVICE_TYPE, nullptr},
    {"creg", KEY_VOICE_REG_STATUS, nullptr},
    {"sim_status", KEY_SIM_STATUS, nullptr},
};

// The status keys whose value alone says nothing: what they are.
struct KeyNote {
  uint32_t key;
  const char *meaning;
};
constexpr KeyNote kKeyNotes[] = {
    {KEY_3G_LINK_STATUS,
     "kept by the firmware's connection manager; the data link's own state "
     "is KEY_LINK_STATE"},
    {KEY_STATUS_MONITOR,
     "1: an open handed over a modem the status monitor serves; never "
     "cleared"},
    {KEY_SIGNAL_STRENGTH, "percent"},
    {KEY_LINK_SINCE, "epoch seconds"},
};

const char *key_note(uint32_t key) {
  for (const KeyNote &note : kKeyNotes)
    if (note.key == key) return note.meaning;
  return nullptr;
}

// The store keys shown among the figures above the key listing.
class Shown {
 public:
  void add(uint32_t key) {
    if (count_ < kMax) keys_[count_++] = key;
  }
  bool has(uint32_t key) const {
    for (size_t i = 0; i < count_; ++i)
      if (keys_[i] == key) return true;
    return false;
  }

 private:
  static constexpr size_t kMax = 32;
  uint32_t keys_[kMax] = {};
  size_t count_ = 0;
};

// Prints each figure with its age: "signal 54 (percent) [age 12 s]" as
// text; in JSON the value, NAME_meaning and NAME_age (seconds; null with a
// figure that is not there).
class Figures {
 public:
  Figures(Report &report, const Options &options, int handle, time_t now)
      : report_(report), options_(options), handle_(handle), now_(now) {}

  // Seconds since the store took key, -1 when it holds nothing.
  long long age_of(uint32_t key) const {
    time_t when = 0;
    if (!tooling::key_written_at(key, &when)) return -1;
    return when < now_ ? static_cast<long long>(now_ - when) : 0;
  }

  void number(const char *name, long long value, const char *meaning,
              long long age) {
    if (options_.json) {
      report_.number(name, value, meaning);
      add_age(name, age);
      return;
    }
    Text<32> shown;
    shown.add_format("%lld", value);
    line(name, shown.view(), meaning, age);
  }

  void text(const char *name, std::string_view value, const char *meaning,
            long long age) {
    if (options_.json) {
      report_.text(name, value);
      if (meaning != nullptr)
        report_.text(suffixed(name, "_meaning").c_str(), meaning);
      add_age(name, age);
      return;
    }
    line(name, value.empty() ? "(empty)" : value, meaning, age);
  }

  // A figure that is not there: "NAME - (why)"; null in JSON.
  void missing(const char *name, const char *why) {
    if (options_.json) {
      report_.missing(name);
      report_.text(suffixed(name, "_meaning").c_str(), why);
      report_.missing(suffixed(name, "_age").c_str());
      return;
    }
    line(name, "-", why, -1);
  }

  // A figure from the store key that holds it, or "not published".
  void stored(const char *name, uint32_t key, const char *unit) {
    shown_.add(key);
    const tooling::KeyInfo *info = tooling::find_key(key);
    KeyValue value;
    read_key(handle_, key, value);
    if (info == nullptr || value.size == 0)
      return missing(name, "not published");
    const long long age = age_of(key);
    if (info->type == tooling::KeyType::kString)
      return text(name, without_line_end(std::string_view(value.bytes)), unit,
                  age);
    int figure = 0;
    std::memcpy(&figure, value.bytes,
                static_cast<size_t>(value.size) < sizeof figure
                    ? static_cast<size_t>(value.size)
                    : sizeof figure);
    const char *meaning =
        unit != nullptr
            ? unit
            : tooling::meaning_of(tooling::key_meanings(key), figure);
    number(name, figure, meaning, age);
  }

  // Every status key the store holds that no figure above showed, by key
  // name, each with its age.
  void remaining_keys() {
    for (const tooling::KeyInfo &key : tooling::kKeys) {
      if (!tooling::is_status_key(key.id) || shown_.has(key.id)) continue;
      KeyValue value;
      read_key(handle_, key.id, value);
      if (value.size == 0) continue;
      const long long age = age_of(key.id);
      Text<160> note;
      const char *about = key_note(key.id);
      if (about != nullptr) note.add("(").add(about).add(") ");
      note.add_format("[age %lld s]", age < 0 ? 0 : age);
      add_key(report_, options_, key, value, false, note.view());
      if (options_.json) {
        if (about != nullptr)
          report_.text(suffixed(key.name, "_meaning").c_str(), about);
        add_age(key.name, age);
      }
    }
  }

  void mark_shown(uint32_t key) { shown_.add(key); }

 private:
  static Text<96> suffixed(const char *name, const char *suffix) {
    Text<96> text;
    text.add(name).add(suffix);
    return text;
  }

  void add_age(const char *name, long long age) {
    const Text<96> key = suffixed(name, "_age");
    if (age < 0)
      report_.missing(key.c_str());
    else
      report_.number(key.c_str(), age);
  }

  void line(const char *name, std::string_view value, const char *meaning,
            long long age) {
    Text<LIB3G_REPLY_SIZE + 192> shown;
    shown.add(value);
    if (meaning != nullptr) shown.add(" (").add(meaning).add(")");
    if (age >= 0) shown.add_format(" [age %lld s]", age);
    report_.text(name, shown.view());
  }

  Report &report_;
  const Options &options_;
  int handle_;
  time_t now_;
  Shown shown_;
};

// The moment the figures were read, in UTC: "2027-01-01T04:40:26Z".
Text<32> time_text(time_t now) {
  Text<32> text;
  struct tm utc;
  char buffer[32];
  if (gmtime_r(&now, &utc) != nullptr &&
      std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc) > 0)
    text.add(buffer);
  else
    text.add("-");
  return text;
}

void header(Report &report, const Options &options, bool refresh, time_t now) {
  const char *source =
      refresh ? "asked the modem now; 3gctl status without --refresh reads "
                "the store and sends no AT command"
              : "what the status monitor and the library last published; no "
                "AT command was sent; 3gctl status --refresh asks the modem";
  if (options.json) {
    report.text("source", refresh ? "modem" : "store");
    report.text("source_meaning", source);
  } else {
    report.text("source", Text<192>()
                              .add(refresh ? "modem" : "store")
                              .add(" (")
                              .add(source)
                              .add(")")
                              .view());
  }
  report.text("time", time_text(now).view());
  if (options.json) report.number("time_epoch", static_cast<long long>(now));
}

// Plain status: the store alone; no AT command, no library query.
int show_stored(int handle, const Options &options) {
  const time_t now = std::time(nullptr);
  Report report(options);
  header(report, options, false, now);
  Figures figures(report, options, handle, now);
  for (const StoredFigure &f : kStoredFigures)
    figures.stored(f.name, f.key, f.unit);
  figures.remaining_keys();
  return kOk;
}

// What the stick is, for the queries of its own family.
struct Family {
  int vendor = 0;
  bool ipwireless = false;
  bool cdma = false;
};

Family family_of(int handle) {
  Family family;
  int product = 0;
  get_usbserial_id(&family.vendor, &product);
  int card_vendor = 0, card_product = 0;
  family.ipwireless = get_card_id(&card_vendor, &card_product) == 0 &&
                      card_vendor == kIpWirelessCardVendor;
  const int profile = read_int_key(handle, KEY_MARKET_PROFILE, 0);
  family.cdma = is_cdma_modem(family.vendor, product, profile);
  return family;
}

// The standard read commands give 1 (+CFUN, +CRM) or 0 (+CGATT) also when
// the modem's answer cannot be read: the meaning says so.
const char *read_meaning(const char *meaning, int value, int fallback) {
  static Text<160> text;
  if (value != fallback || meaning == nullptr) return meaning;
  text = Text<160>();
  return text.add(meaning).add(", or no usable answer").c_str();
}

// The figures a vendor query published, from the store, by the names
// 3gctl shows them under.
struct VendorFigure {
  const char *name;
  uint32_t key;
};

template <size_t N>
void vendor_figures(Figures &figures, const VendorFigure (&rows)[N]) {
  for (const VendorFigure &row : rows)
    figures.stored(row.name, row.key, nullptr);
}

// get_modem_info on a Huawei stick: "FSN:" of ATI, "AT^HVER".
constexpr VendorFigure kHuaweiFigures[] = {
    {"serial", KEY_MODEM_FSN},
    {"hw_version", KEY_HW_VERSION},
};
// get_extra_3g_status on a Sierra Wireless card.
constexpr VendorFigure kSierraFigures[] = {
    {"plmn_mcc", KEY_PLMN_MCC},
    {"plmn_mnc", KEY_PLMN_MNC},
    {"cell_id", KEY_CELL_ID},
    {"psc", KEY_PSC},
    {"hsdpa_category", KEY_HSDPA_CATEGORY},
    {"hsupa_category", KEY_HSUPA_CATEGORY},
    {"rscp", KEY_RSCP},
    {"temperature", KEY_GS_TEMPERATURE},
    {"system_mode", KEY_GS_SYSTEM_MODE},
    {"wcdma_band", KEY_GS_WCDMA_BAND},
    {"wcdma_channel", KEY_GS_WCDMA_CHANNEL},
    {"gmm_state", KEY_GS_GMM_STATE},
    {"mm_state", KEY_GS_MM_STATE},
    {"rx_level", KEY_GS_RX_LEVEL},
};

// The signal query's wait, the status monitor's: a USB modem answers
// "AT+CSQ" within milliseconds, and the shared port is held for the wait.
constexpr int kSignalWaitMicroseconds = 500000;

// status --refresh: each figure asked once, with the queries of the stick's
// own family; what a query published is read back from the store.
int refresh(int h, const Options &options) {
  const Family family = family_of(h);
  Report report(options);
  const time_t start = std::time(nullptr);
  header(report, options, true, start);

  const int signal = get_3g_signal_strength(h, 0, kSignalWaitMicroseconds);
  // The queries ran after start: ages count from when they ended.
  Figures figures(report, options, h, std::time(nullptr));
  figures.mark_shown(KEY_SIGNAL_STRENGTH);
  if (signal < 0)
    figures.missing("signal", "no reading: the modem refused the query");
  else
    figures.number("signal", signal, "percent",
                   figures.age_of(KEY_SIGNAL_STRENGTH));
  if (family.ipwireless) {
    int third = 0, fourth = 0;
    if (get_ipwireless_signal_quality(&third, &fourth) == 0)
      figures.text("signal_quality",
                   Text<32>().add_format("%d,%d", third, fourth).view(),
                   "the IPWireless card's quality figures", 0);
    else
      figures.missing("signal_quality", "no usable answer");
  }

  // The IMSI first: the operator query's TelstraClear check then reads it
  // from the library's cache instead of asking again.
  char imsi[LIB3G_IMSI_SIZE] = {};
  const int imsi_rc = get_imsi(imsi);
  const std::string_view imsi_text = without_line_end(imsi);
  if (imsi_rc == 0 && !imsi_text.empty())
    figures.text("imsi", imsi_text, nullptr, 0);
  else
    figures.missing("imsi", imsi_rc == 0 ? "the modem gave no digits"
                                         : "the modem refused or is silent");

  char name[LIB3G_NAME_SIZE] = {};
  int service_type = -1;
  get_3g_network_name(h, name, &service_type);
  // The name as published: a TelstraClear SIM is shown as such.
  figures.mark_shown(KEY_NETWORK_NAME);
  figures.mark_shown(KEY_SERVICE_TYPE);
  if (name[0] == '\0') {
    figures.missing("operator", "the modem named no operator");
  } else {
    const Text<LIB3G_NAME_SIZE> published = read_text_key(h, KEY_NETWORK_NAME);
    figures.text("operator", published.empty() ? name : published.view(),
                 nullptr, figures.age_of(KEY_NETWORK_NAME));
  }
  figures.number("service_type", service_type,
                 meaning(tooling::kServiceTypes, service_type), 0);
  // Indonesian networks are named by the IMSI: only for such a SIM, and
  // only from the cached IMSI (no second identity query).
  char by_imsi[LIB3G_NAME_SIZE] = {};
  if (imsi_rc == 0 && access(rooted("/var/config/imsi").c_str(), F_OK) == 0 &&
      get_ind_network_name(by_imsi) == 0)
    figures.text("operator_by_imsi", by_imsi, "an Indonesian network", 0);

  const int cfun = get_cfun_status();
  figures.number("cfun", cfun,
                 read_meaning(meaning(tooling::kRadioFunctions, cfun), cfun, 1),
                 0);
  if (family.cdma) {
    const int crm = get_crm_status();
    figures.number("crm", crm,
                   read_meaning(meaning(tooling::kDataModes, crm), crm, 1), 0);
  }
  // Registration and attach state are 3GPP's: a CDMA modem refuses them.
  if (!family.cdma) {
    char reg[2] = "";
    const int creg = get_register_status(h, reg);
    figures.mark_shown(KEY_VOICE_REG_STATUS);
    figures.number("creg", creg, meaning(tooling::kRegStatuses, creg), 0);
    const int cgatt = get_cgatt_value();
    figures.number(
        "cgatt", cgatt,
        read_meaning(meaning(tooling::kAttachStates, cgatt), cgatt, 0), 0);
  }

  char version[LIB3G_NAME_SIZE] = {};
  const int version_rc = get_3g_card_version(version);
  if (version_rc == 0 && version[0] != '\0')
    figures.text("version", without_line_end(version), nullptr, 0);
  else
    figures.missing("version", version_rc == 0
                                   ? "the answer held no version line"
                                   : "refused, or no answer and none cached");
  if (family.vendor == kHuaweiVendor) {
    get_modem_info(h);
    vendor_figures(figures, kHuaweiFigures);
  }
  if (family.vendor == kSierraVendor) {
    get_extra_3g_status(h);
    vendor_figures(figures, kSierraFigures);
  }

  // What else the store holds, with its age.
  figures.remaining_keys();

  const bool answered = signal >= 0 || name[0] != '\0' ||
                        (imsi_rc == 0 && imsi[0] != '\0') || version_rc == 0;
  if (answered) return kOk;
  std::fprintf(stderr,
               "3gctl status: the modem answered none of the queries (signal, "
               "operator, IMSI, version): is it plugged in and on? (try 3gctl "
               "at /dev/modem2 AT)\n");
  return kSilent;
}

int status_verb(Args args, const Options &options) {
  constexpr const char *kUsageText = "status [--refresh]";
  bool ask = false;
  for (int i = 0; i < args.count; ++i) {
    if (std::strcmp(args[i], "--refresh") != 0) return usage(kUsageText);
    ask = true;
  }
  Store store;
  if (!store.ok()) return store_unavailable("status");
  return ask ? refresh(store.handle(), options)
             : show_stored(store.handle(), options);
}

// Walks the catalogue, not the store, so a key the catalogue does not know is not listed. A wrong
// argument ends the verb before the store is opened.
int keys_verb(Args args, const Options &options) {
  bool all = false;
  for (int i = 0; i < args.count; ++i) {
    if (std::strcmp(args[i], "--all") != 0) return usage("keys [--all]");
    all = true;
  }
  Store store;
  if (!store.ok()) return store_unavailable("keys");
  Report report(options);
  for (const tooling::KeyInfo &key : tooling::kKeys) {
    // add_key_value prints a key that holds a value and returns false for one that does not, so
    // only unset keys under --all go on to the lines below.
    if (add_key_value(report, options, store.handle(), key, true) || !all)
      continue;
    // JSON shows an unset key as null; the text form goes through text() instead, because
    // missing() would lose the type in "NAME int -".
    if (options.json) {
      report.missing(key.name);
      continue;
    }
    report.text(key.name,
                key.type == tooling::KeyType::kString ? "str -" : "int -");
  }
  return kOk;
}

// A key by its lib_3g.h name (any case) or its hex id, in the catalogue.
const tooling::KeyInfo *parse_key(const char *text) {
  // Names are tried before hex ids, so a text that is both counts as the name.
  for (const tooling::KeyInfo &k : tooling::kKeys)
    if (strcasecmp(text, k.name) == 0) return &k;
  char *end = nullptr;
  errno = 0;
  const unsigned long id = std::strtoul(text, &end, 16);
  // strtoul would take "-1" and wrap it to a huge number, hence the look at the first character.
  // "1f" and "0x1f" both give 31; "1fz" stops at the z and is refused. The upper bound matters
  // where unsigned long has 64 bits.
  if (errno != 0 || end == text || *end != '\0' || id > 0xffffffffUL ||
      text[0] == '-')
    return nullptr;
  return tooling::find_key(static_cast<uint32_t>(id));
}

int set_verb(Args args, const Options &) {
  constexpr const char *kUsageText = "set KEY VALUE";
  if (args.count != 2) return usage(kUsageText);
  const tooling::KeyInfo *key = parse_key(args[0]);
  if (key == nullptr) {
    // A well-formed hex id that the catalogue lacks has no type to go by.
    char *end = nullptr;
    std::strtoul(args[0], &end, 16);
    if (end != args[0] && *end == '\0' && args[0][0] != '-')
      return bad_argument("set",
                          "%s is not in the key catalogue, so its type is "
                          "unknown: write it with varstore set %s --int N "
                          "(or --str TEXT)",
                          args[0], args[0]);
    return bad_argument("set",
                        "unknown key '%s': give a key name of lib_3g.h (see "
                        "3gctl keys --all) or its hex id",
                        args[0]);
  }
  const char *text = args[1];
  int number = 0;
  if (key->type == tooling::KeyType::kInt) {
    char *end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 0);
    if (errno != 0 || end == text || *end != '\0' || v < INT_MIN ||
        v > INT_MAX) {
      return bad_argument("set", "%s holds an int: '%s' is not a number",
                          key->name, text);
    }
    number = static_cast<int>(v);
  }
  Store store;
  if (!store.ok()) return store_unavailable("set");
  errno = 0;
  const int rc =
      key->type == tooling::KeyType::kInt
          ? write_varstore(store.handle(), key->id, &number, sizeof number, 0)
          : write_varstore(store.handle(), key->id, text,
                           static_cast<int>(std::strlen(text)) + 1, 0);
  if (rc == 0) return kOk;
  const int error = errno;
  std::fprintf(stderr, "3gctl set: cannot write %s in the store %s: %s\n",
               key->name, tooling::store_directory(),
               error != 0 ? std::strerror(error) : "the store refused it");
  return kFailed;
}

}  // namespace

const Verb kStatusVerb = {
    "status",
    "status [--refresh]",
    "the modem's status: from the store, or asked anew",
    "Without --refresh: what the store holds now, each figure with its age\n"
    "in seconds (what the status monitor and the library last published):\n"
    "signal, operator, service type, registration (creg), SIM status, then\n"
    "every other status key the store holds, by name. It sends no AT\n"
    "command and takes a few milliseconds. A figure the store does not hold\n"
    "shows as \"- (not published)\".\n"
    "\n"
    "With --refresh: asks the modem, each figure once and only with the\n"
    "queries of the stick's family: signal, IMSI, operator and service\n"
    "type, radio (cfun), registration (creg) and attach state (cgatt) but\n"
    "on a CDMA modem, firmware version; the CDMA data mode (crm) on a CDMA\n"
    "modem only, the IPWireless quality figures on that card only, the\n"
    "serial number and hardware version on a Huawei stick, the extended\n"
    "radio figures on a Sierra Wireless card. About 6 s on an E1550. The\n"
    "prepaid balance is not asked (3gctl balance sends its USSD request).\n"
    "\n"
    "Each line is \"NAME VALUE (MEANING) [age N s]\"; the first says where\n"
    "the figures come from (source store or modem), the second the time.\n"
    "--json gives the same fields, each with NAME_meaning and NAME_age.\n"
    "\n"
    "Exit status: 0 listed (from the store), or the modem answered at least\n"
    "one query; 2 bad arguments; 4 the modem answered none; 5 the store\n"
    "could not be opened.",
    status_verb,
    nullptr};

const Verb kKeysVerb = {
    "keys",
    "keys [--all]",
    "print the store by key name and type",
    "Prints every key of lib_3g.h the store holds as \"NAME int N\" or\n"
    "\"NAME str TEXT\", a number with its meaning, a USB ID with its hex\n"
    "form; --all lists the unset keys too (\"NAME int -\"). PINs show as\n"
    "\"****\".\n"
    "\n"
    "Exit status: 0 listed; 2 bad arguments; 5 the store could not be\n"
    "opened.",
    keys_verb,
    nullptr};

const Verb kSetVerb = {
    "set",
    "set KEY VALUE",
    "write one key of the store",
    "Writes VALUE under KEY, a key name of lib_3g.h (KEY_PIN_CODE,\n"
    "KEY_MARKET_PROFILE; any case) or its hex id, typed by the key catalogue:\n"
    "an int key takes a decimal or 0x number, a string key the text. Prints\n"
    "nothing. (varstore sets keys outside the catalogue.)\n"
    "\n"
    "Exit status: 0 written; 1 the store could not be written (the message\n"
    "says why); 2 an unknown key or a value that is not a number; 5 the\n"
    "store could not be opened.",
    set_verb,
    nullptr};

}  // namespace ctl
