// The modem's model name for the status pages, published in
// KEY_CARD_MODEL_NAME. Modems report their model in many ways, some not at
// all, and several markets want the names printed on the boxes they sell,
// so the name is decided in a fixed order: the market's own table by USB ID,
// the general table, the card ID of non-USB cards, the modem's "ATEI"
// identification with per-device renames, and last "AT+CGMM" / "AT+GMM".
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/exchange.h"
#include "core/files.h"
#include "core/market_profiles.h"
#include "core/platform.h"
#include "core/reply.h"
#include "core/short_list.h"
#include "core/states.h"
#include "core/store.h"
#include "core/text.h"
#include "core/textfile.h"
#include "device/families.h"
#include "device/model_name.h"
#include "device/parse.h"
#include "lib_3g.h"

namespace lib3g {
namespace {

constexpr const char *kIdentPort = "/dev/modem2";
constexpr const char *kAtei = "ATEI\r";
constexpr const char *kCgmm = "AT+CGMM\r";
constexpr const char *kGmm = "AT+GMM\r";

// How a table row applies.
enum class Rule {
  kName,                  // the row's name
  kNameUnlessSuNames,     // the name, except under kProfileSuNames
  kNameIfUsbModemListed,  // the name when the device list shows "USB Modem"
  kIdentify,              // no name: ask the modem itself ("ATEI")
};

struct NameRow {
  UsbId id;
  std::string_view name;
  Rule rule = Rule::kName;
};

// Market profile 2 (kProfileSuNames): the names on the boxes of that market.
constexpr NameRow kSuNames[] = {
    {modem::kQuantaEa03, "SU-8500U"},
    {modem::kQuantaEa04, "SU-8500U"},
    {modem::kSunplus0615, "SU-3200U"},
    {modem::kQualcommCm405, "SU-6500U/SU-6600U"},
    {modem::kQualcomm4321, "SU-6800U"},
    {modem::kGrowell511b, "SU-6200N"},
    {modem::kGrowellSu6380u, "SU-6380U"},
    {modem::kHuaweiE1550, "S-6200U"},
    {modem::kBandluxe1003, "C-100"},
    {modem::kBandluxeC321, "C-321"},
    {modem::kBandluxeC331, "C-331"},
    {modem::kLongcheer6061, "SU-8200U/SU-8300U"},
    {modem::kLongcheer9000, "SU-9000U"},
    {modem::kLongcheerW14, "SU-8600U"},
    {modem::kLongcheer9605, "SU-8650U"},
    {modem::kLongcheer9607, "SU-9500U"},
    {modem::kAlink9000, "SU-8100U"},
    {modem::kAlinkCe28, "SU-7000U"},
};

// Market profile 23 (kProfileSkylinkCdma) names only the modems it sells;
// any other modem gets no name at all, but for the modem::kHuaweiE220, which
// is told apart by what it reports (see the renames).
constexpr NameRow kSkylinkCdmaNames[] = {
    {modem::kSamsungSwcU200, "Samsung SWC-U200"},
    {modem::kHuaweiE1550, "Huawei E1550"},
    {modem::kHuaweiE150, "Huawei E150"},
    {modem::kAnydataAdu300, "AnyDATA 300 series"},
    {modem::kAnydataAdu635wa, "AnyDATA 500 series"},
    {modem::kCmotechCnu680, "C-motech CNU-680"},
    {modem::kZteMf626, "ZTE USB MODEM"},
    {modem::kAlcatelX060s, "Alcatel X060S"},
    {modem::kLongcheerW14, "Flyer U12"},
    {modem::kAirplusMcd800, "SELECT(R) USB Modem"},
    {modem::kAirplusMcd650, "Airplus MCD-650"},
    {modem::kWetelecomWmd200a, "Wetelecom WMD-200A"},
    {modem::kHuaweiE220, "", Rule::kIdentify},
};

// Market profile 10 (kProfileMakerNames): named by maker.
constexpr NameRow kMakerNames[] = {
    {modem::kAnydataAdu300, "Anydata modem"},
    {modem::kAnydataAdu635wa, "Anydata modem"},
    {modem::kZteCdma, "ZTE modem"},
    {modem::kZteAc8710t, "ZTE modem"},
    {modem::kAirplusMcd800, "Skylink modem"},
};

// Market profile 24 (kProfileAircardNames).
constexpr NameRow kAircardNames[] = {
    {modem::kOptionIcon322, "GI0322"},
    {modem::kLgLuu2100ti, "LG LUU-2100TI"},
    {modem::kSierraAc881u, "AirCard 875U"},
    {modem::kSierraC885, "C885"},
};

// Every market, in testing order. Names are shown as they stand, trailing
// blanks included (the status pages print them so).
constexpr NameRow kGeneralNames[] = {
    {modem::kSierraAc875, "Sierra AC875"},
    {modem::kSierraAc880, "Sierra AC880"},
    {modem::kSierraAc881, "Sierra AC881"},
    {modem::kSierraAc880e, "Sierra AC880E"},
    {modem::kSierraAc881e, "Sierra AC881E"},
    {modem::kSierraAc880u, "Sierra AC880U"},
    {modem::kSierraAc881u, "Sierra AC881U"},
    {modem::kKyoceraIburst, "iBurst USB Modem"},
    {modem::kOlivettiOlicard, "Olivetti Olicard"},
    {modem::kLgHdm2100, "LG HDM-2100"},
    {modem::kFlashOfdmUsb, "FLASH OFDM DEVICE"},
    {modem::kQuantaEa05, "3G Modem"},
    {modem::kQuantaEa06, "3G Modem"},
    {modem::kSamsungH128, "H128"},
    {modem::kQualcommNorvik310r, "Norvik 310R"},
    {modem::kQualcommEgo3, "eGO3"},
    {modem::kQualcommCm405, "CM405"},
    {modem::kQualcommUc128, "UC128"},
    {modem::kDlinkKxm420C1, "KXM-420_C1"},
    {modem::kDlinkKxm460C1, "KXM-460_C1"},
    {modem::kDlinkKxm460A2, "KXM-460 A2"},
    {modem::kT600, "T600"},
    {modem::kCu189, "CU189"},
    // "IPWirelsss" (sic): the name this card has always been published
    // under; pages and scripts that hold it keep matching.
    {modem::kIpWirelessUsb, "IPWirelsss USB Modem"},
    {modem::kKyoceraKpc650, "Kyocera KPC650"},
    {modem::kGrowellSu6380u, "SU-6380U"},
    {modem::kGrowellShberE750, "SHber E750"},
    {modem::kD301, "D301"},
    {modem::kPantechUmw190, "UMW190"},
    {modem::kDigicomHsupaC, "Digicom S.p.A. HSUPA C"},
    {modem::kHuaweiE173s, "Huawei E173S "},
    {modem::kHuaweiEt128, "ET128"},
    {modem::kAnydata6202, "Anydata series"},
    {modem::kAnydataAdu300, "ADU-300/ADU-310"},
    {modem::kAnydataAdu635wa, "ADU-635WA"},
    {modem::kCmotechCgu628a, "CGU-628A"},
    {modem::kCmotechCcu700, "CCU-700"},
    {modem::kCmotechCnu550, "CNU-550"},
    {modem::kCmotechCnu680e, "CNU-680E"},
    {modem::kCmotechCmu301, "CMU-301"},
    {modem::kCmotechCbu450d, "CBU-450D"},
    {modem::kAxesstel1000, "3G/EVDO Modem"},
    {modem::kSpreadtrum3d01, "lenovo TD-HSDPA"},
    {modem::kGsmartMd800, "GSMART MD800"},
    {modem::kWavecomPcie100, "WAVECOM PCIE-100"},
    {modem::kLm700r, "LM-700r"},
    {modem::kZte0003, "ZTE Modem"},
    {modem::kZteRocket2, "T-Mobile Rocket 2.0"},
    {modem::kZteAc2726, "ZTE AC2726/ZTE AC2766"},
    {modem::kZteCdma, "ZTE modem"},
    {modem::kBandluxe1002, "BandLuxe", Rule::kNameUnlessSuNames},
    {modem::kBandluxe1003, "BandLuxe", Rule::kNameUnlessSuNames},
    {modem::kAc901, "AC901"},
    {modem::kDtm5731, "DTM5731"},
    {modem::kSec7089, "SEC-7089"},
    {modem::kTw3gExpress1001, "TW-3G Express"},
    {modem::kTw3gExpress1002, "TW-3G Express"},
    {modem::kLongcheer9000, "HSPA Modem", Rule::kNameIfUsbModemListed},
    {modem::kTechFaithE751Plus, "E751+"},
    {modem::kEdgeModem733, "EDGE Modem 733"},
    {modem::kS3gm660, "S3GM-660"},
    {modem::kAlinkKxm520, "KXM-520"},
    {modem::kAlinkEm600, "EVDO EM600"},
    {modem::kAlinkHtDm300, "HT-DM300"},
    {modem::kAirplusMcd800, "Withtelcom WMU-100A/Airplus MCD-800 "},
    {modem::kAirplusMcd650, "MCD-650"},
    {modem::kHaierWm200, "WM-200"},
    {modem::kKxm580, "KXM-580"},
    {modem::kKxm530, "KXM-530"},
    {modem::kCelotCt650, "CT-650"},
    {modem::kLw272, "LW272/273"},
};

// What a market does with a modem its own table does not name.
enum class Miss {
  kGeneralTable,  // go on with the general table
  kPublishAsIs,   // publish the (normally empty) name buffer and stop
};

struct MarketTable {
  int market;
  std::span<const NameRow> rows;
  Miss miss;
};

constexpr MarketTable kMarketTables[] = {
    {.market = kProfileSuNames, .rows = kSuNames, .miss = Miss::kGeneralTable},
    {.market = kProfileSkylinkCdma,
     .rows = kSkylinkCdmaNames,
     .miss = Miss::kPublishAsIs},
    {.market = kProfileMakerNames,
     .rows = kMakerNames,
     .miss = Miss::kGeneralTable},
    {.market = kProfileAircardNames,
     .rows = kAircardNames,
     .miss = Miss::kGeneralTable},
};

// Data cards that are not USB modems, by the card ID in
// "/var/config/card_id".
struct CardNameRow {
  UsbId card;
  std::string_view name;
};

constexpr CardNameRow kCardNames[] = {
    {card::kIpWireless0100, "IPWireless 3G Data Modem"},
    {card::kIpWireless0200, "IPWireless 3G Data Modem"},
    {card::kIburst, "iBurst Modem"},
};

// Renames of the name a modem reports in its "ATEI" identification, tested
// on the reported name's beginning; the first row whose market and USB ID
// match applies.
constexpr int kAnyMarket = -1;

struct RenamePrefix {
  std::string_view begins;
  std::string_view name;
};

struct RenameRow {
  int market;
  UsbId id;
  ShortList<RenamePrefix, 2> prefixes;
  const char *otherwise;  // nullptr: the reported name unchanged
};

constexpr RenameRow kRenames[] = {
    {.market = kProfileNorvikNames,
     .id = modem::kZte0039,
     .prefixes = {{"MF102D", "KXM-420"}, {"MF112", "KXM-460"}},
     .otherwise = "Norvik modem"},
    {.market = kProfileSkylinkCdma,
     .id = modem::kHuaweiE220,
     .prefixes = {{"E1550", "Huawei E1550"}, {"E220", "Huawei E220"}},
     .otherwise = "Huawei modem"},
    {.market = kAnyMarket,
     .id = modem::kSierraUsb306,
     .prefixes = {{"USB 306", "USB 306"}, {"USB 307", "USB 307"}},
     .otherwise = "SIERRA WIRELESS"},
    {.market = kAnyMarket,
     .id = modem::kCmotechCnu680,
     .prefixes = {{"CNU680", "CNU-680"}, {"CDU680", "CDU-680"}},
     .otherwise = nullptr},
    // C-motech CGU-629 reports "4, CGU-629..." or "6, CGU-629..." by band.
    {.market = kAnyMarket,
     .id = modem::kCmotechCgu629,
     .prefixes = {{"4, CGU-629", "CGU-629"}, {"6, CGU-629", "CGU-629C"}},
     .otherwise = nullptr},
    {.market = kAnyMarket,
     .id = modem::kBandluxe1002,
     .prefixes = {{"C-120", "C-120"}, {"209", "C-100"}},
     .otherwise = "BandLuxe"},
    {.market = kAnyMarket,
     .id = modem::kLongcheerW14,
     .prefixes = {{"W14", "W14"}},
     .otherwise = "HSPA USB MODEM"},
    {.market = kAnyMarket,
     .id = modem::kDevice20201008,
     .prefixes = {{"SU-9300", "SU-9300U"}, {"HSPA WIRELESS MODEM", "SU-8000U"}},
     .otherwise = nullptr},
    {.market = kAnyMarket,
     .id = modem::kPantechUml290,
     .prefixes = {{"UML290VW", "UML290VW"}},
     .otherwise = "4G MODEM"},
};

// Vendors whose modems answer "AT+GMM" only (Sony Ericsson phones).
constexpr int kGmmOnlyVendors[] = {vendor::kSonyEricsson};

enum class Found { kNamed, kMiss, kIdentify, kPublishAsIs };

struct TableAnswer {
  Found found;
  std::string_view name;
};

TableAnswer scan_names(std::span<const NameRow> rows, UsbId id, int market) {
  for (const NameRow &row : rows) {
    if (row.id != id) continue;
    switch (row.rule) {
      case Rule::kName:
        return {Found::kNamed, row.name};
      case Rule::kNameUnlessSuNames:
        if (market == kProfileSuNames) return {Found::kMiss, {}};
        return {Found::kNamed, row.name};
      case Rule::kNameIfUsbModemListed:
        if (usb_list_carries(id, "USB Modem") == 0) return {Found::kMiss, {}};
        return {Found::kNamed, row.name};
      case Rule::kIdentify:
        return {Found::kIdentify, {}};
    }
  }
  return {Found::kMiss, {}};
}

// The market's table, then (unless the market names its own modems only)
// the general table.
TableAnswer name_from_tables(UsbId id, int market) {
  for (const MarketTable &table : kMarketTables) {
    if (table.market != market) continue;
    const TableAnswer answer = scan_names(table.rows, id, market);
    if (answer.found != Found::kMiss) return answer;
    if (table.miss == Miss::kPublishAsIs) return {Found::kPublishAsIs, {}};
    break;
  }
  return scan_names(kGeneralNames, id, market);
}

std::optional<std::string_view> name_from_card_id(UsbId card) {
  for (const CardNameRow &row : kCardNames)
    if (row.card == card) return row.name;
  return std::nullopt;
}

std::string_view rename_reported(std::string_view reported, UsbId id,
                                 int market) {
  for (const RenameRow &row : kRenames) {
    if (row.id != id) continue;
    if (row.market != kAnyMarket && row.market != market) continue;
    for (const RenamePrefix &prefix : row.prefixes)
      if (starts_with(reported, prefix.begins)) return prefix.name;
    return row.otherwise != nullptr ? std::string_view(row.otherwise)
                                    : reported;
  }
  return reported;
}

bool answers_gmm_only(UsbId id) {
  for (int vendor : kGmmOnlyVendors)
    if (vendor == id.vendor) return true;
  return false;
}

// How the naming ended.
enum class Ending {
  kNamed,        // a name was published (or read back): 0
  kNoName,       // no name published, nothing wrong: 0
  kNotFound,     // no name found: -1 and error 3
  kShortAnswer,  // "AT+CGMM" answered with at most two characters: -1
};

class Naming {
 public:
  Naming(const ModemContext &c, char *name, Wait wait)
      : handle_(c.handle), card_(c.card), name_(name), wait_(wait) {}

  Ending run(int market);

 private:
  Ending publish(std::string_view name) {
    copy_out(name_, LIB3G_NAME_SIZE, name);
    store_write_str(handle_, KEY_CARD_MODEL_NAME,
                    view_of(name_, LIB3G_NAME_SIZE));
    return Ending::kNamed;
  }
  // A name from the modem's answer, unless it is an echo or a report: that
  // is left in the caller's buffer, but never published.
  Ending publish_reported(std::string_view name) {
    if (!is_bad_model_name(name)) return publish(name);
    copy_out(name_, LIB3G_NAME_SIZE, name);
    return Ending::kNoName;
  }
  // One exchange on the identification port.
  Answer query(const char *command) {
    return ask(kIdentPort, command, reply_, wait_);
  }
  Ending identify(UsbId id, int market);
  Ending ask_cgmm(UsbId id);
  Ending ask_gmm();
  Ending read_back();

  int handle_;
  UsbId card_;
  char *name_;
  Wait wait_;
  char reply_[LIB3G_REPLY_SIZE];
};

Ending Naming::run(int market) {
  UsbId id{0, 0};
  bool straight_to_identify = false;
  // The ID of the attached modem: the hot-plug file, then the store keys
  // where they hold a value.
  if (TextFile f("/var/usbserial"); f.ok()) {
    scan_usbserial(f, id);
    id.vendor = store_read_int(handle_, KEY_MODEM_VID, id.vendor);
    id.product = store_read_int(handle_, KEY_MODEM_PID, id.product);
    const TableAnswer answer = name_from_tables(id, market);
    switch (answer.found) {
      case Found::kNamed:
        return publish(answer.name);
      case Found::kPublishAsIs:
        return publish(view_of(name_, LIB3G_NAME_SIZE));
      case Found::kIdentify:
        straight_to_identify = true;
        break;
      case Found::kMiss:
        break;
    }
  }
  if (!straight_to_identify) {
    if (const auto card = name_from_card_id(card_)) return publish(*card);
  }
  return identify(id, market);
}

Ending Naming::identify(UsbId id, int market) {
  // Whatever came of the exchange, only a model line in the reply counts.
  const Answer a = query(kAtei);
  std::string_view reported;
  if (parse_atei_model(a.reply, reported))
    return publish(rename_reported(reported, id, market));
  return ask_cgmm(id);
}

Ending Naming::ask_cgmm(UsbId id) {
  const Answer a = query(kCgmm);
  const bool gmm_only = answers_gmm_only(id);
  if (a.failed() && !gmm_only) return read_back();
  if (gmm_only || a.reply.error_anywhere()) return ask_gmm();
  const ModelAnswer answer = parse_cgmm_answer(a.reply);
  switch (answer.form) {
    case ModelForm::kTagged:
    case ModelForm::kUntagged:
      return publish_reported(answer.name);
    case ModelForm::kTaggedNoValue:
    case ModelForm::kUntaggedNoValue:
      return Ending::kNoName;
    case ModelForm::kShort:
      return Ending::kShortAnswer;
  }
  return Ending::kNoName;
}

Ending Naming::ask_gmm() {
  const Answer a = query(kGmm);
  if (a.failed() || a.reply.error_anywhere()) return Ending::kNotFound;
  const ModelAnswer answer = parse_gmm_answer(a.reply);
  switch (answer.form) {
    case ModelForm::kTagged:
    case ModelForm::kUntagged:
      return publish_reported(answer.name);
    case ModelForm::kTaggedNoValue:
      return Ending::kNotFound;
    case ModelForm::kShort:
    case ModelForm::kUntaggedNoValue:
      return Ending::kNoName;
  }
  return Ending::kNoName;
}

// The modem did not answer: the name published earlier, if any.
Ending Naming::read_back() {
  store_read_str(handle_, KEY_CARD_MODEL_NAME, name_, LIB3G_NAME_SIZE);
  if (!view_of(name_, LIB3G_NAME_SIZE).empty()) return Ending::kNamed;
  copy_out(name_, LIB3G_NAME_SIZE, "N/A");
  return Ending::kNotFound;
}

}  // namespace
}  // namespace lib3g

namespace lib3g {

int card_model_name(const ModemContext &c, char *name, Wait wait) {
  if (name == nullptr) return -1;
  const int handle = c.handle;
  // The caller cleared the buffer; it is read as a string from here on.
  name[LIB3G_NAME_SIZE - 1] = '\0';
  const int market = c.profile;
  // The identification queries go to "/dev/modem2"; without that link the
  // primary port serves.
  if (run_command("ls /var/dev/modem2") != 0)
    run_command("ln -s /var/dev/modem /var/dev/modem2");
  Naming naming(c, name, wait);
  switch (naming.run(market)) {
    case Ending::kNamed:
    case Ending::kNoName:
      return 0;
    case Ending::kShortAnswer:
      return -1;
    case Ending::kNotFound:
      store_write_int(handle, KEY_3G_ERROR_CODE, error_code::kNoModelName);
      return -1;
  }
  return -1;
}

}  // namespace lib3g

extern "C" {

int get_card_model_name(int handle, char *name, int wait_seconds,
                        int wait_microseconds) {
  return lib3g::card_model_name(lib3g::modem_context(handle), name,
                                lib3g::Wait{wait_seconds, wait_microseconds});
}

int is_bad_card_model_name(const char *name) {
  if (name == nullptr) return 0;
  return lib3g::is_bad_model_name(lib3g::view_of(name, LIB3G_REPLY_SIZE)) ? 1
                                                                          : 0;
}

}  // extern "C"
