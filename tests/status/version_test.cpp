// Firmware version and its cache, serial number and hardware version, and
// the extended radio figures of Sierra-style vendor status answers.
#include <cstring>
#include <map>
#include <optional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "captured_answers.h"
#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"
#include "unsolicited_reports.h"
#include "varstore.h"

namespace {

using l3gtest::FakeModem;
using namespace l3gtest::captured;
using l3gtest::with_reports;

// The cache holds the version line with its carriage return and then one zero byte, and the tests
// compare the file byte for byte. Tests seed it before a query and read it back afterwards.
constexpr const char *kCache = "/var/config/3g_card_version";

// Shared base of the fixtures here. It adds checks of the published keys and of the port to the
// fake modem, the files and the store that come with LibTest.
class VersionTest : public l3gtest::LibTest {
 protected:
  using Keys = std::map<uint32_t, std::optional<std::string>>;
  // Compares optionals, so an entry with std::nullopt demands that the key is not set at all,
  // which an empty string would not satisfy. Keys that are not listed are not looked at. `what`
  // names the round, because most callers check several variants in one test.
  void expect_keys(const Keys &keys, const std::string &what) {
    for (const auto &k : keys)
      EXPECT_EQ(get_str(k.first), k.second)
          << what << " key 0x" << std::hex << k.first;
  }
  // Every exchange went to the secondary port with a 0.5 s wait.
  void expect_secondary_port() {
    // Goes through every exchange recorded so far, so call it after the queries; with no exchanges
    // it passes without checking anything. It does not suit get_3g_card_version, which uses the
    // other port and a shorter wait.
    for (const l3gtest::Exchange &e : modem().exchanges()) {
      EXPECT_EQ(e.port, "/dev/modem2") << l3gtest::show(e.command);
      EXPECT_EQ(e.wait_seconds, 0);
      EXPECT_EQ(e.wait_microseconds, 500000);
    }
  }
};

// These two sit on either side of the length limit: 97 characters and the carriage return put the
// line feeds 99 apart, which is still taken, and one more character is refused.
const std::string kLongestVersion(97, '7');  // and the carriage return
const std::string kTooLongVersion(98, '9');  // line feed to line feed: 100

// A reply, the return value and the version to expect. The return value alone does not tell
// whether a version was written: a reply cut before its line ends gives 0 and still leaves buffer
// and cache as they were.
struct VersionCase {
  const char *name;
  std::string reply;
  int expected;
  std::optional<std::string> version;  // none: buffer and cache unchanged
};

void PrintTo(const VersionCase &c, std::ostream *os) { *os << c.name; }

class VersionLineTest : public VersionTest,
                        public ::testing::WithParamInterface<VersionCase> {};

// Follows the version from the modem's reply into both the caller's buffer and the cache file.
// Both are checked in each round, since a refused reply must change neither of them.
TEST_P(VersionLineTest, VersionLineAfterTheEcho) {
  const VersionCase &c = GetParam();
  // The explicit length keeps the zero byte, which a plain literal would lose; the file is later
  // compared with this string as a whole.
  const std::string old_cache("old\0", 4);
  for (const auto &v : with_reports(c.reply)) {
    const std::string what = std::string(c.name) + " / " + v.label;
    // Drops the rule of the previous variant, so that each round is answered with its own reply.
    modem().clear_rules();
    modem().on("AT+CGMR\r", v.reply);
    // Written anew in each round, because a round that yields a version replaces the file.
    write_file(kCache, old_cache);
    char version[LIB3G_NAME_SIZE];
    std::strcpy(version, "untouched");
    EXPECT_EQ(get_3g_card_version(version), c.expected) << what;
    EXPECT_EQ(std::string(version), c.version.value_or("untouched")) << what;
    // Appending the character '\0' adds one real byte to the std::string, so the terminator in the
    // file is part of the comparison.
    EXPECT_EQ(read_file(kCache), c.version ? *c.version + '\0' : old_cache)
        << what;
  }
  // Looks at the last exchange only. The version query goes to the primary port and waits 0.3 s,
  // unlike the queries covered by expect_secondary_port.
  const l3gtest::Exchange &e = modem().exchanges().back();
  EXPECT_EQ(e.port, "/dev/modem");
  EXPECT_EQ(e.wait_seconds, 0);
  EXPECT_EQ(e.wait_microseconds, 300000);
}

// The same replies as in the parser test, now with the return values: kVersion and kNoLine both
// come out as 0, kRejected as -1. "11.608.12" without a line end is the kNoLine case.
INSTANTIATE_TEST_SUITE_P(
    Modems, VersionLineTest,
    ::testing::Values(
        VersionCase{"Huawei E1550",
                    "AT+CGMR\r\r\n11.608.12.02.00\r\n\r\nOK\r\n", 0,
                    "11.608.12.02.00\r"},
        VersionCase{"ZTE MF627",
                    "AT+CGMR\r\r\nBD_P673A2V1.0.0B09\r\n\r\nOK\r\n", 0,
                    "BD_P673A2V1.0.0B09\r"},
        VersionCase{"longest version line",
                    "AT+CGMR\r\r\n" + kLongestVersion + "\r\n\r\nOK\r\n", 0,
                    kLongestVersion + "\r"},
        VersionCase{"version line too long",
                    "AT+CGMR\r\r\n" + kTooLongVersion + "\r\n\r\nOK\r\n", -1,
                    std::nullopt},
        VersionCase{"cut before the line ends", "AT+CGMR\r\r\n11.608.12", 0,
                    std::nullopt},
        VersionCase{"Huawei E160 ERROR", "AT+CGMR\r\r\nERROR\r\n", -1,
                    std::nullopt},
        VersionCase{"no echo, untagged", "\r\n11.608.12.02.00\r\n\r\nOK\r\n",
                    -1, std::nullopt}),
    l3gtest::CaseName());

// A way for the version query to end without any answer, which is what sends get_3g_card_version
// to its cache.
struct NoAnswerCase {
  const char *name;
  std::string reply;
};

void PrintTo(const NoAnswerCase &c, std::ostream *os) { *os << c.name; }

class VersionCacheTest : public VersionTest,
                         public ::testing::WithParamInterface<NoAnswerCase> {};

// Asks twice with the same rule. The first call finds no cache file and has to fail with the
// buffer unchanged; the second finds the file written in between and succeeds. Swapping the two
// halves would leave the failure untested, since the file would already be there.
TEST_P(VersionCacheTest, VersionFromTheCacheWhenTheModemGivesNoAnswer) {
  const NoAnswerCase &c = GetParam();
  modem().on("AT+CGMR\r", c.reply);
  char version[LIB3G_NAME_SIZE] = "untouched";
  EXPECT_EQ(get_3g_card_version(version), -1);
  EXPECT_STREQ(version, "untouched");
  // 15 characters of version, the carriage return and the terminator make the 17 bytes; the
  // carriage return comes back to the caller as part of the version.
  write_file(kCache, std::string("11.608.12.02.00\r\0", 17));
  EXPECT_EQ(get_3g_card_version(version), 0);
  EXPECT_STREQ(version, "11.608.12.02.00\r");
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, VersionCacheTest,
    ::testing::Values(NoAnswerCase{"failed exchange", FakeModem::kFail},
                      NoAnswerCase{"silent modem", std::string()}),
    l3gtest::CaseName());

// Counterpart of VersionCacheTest: an ERROR line is an answer, so the call returns -1 even though
// a usable cache file is present. Only a missing answer may fall back to the file.
TEST_F(VersionTest, ErrorIsAnAnswerTheCacheIsNotRead) {
  modem().on("AT+CGMR\r", "AT+CGMR\r\r\nERROR\r\n");
  write_file(kCache, std::string("cached\0", 7));
  char version[LIB3G_NAME_SIZE] = "untouched";
  EXPECT_EQ(get_3g_card_version(version), -1);
  EXPECT_STREQ(version, "untouched");
}

// Raw contents of a cache file, with or without a terminator, and the string the caller should get
// from it.
struct CacheCase {
  const char *name;
  std::string file;
  std::string expected;
};

void PrintTo(const CacheCase &c, std::ostream *os) { *os << c.name; }

class CacheReadTest : public VersionTest,
                      public ::testing::WithParamInterface<CacheCase> {};

// The caller's buffer has to end up terminated whatever the file holds, and nothing outside it may
// be written.
TEST_P(CacheReadTest, CacheReadAlwaysTerminated) {
  const CacheCase &c = GetParam();
  // A failed exchange is the way in: with any answer from the modem the file would not be read.
  modem().on("AT+CGMR\r", FakeModem::kFail);
  write_file(kCache, c.file);
  // One guard byte on each side of the LIB3G_NAME_SIZE bytes passed as `buffer + 1`. Filling
  // everything with 'G' also means that a zero found after the text was put there by the call and
  // was not left over from the setup.
  char buffer[LIB3G_NAME_SIZE + 2];
  std::memset(buffer, 'G', sizeof buffer);
  EXPECT_EQ(get_3g_card_version(buffer + 1), 0);
  EXPECT_EQ(std::string(buffer + 1), c.expected);
  EXPECT_EQ(buffer[0], 'G');
  EXPECT_EQ(buffer[LIB3G_NAME_SIZE + 1], 'G');
}

INSTANTIATE_TEST_SUITE_P(
    Files, CacheReadTest,
    ::testing::Values(CacheCase{"longer than the buffer", std::string(200, 'x'),
                                std::string(LIB3G_NAME_SIZE - 1, 'x')},
                      CacheCase{"written by hand, no terminator", "abc", "abc"},
                      CacheCase{"empty file", "", ""}),
    l3gtest::CaseName());

// Replies to the two queries of get_modem_info and what they should leave behind. std::nullopt in
// `fsn` or `hw` means the key keeps its earlier value; `expected` is -1 as soon as one of the
// replies is ERROR and 1 otherwise.
struct ModemInfoCase {
  const char *name;
  std::string ati;
  std::string hver;
  int expected;
  std::optional<std::string> fsn;
  std::optional<std::string> hw;
};

void PrintTo(const ModemInfoCase &c, std::ostream *os) { *os << c.name; }

class ModemInfoTest : public VersionTest,
                      public ::testing::WithParamInterface<ModemInfoCase> {};

// Serial number and hardware version are independent: either one is published even if the other
// query is answered with ERROR or lacks its figure.
TEST_P(ModemInfoTest, SerialNumberAndHardwareVersion) {
  const ModemInfoCase &c = GetParam();
  // The two lists are walked with one index, which relies on with_reports giving the same number
  // of variants in the same order for both replies.
  const auto atis = with_reports(c.ati);
  const auto hvers = with_reports(c.hver);
  for (size_t i = 0; i < atis.size(); ++i) {
    const std::string what = std::string(c.name) + " / " + atis[i].label;
    modem().clear_rules();
    modem().on("ATI\r", atis[i].reply).on("AT^HVER\r", hvers[i].reply);
    // An old value shows whether a figure that was not found leaves its key alone; with an unset
    // key, one that was written and then removed would look the same.
    set_str(KEY_MODEM_FSN, "old");
    set_str(KEY_HW_VERSION, "old");
    EXPECT_EQ(get_modem_info(handle()), c.expected) << what;
    expect_keys({{KEY_MODEM_FSN, c.fsn ? c.fsn : "old"},
                 {KEY_HW_VERSION, c.hw ? c.hw : "old"}},
                what);
  }
  // Covers the exchanges of all the rounds, as clear_rules drops the replies but the record goes
  // on growing.
  expect_secondary_port();
}

INSTANTIATE_TEST_SUITE_P(
    Modems, ModemInfoTest,
    ::testing::Values(
        ModemInfoCase{"Huawei E1550", kHuaweiAti, kHuaweiHver, 1,
                      "T2K7SB1981204567\r", "CD25TCPV"},
        ModemInfoCase{"Sierra without ^HVER", kHuaweiAti,
                      "AT^HVER\r\r\nERROR\r\n", -1, "T2K7SB1981204567\r",
                      std::nullopt},
        ModemInfoCase{"ZTE MF627 without FSN",
                      "ATI\r\r\nManufacturer: ZTE INCORPORATED\r\n"
                      "Model: MF627\r\nRevision: BD_P673A2V1.0.0B09\r\n"
                      "\r\nOK\r\n",
                      "AT^HVER\r\r\nERROR\r\n", -1, std::nullopt, std::nullopt},
        ModemInfoCase{"ATI answered ERROR", "ATI\r\r\nERROR\r\n", kHuaweiHver,
                      -1, std::nullopt, "CD25TCPV"},
        ModemInfoCase{"hardware version empty in quotes", kHuaweiAti,
                      "AT^HVER\r\r\n^HVER: \"\"\r\n\r\nOK\r\n", 1,
                      "T2K7SB1981204567\r", ""},
        ModemInfoCase{"hardware version line too short", kHuaweiAti,
                      "AT^HVER\r\r\n^HVER: \r\n\r\nOK\r\n", 1,
                      "T2K7SB1981204567\r", std::nullopt},
        ModemInfoCase{"cut right after the labels", "ATI\r\r\nFSN: ",
                      "AT^HVER\r\r\n^HVER: ", 1, std::nullopt, std::nullopt},
        ModemInfoCase{"serial number without line end",
                      "ATI\r\r\nFSN: T2K7SB1981204567", kHuaweiHver, 1,
                      std::nullopt, "CD25TCPV"}),
    l3gtest::CaseName());

// Three calls on one modem, from no answer at all to an ERROR followed by a failed exchange. Their
// order matters, because the second expects the serial number key to be still unset.
TEST_F(VersionTest, ModemInfoWithoutAnswers) {
  // Silent: both asked, nothing published, 1.
  EXPECT_EQ(get_modem_info(handle()), 1);
  // The record shows port and command together, with the carriage return written out as a
  // backslash and an r, hence the doubled backslash.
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
  // A later failed exchange must not reset the result to 1, so the -1 of the first query has to be
  // carried to the end.
  EXPECT_EQ(get_modem_info(handle()), -1);
}

// The queries of get_extra_3g_status in the order they are sent. The tests compare the whole list,
// so a query that is added, dropped or moved has to be changed here as well.
const std::vector<std::string> kExtraCommands = {
    "/dev/modem2 AT!GSMINFO?\\r", "/dev/modem2 AT+CIMI\\r",
    "/dev/modem2 AT+USET?\\r",    "/dev/modem2 AT!HSDCAT?\\r",
    "/dev/modem2 AT!HSUCAT?\\r",  "/dev/modem2 AT+RSCP?\\r",
    "/dev/modem2 AT!GSTATUS?\\r"};

// All seven queries are answered and all their figures checked at once, in each variant.
TEST_F(VersionTest, ExtendedStatusOfASierraCard) {
  const std::vector<std::pair<const char *, std::string>> replies = {
      {"AT!GSMINFO?\r", kGsminfo}, {"AT+CIMI\r", kCimi},
      {"AT+USET?\r", kUset},       {"AT!HSDCAT?\r", kHsdcat},
      {"AT!HSUCAT?\r", kHsucat},   {"AT+RSCP?\r", kRscp},
      {"AT!GSTATUS?\r", kGstatus}};
  // Only the number of variants is needed here; it is taken to be the same for every reply, as the
  // loop uses one index for all seven.
  const size_t variants = with_reports("").size();
  for (size_t i = 0; i < variants; ++i) {
    modem().clear_rules();
    std::string label;
    for (const auto &r : replies) {
      // Each query gets the same kind of report in a given round, so one label describes the whole
      // round.
      const auto v = with_reports(r.second)[i];
      modem().on(r.first, v.reply);
      label = v.label;
    }
    EXPECT_EQ(get_extra_3g_status(handle()), 1) << label;
    // Published values are not always the cut ones. "26202\r" is split into "262" and "02\r", the
    // system mode WCDMA becomes HSPA and the band "WCDMA 2100" becomes HSPA850, while the channel
    // 10588 stays as it is. Figures that run to the end of their line keep the carriage return.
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
  // The record has grown by seven commands per round, so only its tail is compared, which is the
  // last round.
  const std::vector<std::string> asked = modem().commands();
  EXPECT_EQ(std::vector<std::string>(asked.end() - 7, asked.end()),
            kExtraCommands);
  expect_secondary_port();
}

TEST_F(VersionTest, ModemWithoutTheVendorCommands) {
  // A Huawei E1550: only the IMSI query is a command it knows.
  modem().on("AT*", "\r\nERROR\r\n").on("AT+CIMI\r", kCimi);
  // The first query is already answered with ERROR, yet all seven are sent and the IMSI is
  // published; the error only shows in the return value.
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
  modem()
      .on("AT!GSMINFO?\r", FakeModem::kFail)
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

using l3gtest::PlmnCase;

class PlmnSplitTest : public VersionTest,
                      public ::testing::WithParamInterface<PlmnCase> {};

TEST_P(PlmnSplitTest, PlmnSplitIntoCountryAndNetworkCode) {
  const PlmnCase &c = GetParam();
  modem().on("AT!GSMINFO?\r", std::string("AT!GSMINFO?\r\r\n!GSMINFO: \r\n") +
                                  c.plmn_line + "\r\nOK\r\n");
  EXPECT_EQ(get_extra_3g_status(handle()), 1) << c.plmn_line;
  expect_keys({{KEY_PLMN_MCC, c.mcc}, {KEY_PLMN_MNC, c.mnc}}, c.plmn_line);
}

INSTANTIATE_TEST_SUITE_P(Plmns, PlmnSplitTest,
                         ::testing::ValuesIn(l3gtest::kPlmnCases),
                         l3gtest::CaseName());

// The mode and band a card reports, without label or tab, and the names that should be published
// for them.
struct WcdmaCase {
  const char *name;
  const char *mode;
  const char *band;
  const char *published_mode;
  const char *published_band;
};

void PrintTo(const WcdmaCase &c, std::ostream *os) { *os << c.name; }

class WcdmaRenameTest : public VersionTest,
                        public ::testing::WithParamInterface<WcdmaCase> {};

TEST_P(WcdmaRenameTest, WcdmaRenames) {
  const WcdmaCase &c = GetParam();
  modem().on("AT!GSTATUS?\r", std::string("\r\n!GSTATUS: \r\n"
                                          "System mode:   ") +
                                  c.mode +
                                  "\t\tPS state:    Attached\r\n"
                                  "WCDMA band:    " +
                                  c.band + "\t\r\n\r\nOK\r\n");
  EXPECT_EQ(get_extra_3g_status(handle()), 1);
  expect_keys({{KEY_GS_SYSTEM_MODE, c.published_mode},
               {KEY_GS_WCDMA_BAND, c.published_band}},
              c.mode);
}

// Mode and band have different replacements, HSPA and HSPA850, so a mix-up of the two would show.
// "WCDMA850" without a blank is renamed as well.
INSTANTIATE_TEST_SUITE_P(
    Modes, WcdmaRenameTest,
    ::testing::Values(
        WcdmaCase{"Sierra MC8790 WCDMA 2100", "WCDMA", "WCDMA 2100", "HSPA",
                  "HSPA850"},
        WcdmaCase{"WCDMA850", "WCDMA850", "WCDMA850", "HSPA", "HSPA850"},
        WcdmaCase{"GSM 900", "GSM", "GSM 900", "GSM", "GSM 900"},
        WcdmaCase{"WCDM is no WCDMA", "WCDM", "WCDM", "WCDM", "WCDM"}),
    l3gtest::CaseName());

// A label as it stands in the status answer and the key its figure is published under.
// TruncationCase refers to entries by index, so the order of the table is part of the tests.
struct StatusLabel {
  const char *label;
  uint32_t key;
};

// The figures of the status answer, in the order they are cut.
const StatusLabel kStatusLabels[] = {{"Temperature:", KEY_GS_TEMPERATURE},
                                     {"System mode:", KEY_GS_SYSTEM_MODE},
                                     {"WCDMA band:", KEY_GS_WCDMA_BAND},
                                     {"WCDMA channel:", KEY_GS_WCDMA_CHANNEL},
                                     {"GMM (PS) state:", KEY_GS_GMM_STATE},
                                     {"MM (CS) state:", KEY_GS_MM_STATE},
                                     {"RX level (dBm):", KEY_GS_RX_LEVEL}};

// `cut` is an index into kStatusLabels and `extra` counts characters past that label, so {1, 1}
// ends the answer one blank after "System mode:".
struct TruncationCase {
  const char *name;
  size_t cut;    // the status answer ends in this figure's label...
  size_t extra;  // ...and this many characters after it
};

void PrintTo(const TruncationCase &c, std::ostream *os) { *os << c.name; }

class TruncatedStatusTest
    : public VersionTest,
      public ::testing::WithParamInterface<TruncationCase> {};

// The status answer cut right after a label, and one character into the
// gap between label and value: that figure and the later ones are skipped,
// the earlier ones stand. The reply is all the buffer holds.
TEST_P(TruncatedStatusTest, TruncatedStatusSkipsTheFigureNeverReadsPast) {
  const TruncationCase &c = GetParam();
  const std::string label = kStatusLabels[c.cut].label;
  // Keeps everything up to the end of the label and `extra` characters more. The label has to
  // occur in kGstatus, otherwise find gives npos and the length would be meaningless.
  const std::string reply =
      kGstatus.substr(0, kGstatus.find(label) + label.size() + c.extra);
  // Cleared so that a value found afterwards can only come from the call below.
  for (const StatusLabel &l : kStatusLabels) unset_varstore(handle(), l.key);
  modem().on("AT!GSTATUS?\r", reply);
  EXPECT_EQ(get_extra_3g_status(handle()), 1) << label;
  // Walks all the labels, so both halves are checked: with `cut` at 2 the temperature and the
  // system mode must be set, and the band and everything after it must not.
  for (size_t i = 0; i < std::size(kStatusLabels); ++i)
    EXPECT_EQ(get_str(kStatusLabels[i].key).has_value(), i < c.cut)
        << "cut after " << label << "+" << c.extra << ", figure "
        << kStatusLabels[i].label;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, TruncatedStatusTest,
    ::testing::Values(TruncationCase{"after Temperature", 0, 0},
                      TruncationCase{"into Temperature", 0, 1},
                      TruncationCase{"after System mode", 1, 0},
                      TruncationCase{"into System mode", 1, 1},
                      TruncationCase{"after WCDMA band", 2, 0},
                      TruncationCase{"into WCDMA band", 2, 1},
                      TruncationCase{"after WCDMA channel", 3, 0},
                      TruncationCase{"into WCDMA channel", 3, 1},
                      TruncationCase{"after GMM state", 4, 0},
                      TruncationCase{"into GMM state", 4, 1},
                      TruncationCase{"after MM state", 5, 0},
                      TruncationCase{"into MM state", 5, 1},
                      TruncationCase{"after RX level", 6, 0},
                      TruncationCase{"into RX level", 6, 1}),
    l3gtest::CaseName());

// Counting 15 characters from "System mode:" would pass the line feed and land in the "WCDMA
// band:" line below, so the cut has to stop at the end of its own line. The band is still
// published, which shows that a figure not found does not end the search for the later ones.
TEST_F(VersionTest, StatusLinesTooShortForTheCount) {
  // Lines too short for the count: the next line is not their value.
  modem().on("AT!GSTATUS?\r",
             "\r\n!GSTATUS: \r\nCurrent Time:  4765\t\tTemperature:\n"
             "Bootup Time:   2\t\tMode:        ONLINE\r\nSystem mode:\n"
             "WCDMA band:    WCDMA 2100\t\r\n\r\nOK\r\n");
  EXPECT_EQ(get_extra_3g_status(handle()), 1);
  expect_keys({{KEY_GS_TEMPERATURE, std::nullopt},
               {KEY_GS_SYSTEM_MODE, std::nullopt},
               {KEY_GS_WCDMA_BAND, "HSPA850"}},
              "short lines");
}

// Five answers end too early in one call. The IMSI and the RSCP have all their digits but no line
// end, and count as missing all the same, since a number cut short could not be told from a whole
// one.
TEST_F(VersionTest, FigureAnswersCutAfterTheirLabels) {
  modem()
      .on("AT!GSMINFO?\r", "AT!GSMINFO?\r\r\n!GSMINFO: \r\nPLMN:")
      .on("AT+CIMI\r", "AT+CIMI\r\r\n262029876543210")
      .on("AT+USET?\r", "\r\n+USET: UARFCN: 10588, PSC: ")
      .on("AT!HSDCAT?\r", "\r\n!HSDCAT: ")
      .on("AT+RSCP?\r", "\r\n+RSCP: -87");
  // None of these replies is an ERROR, so the result is 1 although none of the checked figures is
  // published.
  EXPECT_EQ(get_extra_3g_status(handle()), 1);
  expect_keys({{KEY_PLMN_MCC, std::nullopt},
               {KEY_IMSI, std::nullopt},
               {KEY_PSC, std::nullopt},
               {KEY_HSDPA_CATEGORY, std::nullopt},
               {KEY_RSCP, std::nullopt}},
              "short answers");
}

}  // namespace
