// Firmware version and its cache, serial number and hardware version, and
// the extended radio figures of Sierra-style vendor status answers.
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "lib_3g.h"
#include "unsolicited_reports.h"
#include "varstore.h"

namespace {

using l3gtest::FakeModem;
using l3gtest::with_reports;

constexpr const char *kCache = "/var/config/3g_card_version";

class VersionTest : public l3gtest::LibTest {
 protected:
  using Keys = std::map<uint32_t, std::optional<std::string>>;
  void expect_keys(const Keys &keys, const std::string &what) {
    for (const auto &k : keys)
      EXPECT_EQ(get_str(k.first), k.second)
          << what << " key 0x" << std::hex << k.first;
  }
  // Every exchange went to the secondary port with a 0.5 s wait.
  void expect_secondary_port() {
    for (const l3gtest::Exchange &e : modem().exchanges()) {
      EXPECT_EQ(e.port, "/dev/modem2") << l3gtest::show(e.command);
      EXPECT_EQ(e.wait_seconds, 0);
      EXPECT_EQ(e.wait_microseconds, 500000);
    }
  }
};

TEST_F(VersionTest, VersionLineAfterTheEcho) {
  const std::string v98(97, '7');  // 97 characters and the carriage return
  const std::string v99(98, '9');  // line feed to line feed: 100
  struct Case {
    const char *device;
    std::string reply;
    int expected;
    std::optional<std::string> version;  // none: buffer and cache unchanged
  } cases[] = {
      {"Huawei E1550", "AT+CGMR\r\r\n11.608.12.02.00\r\n\r\nOK\r\n", 0,
       "11.608.12.02.00\r"},
      {"ZTE MF627", "AT+CGMR\r\r\nBD_P673A2V1.0.0B09\r\n\r\nOK\r\n", 0,
       "BD_P673A2V1.0.0B09\r"},
      {"longest version line", "AT+CGMR\r\r\n" + v98 + "\r\n\r\nOK\r\n", 0,
       v98 + "\r"},
      {"version line too long", "AT+CGMR\r\r\n" + v99 + "\r\n\r\nOK\r\n", -1,
       std::nullopt},
      {"cut before the line ends", "AT+CGMR\r\r\n11.608.12", 0, std::nullopt},
      {"Huawei E160 ERROR", "AT+CGMR\r\r\nERROR\r\n", -1, std::nullopt},
      {"no echo, untagged", "\r\n11.608.12.02.00\r\n\r\nOK\r\n", -1,
       std::nullopt},
  };
  const std::string old_cache("old\0", 4);
  for (const Case &c : cases) {
    for (const auto &v : with_reports(c.reply)) {
      const std::string what = std::string(c.device) + " / " + v.label;
      modem().clear_rules();
      modem().on("AT+CGMR\r", v.reply);
      write_file(kCache, old_cache);
      char version[LIB3G_NAME_SIZE];
      std::strcpy(version, "untouched");
      EXPECT_EQ(get_3g_card_version(version), c.expected) << what;
      EXPECT_EQ(std::string(version), c.version.value_or("untouched"))
          << what;
      EXPECT_EQ(read_file(kCache), c.version ? *c.version + '\0' : old_cache)
          << what;
    }
  }
  const l3gtest::Exchange &e = modem().exchanges().back();
  EXPECT_EQ(e.port, "/dev/modem");
  EXPECT_EQ(e.wait_seconds, 0);
  EXPECT_EQ(e.wait_microseconds, 300000);
}

TEST_F(VersionTest, VersionFromTheCacheWhenTheModemGivesNoAnswer) {
  for (const std::string &reply : {FakeModem::kFail, std::string()}) {
    modem().clear_rules();
    modem().on("AT+CGMR\r", reply);
    char version[LIB3G_NAME_SIZE] = "untouched";
    EXPECT_EQ(get_3g_card_version(version), -1);
    EXPECT_STREQ(version, "untouched");
    write_file(kCache, std::string("11.608.12.02.00\r\0", 17));
    EXPECT_EQ(get_3g_card_version(version), 0);
    EXPECT_STREQ(version, "11.608.12.02.00\r");
    std::remove(rooted(kCache).c_str());
  }
  // ERROR is an answer: the cache is not read.
  modem().on("AT+CGMR\r", "AT+CGMR\r\r\nERROR\r\n");
  write_file(kCache, std::string("cached\0", 7));
  char version[LIB3G_NAME_SIZE] = "untouched";
  EXPECT_EQ(get_3g_card_version(version), -1);
  EXPECT_STREQ(version, "untouched");
}

TEST_F(VersionTest, CacheReadAlwaysTerminated) {
  modem().on("AT+CGMR\r", FakeModem::kFail);
  struct Case {
    std::string file;
    std::string expected;
  } cases[] = {
      {std::string(200, 'x'), std::string(LIB3G_NAME_SIZE - 1, 'x')},
      {"abc", "abc"},  // written by hand, no terminator
      {"", ""},
  };
  for (const Case &c : cases) {
    write_file(kCache, c.file);
    char buffer[LIB3G_NAME_SIZE + 2];
    std::memset(buffer, 'G', sizeof buffer);
    EXPECT_EQ(get_3g_card_version(buffer + 1), 0);
    EXPECT_EQ(std::string(buffer + 1), c.expected);
    EXPECT_EQ(buffer[0], 'G');
    EXPECT_EQ(buffer[LIB3G_NAME_SIZE + 1], 'G');
  }
}

const std::string kHuaweiAti =
    "ATI\r\r\nManufacturer: huawei\r\nModel: E1550\r\n"
    "Revision: 11.608.12.02.00\r\nIMEI: 351234567890123\r\n"
    "FSN: T2K7SB1981204567\r\n+GCAP: +CGSM,+DS,+ES\r\n\r\nOK\r\n";
const std::string kHuaweiHver =
    "AT^HVER\r\r\n^HVER: \"CD25TCPV\"\r\n\r\nOK\r\n";

TEST_F(VersionTest, SerialNumberAndHardwareVersion) {
  struct Case {
    const char *device;
    std::string ati;
    std::string hver;
    int expected;
    std::optional<std::string> fsn;
    std::optional<std::string> hw;
  } cases[] = {
      {"Huawei E1550", kHuaweiAti, kHuaweiHver, 1, "T2K7SB1981204567\r",
       "CD25TCPV"},
      {"Sierra without ^HVER", kHuaweiAti, "AT^HVER\r\r\nERROR\r\n", -1,
       "T2K7SB1981204567\r", std::nullopt},
      {"ZTE MF627 without FSN",
       "ATI\r\r\nManufacturer: ZTE INCORPORATED\r\nModel: MF627\r\n"
       "Revision: BD_P673A2V1.0.0B09\r\n\r\nOK\r\n",
       "AT^HVER\r\r\nERROR\r\n", -1, std::nullopt, std::nullopt},
      {"ATI answered ERROR", "ATI\r\r\nERROR\r\n", kHuaweiHver, -1,
       std::nullopt, "CD25TCPV"},
      {"hardware version empty in quotes", kHuaweiAti,
       "AT^HVER\r\r\n^HVER: \"\"\r\n\r\nOK\r\n", 1, "T2K7SB1981204567\r", ""},
      {"hardware version line too short", kHuaweiAti,
       "AT^HVER\r\r\n^HVER: \r\n\r\nOK\r\n", 1, "T2K7SB1981204567\r",
       std::nullopt},
      {"cut right after the labels", "ATI\r\r\nFSN: ", "AT^HVER\r\r\n^HVER: ",
       1, std::nullopt, std::nullopt},
      {"serial number without line end", "ATI\r\r\nFSN: T2K7SB1981204567",
       kHuaweiHver, 1, std::nullopt, "CD25TCPV"},
  };
  for (const Case &c : cases) {
    const auto atis = with_reports(c.ati);
    const auto hvers = with_reports(c.hver);
    for (size_t i = 0; i < atis.size(); ++i) {
      const std::string what = std::string(c.device) + " / " + atis[i].label;
      modem().clear_rules();
      modem().on("ATI\r", atis[i].reply).on("AT^HVER\r", hvers[i].reply);
      set_str(KEY_MODEM_FSN, "old");
      set_str(KEY_HW_VERSION, "old");
      EXPECT_EQ(get_modem_info(handle()), c.expected) << what;
      expect_keys({{KEY_MODEM_FSN, c.fsn ? c.fsn : "old"},
                   {KEY_HW_VERSION, c.hw ? c.hw : "old"}},
                  what);
    }
  }
  expect_secondary_port();
}

TEST_F(VersionTest, ModemInfoWithoutAnswers) {
  // Silent: both asked, nothing published, 1.
  EXPECT_EQ(get_modem_info(handle()), 1);
  EXPECT_EQ(modem().commands(),
            (std::vector<std::string>{"/dev/modem2 ATI\\r",
                                      "/dev/modem2 AT^HVER\\r"}));
  // ATI fails: the hardware version is still asked for.
  modem().on("ATI\r", FakeModem::kFail).on("AT^HVER\r", kHuaweiHver);
  EXPECT_EQ(get_modem_info(handle()), 1);
  expect_keys({{KEY_MODEM_FSN, std::nullopt}, {KEY_HW_VERSION, "CD25TCPV"}},
              "ATI fails");
  // ^HVER fails after an ERROR: the ERROR's result stands.
  modem().on("ATI\r", "ATI\r\r\nERROR\r\n").on("AT^HVER\r", FakeModem::kFail);
  EXPECT_EQ(get_modem_info(handle()), -1);
}

// A Sierra Wireless card (MC8790-style answers).
const std::string kGsminfo =
    "AT!GSMINFO?\r\r\n!GSMINFO: \r\nPLMN:\t\t26202\r\nBand:\t\tGSM 900\r\n"
    "BSIC:\t\t0x3A\r\nARFCN:\t\t62\r\nCell ID:\t0x2C3A\r\nLAC:\t\t0x0D12\r\n"
    "RxLev:\t\t-71 dBm\r\n\r\nOK\r\n";
const std::string kCimi = "AT+CIMI\r\r\n262029876543210\r\n\r\nOK\r\n";
const std::string kUset =
    "AT+USET?\r\r\n+USET: UARFCN: 10588, PSC: 356\r\n\r\nOK\r\n";
const std::string kHsdcat = "AT!HSDCAT?\r\r\n!HSDCAT: 8\r\n\r\nOK\r\n";
const std::string kHsucat = "AT!HSUCAT?\r\r\n!HSUCAT: 5\r\n\r\nOK\r\n";
const std::string kRscp = "AT+RSCP?\r\r\n+RSCP: -87 dBm\r\n\r\nOK\r\n";
const std::string kGstatus =
    "AT!GSTATUS?\r\r\n!GSTATUS: \r\n"
    "Current Time:  4765\t\tTemperature: 40\r\n"
    "Bootup Time:   2\t\tMode:        ONLINE         \r\n"
    "System mode:   WCDMA\t\tPS state:    Attached     \r\n"
    "WCDMA band:    WCDMA 2100\t\r\n"
    "WCDMA channel: 10588\t\r\n"
    "GMM (PS) state:REGISTERED\tNO SERVICE     \r\n"
    "MM (CS) state: IDLE\t\tNORMAL SERVICE \r\n"
    "\r\n"
    "WCDMA L1 State:L1M_DCH          \tLAC:         0D12 (3346)\r\n"
    "RRC State:     DCH            \tCell ID:     049A8B17 (77237015)\r\n"
    "RX level (dBm):-86\t\r\n"
    "HSDPA:         Active           \tHSUPA:       Active    \r\n"
    "\r\nOK\r\n";

const std::vector<std::string> kExtraCommands = {
    "/dev/modem2 AT!GSMINFO?\\r", "/dev/modem2 AT+CIMI\\r",
    "/dev/modem2 AT+USET?\\r",    "/dev/modem2 AT!HSDCAT?\\r",
    "/dev/modem2 AT!HSUCAT?\\r",  "/dev/modem2 AT+RSCP?\\r",
    "/dev/modem2 AT!GSTATUS?\\r"};

TEST_F(VersionTest, ExtendedStatusOfASierraCard) {
  const std::vector<std::pair<const char *, std::string>> replies = {
      {"AT!GSMINFO?\r", kGsminfo}, {"AT+CIMI\r", kCimi},
      {"AT+USET?\r", kUset},       {"AT!HSDCAT?\r", kHsdcat},
      {"AT!HSUCAT?\r", kHsucat},   {"AT+RSCP?\r", kRscp},
      {"AT!GSTATUS?\r", kGstatus}};
  const size_t variants = with_reports("").size();
  for (size_t i = 0; i < variants; ++i) {
    modem().clear_rules();
    std::string label;
    for (const auto &r : replies) {
      const auto v = with_reports(r.second)[i];
      modem().on(r.first, v.reply);
      label = v.label;
    }
    EXPECT_EQ(get_extra_3g_status(handle()), 1) << label;
    expect_keys({{KEY_PLMN_MCC, "262"},
                 {KEY_PLMN_MNC, "02\r"},
                 {KEY_CELL_ID, "0x2C3A\r"},
                 {KEY_IMSI, "262029876543210\r"},
                 {KEY_PSC, "356\r"},
                 {KEY_HSDPA_CATEGORY, "8\r"},
                 {KEY_HSUPA_CATEGORY, "5\r"},
                 {KEY_RSCP, "-87 dBm\r"},
                 {KEY_GS_TEMPERATURE, "40\r"},
                 {KEY_GS_SYSTEM_MODE, "HSPA"},
                 {KEY_GS_WCDMA_BAND, "HSPA850"},
                 {KEY_GS_WCDMA_CHANNEL, "10588"},
                 {KEY_GS_GMM_STATE, "REGISTERED"},
                 {KEY_GS_MM_STATE, "IDLE"},
                 {KEY_GS_RX_LEVEL, "-86\t\r"}},
                label);
  }
  const std::vector<std::string> asked = modem().commands();
  EXPECT_EQ(std::vector<std::string>(asked.end() - 7, asked.end()),
            kExtraCommands);
  expect_secondary_port();
}

TEST_F(VersionTest, ModemWithoutTheVendorCommands) {
  // A Huawei E1550: only the IMSI query is a command it knows.
  modem().on("AT*", "\r\nERROR\r\n").on("AT+CIMI\r", kCimi);
  EXPECT_EQ(get_extra_3g_status(handle()), -1);
  EXPECT_EQ(modem().commands(), kExtraCommands);
  expect_keys({{KEY_IMSI, "262029876543210\r"},
               {KEY_PLMN_MCC, std::nullopt},
               {KEY_CELL_ID, std::nullopt},
               {KEY_RSCP, std::nullopt},
               {KEY_GS_TEMPERATURE, std::nullopt}},
              "vendor commands answered ERROR");
}

TEST_F(VersionTest, ExtendedStatusWhenExchangesFail) {
  // A silent modem: every query asked, nothing published, 1.
  EXPECT_EQ(get_extra_3g_status(handle()), 1);
  EXPECT_EQ(modem().commands(), kExtraCommands);
  expect_keys({{KEY_IMSI, std::nullopt}, {KEY_PSC, std::nullopt}}, "silent");
  // A failed exchange skips the figures of its query only; an ERROR before
  // a failing last query stands.
  modem().on("AT!GSMINFO?\r", FakeModem::kFail)
      .on("AT+CIMI\r", kCimi)
      .on("AT+USET?\r", "AT+USET?\r\r\nERROR\r\n")
      .on("AT!GSTATUS?\r", FakeModem::kFail);
  EXPECT_EQ(get_extra_3g_status(handle()), -1);
  expect_keys({{KEY_PLMN_MCC, std::nullopt},
               {KEY_CELL_ID, std::nullopt},
               {KEY_IMSI, "262029876543210\r"},
               {KEY_GS_TEMPERATURE, std::nullopt}},
              "failed exchanges");
}

TEST_F(VersionTest, PlmnSplitIntoCountryAndNetworkCode) {
  struct Case {
    const char *plmn_line;
    const char *mcc;
    const char *mnc;
  } cases[] = {
      {"PLMN:\t\t26202\r\n", "262", "02\r"},
      {"PLMN:\t310410\n", "310", "410"},
      {"PLMN:\t26\n", "26", ""},
      {"PLMN:\t262\n", "262", ""},
      {"PLMN:\t26201234567890123456789012345678901234\n", "262",
       "0123456789012345678901234567890"},
  };
  for (const Case &c : cases) {
    modem().clear_rules();
    modem().on("AT!GSMINFO?\r",
               std::string("AT!GSMINFO?\r\r\n!GSMINFO: \r\n") + c.plmn_line +
                   "\r\nOK\r\n");
    EXPECT_EQ(get_extra_3g_status(handle()), 1) << c.plmn_line;
    expect_keys({{KEY_PLMN_MCC, c.mcc}, {KEY_PLMN_MNC, c.mnc}}, c.plmn_line);
  }
}

TEST_F(VersionTest, WcdmaRenames) {
  struct Case {
    const char *mode;
    const char *band;
    const char *published_mode;
    const char *published_band;
  } cases[] = {
      {"WCDMA", "WCDMA 2100", "HSPA", "HSPA850"},
      {"WCDMA850", "WCDMA850", "HSPA", "HSPA850"},
      {"GSM", "GSM 900", "GSM", "GSM 900"},
      {"WCDM", "WCDM", "WCDM", "WCDM"},
  };
  for (const Case &c : cases) {
    modem().clear_rules();
    modem().on("AT!GSTATUS?\r", std::string("\r\n!GSTATUS: \r\n"
                                            "System mode:   ") +
                                    c.mode + "\t\tPS state:    Attached\r\n"
                                             "WCDMA band:    " +
                                    c.band + "\t\r\n\r\nOK\r\n");
    EXPECT_EQ(get_extra_3g_status(handle()), 1);
    expect_keys({{KEY_GS_SYSTEM_MODE, c.published_mode},
                 {KEY_GS_WCDMA_BAND, c.published_band}},
                c.mode);
  }
}

TEST_F(VersionTest, TruncatedStatusSkipsTheFigureNeverReadsPast) {
  // The status answer cut right after a label, and one character into the
  // gap between label and value: that figure and the later ones are
  // skipped, the earlier ones stand. The reply is all the buffer holds.
  const std::vector<std::pair<std::string, uint32_t>> labels = {
      {"Temperature:", KEY_GS_TEMPERATURE},
      {"System mode:", KEY_GS_SYSTEM_MODE},
      {"WCDMA band:", KEY_GS_WCDMA_BAND},
      {"WCDMA channel:", KEY_GS_WCDMA_CHANNEL},
      {"GMM (PS) state:", KEY_GS_GMM_STATE},
      {"MM (CS) state:", KEY_GS_MM_STATE},
      {"RX level (dBm):", KEY_GS_RX_LEVEL}};
  for (size_t cut = 0; cut < labels.size(); ++cut) {
    for (size_t extra : {0, 1}) {
      const std::string &label = labels[cut].first;
      const std::string reply =
          kGstatus.substr(0, kGstatus.find(label) + label.size() + extra);
      for (const auto &l : labels) unset_varstore(handle(), l.second);
      modem().clear_rules();
      modem().on("AT!GSTATUS?\r", reply);
      EXPECT_EQ(get_extra_3g_status(handle()), 1) << label;
      for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_EQ(get_str(labels[i].second).has_value(), i < cut)
            << "cut after " << label << "+" << extra << ", figure "
            << labels[i].first;
    }
  }
  // Lines too short for the count: the next line is not their value.
  for (const auto &l : labels) unset_varstore(handle(), l.second);
  modem().clear_rules();
  modem().on("AT!GSTATUS?\r",
             "\r\n!GSTATUS: \r\nCurrent Time:  4765\t\tTemperature:\n"
             "Bootup Time:   2\t\tMode:        ONLINE\r\nSystem mode:\n"
             "WCDMA band:    WCDMA 2100\t\r\n\r\nOK\r\n");
  EXPECT_EQ(get_extra_3g_status(handle()), 1);
  expect_keys({{KEY_GS_TEMPERATURE, std::nullopt},
               {KEY_GS_SYSTEM_MODE, std::nullopt},
               {KEY_GS_WCDMA_BAND, "HSPA850"}},
              "short lines");
  // Short figure answers cut after their labels.
  modem().clear_rules();
  modem()
      .on("AT!GSMINFO?\r", "AT!GSMINFO?\r\r\n!GSMINFO: \r\nPLMN:")
      .on("AT+CIMI\r", "AT+CIMI\r\r\n262029876543210")
      .on("AT+USET?\r", "\r\n+USET: UARFCN: 10588, PSC: ")
      .on("AT!HSDCAT?\r", "\r\n!HSDCAT: ")
      .on("AT+RSCP?\r", "\r\n+RSCP: -87");
  EXPECT_EQ(get_extra_3g_status(handle()), 1);
  expect_keys({{KEY_PLMN_MCC, std::nullopt},
               {KEY_IMSI, std::nullopt},
               {KEY_PSC, std::nullopt},
               {KEY_HSDPA_CATEGORY, std::nullopt},
               {KEY_RSCP, std::nullopt}},
              "short answers");
}

}  // namespace
