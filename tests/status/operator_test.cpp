#include <syslog.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"
#include "status_parse_cases.h"
#include "status_query_fixture.h"
#include "unsolicited_reports.h"

namespace {

using l3gtest::CaseName;
using l3gtest::FakeModem;
using l3gtest::with_every_report;
using Strings = std::vector<std::string>;

// What the store holds when nothing was published.
const char *const kUnsetName = "unset";
// Differs from -1, which the query itself publishes when the modem answers without COPS:, so the
// two outcomes can be told apart.
constexpr int kUnsetType = -77;

const std::string kCopsCall = "/dev/modem2 AT+COPS?\\r 0,300000";
const std::string kSwitchCall = "/dev/modem2 AT+COPS=3,1\\r 0,1";

class OperatorTest : public l3gtest::StatusQueryTest {
 protected:
  // The modem attached here is taken with whatever name format it answers; OperatorSwitchTest
  // attaches one that gets switched. The cached IMSI also keeps AT+CIMI out of the recorded calls.
  void SetUp() override {
    StatusQueryTest::SetUp();
    attach_modem(0x12d1, 0x1003);  // Huawei E160, not switched to short names
    // An IMSI read earlier; the TelstraClear check finds it in the cache.
    write_file("/var/config/imsi", "262011234567890");
  }

  struct Result {
    int rc;
    std::string name;
    int service_type;
  };
  // Reads a file under the test root; nullopt when there is none.
  std::function<std::optional<std::string>(const std::string &)> reader() {
    return [this](const std::string &path) { return read_file(path); };
  }
  // Sentinels in the keys the query publishes.
  void unset_published() {
    set_str(KEY_NETWORK_NAME, kUnsetName);
    set_int(KEY_SERVICE_TYPE, kUnsetType);
    set_int(KEY_REG_STATUS, kUnsetType);
  }
  Result query() {
    char name[LIB3G_NAME_SIZE] = "untouched";
    int service_type = 42;
    const int rc = get_3g_network_name(handle(), name, &service_type);
    return {rc, name, service_type};
  }
};

// A test of OperatorTest over a table of cases.
template <class Case>
class OperatorTable : public OperatorTest,
                      public ::testing::WithParamInterface<Case> {};

// FakeModem::kFail lives in another file: the tables that hold it are
// built by functions, when the tests are registered, not at static
// initialisation.

struct AnswerCase {
  std::string name;
  std::string reply;
  int rc;
  std::string operator_name;  // the caller's buffer afterwards
  int service_type;
  std::string published_name;
  int published_type;
};
void PrintTo(const AnswerCase &c, std::ostream *os) { *os << c.name; }

// ERROR and silence part ways here: ERROR returns -1 and publishes the type -1, silence returns 0
// and publishes nothing. A name of 99 characters refuses the whole answer, so its technology 2 is
// not used either. In the row with two brands the one that stands second in the answer wins, so
// the order of the checks decides, not the position in the text.
std::vector<AnswerCase> answer_cases() {
  const std::string name98(98, 'N');
  const std::string name99(99, 'N');
  return {
      {"long name", "\r\n+COPS: 0,0,\"vodafone ES\",2\r\n\r\nOK\r\n", 0,
       "vodafone ES", 2, "vodafone ES", 2},
      // Sierra with echo on.
      {"Sierra echo on",
       "AT+COPS?\r\r\n+COPS: 0,0,\"T-Mobile D\",0\r\n\r\nOK\r\n", 0,
       "T-Mobile D", 0, "T-Mobile D", 0},
      // ZTE MF627: no access technology after the name.
      {"ZTE MF627", "\r\n+COPS: 0,0,\"TELKOMSEL\"\r\n\r\nOK\r\n", 0,
       "TELKOMSEL", -1, "TELKOMSEL", -1},
      // Numeric format, taken as it is by modems outside the family.
      {"numeric", "\r\n+COPS: 0,2,\"26201\",2\r\n\r\nOK\r\n", 0, "26201", 2,
       "26201", 2},
      {"MTS brand", "\r\n+COPS: 0,0,\"MTS RUS\",2\r\n\r\nOK\r\n", 0, "MTS", 2,
       "MTS", 2},
      {"MegaFon brand", "\r\n+COPS: 0,0,\"MegaFon Moscow\",2\r\n\r\nOK\r\n", 0,
       "MegaFon", 2, "MegaFon", 2},
      {"first brand wins", "\r\n+COPS: 0,0,\"MegaFon MTS\",2\r\n\r\nOK\r\n", 0,
       "MTS", 2, "MTS", 2},
      {"name of 98", "\r\n+COPS: 0,0,\"" + name98 + "\",2\r\n\r\nOK\r\n", 0,
       name98, 2, name98, 2},
      {"name of 99", "\r\n+COPS: 0,0,\"" + name99 + "\",2\r\n\r\nOK\r\n", -1,
       "untouched", -1, kUnsetName, kUnsetType},
      // Registered nowhere: mode alone, nothing to publish.
      {"mode alone", "\r\n+COPS: 0\r\n\r\nOK\r\n", 0, "untouched", -1,
       kUnsetName, kUnsetType},
      // No "COPS:": the unknown service type is published.
      {"ERROR", "\r\nERROR\r\n", -1, "untouched", -1, kUnsetName, -1},
      {"CME ERROR", "\r\n+CME ERROR: 10\r\n", -1, "untouched", -1, kUnsetName,
       -1},
      // Silence publishes nothing.
      {"silent", "", 0, "untouched", -1, kUnsetName, kUnsetType},
      {"failed", FakeModem::kFail, 0, "untouched", -1, kUnsetName, kUnsetType},
  };
}

using OperatorAnswerTest = OperatorTable<AnswerCase>;

TEST_P(OperatorAnswerTest, NameAndAccessTechnologyOfTheAnswer) {
  const AnswerCase &c = GetParam();
  unset_published();
  modem().on("AT+COPS?\r", c.reply, "/dev/modem2");
  const Result r = query();
  EXPECT_EQ(r.rc, c.rc);
  EXPECT_EQ(r.name, c.operator_name);
  EXPECT_EQ(r.service_type, c.service_type);
  EXPECT_EQ(get_str(KEY_NETWORK_NAME), c.published_name);
  EXPECT_EQ(get_int(KEY_SERVICE_TYPE), c.published_type);
  EXPECT_EQ(calls(), Strings{kCopsCall});
  EXPECT_TRUE(fakes_->shell_commands.empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, OperatorAnswerTest,
                         ::testing::ValuesIn(answer_cases()), CaseName());

struct ReplyCase {
  std::string name;
  std::string reply;
};
void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.name; }

using OperatorReportsTest = OperatorTable<ReplyCase>;

// A report can carry a number, as ^RSSI:19 does, which must not be read as the technology; that
// stays 2.
TEST_P(OperatorReportsTest, UnsolicitedReportsDoNotChangeTheName) {
  modem().on("AT+COPS?\r", GetParam().reply);
  const Result r = query();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.name, "vodafone ES");
  EXPECT_EQ(r.service_type, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, OperatorReportsTest,
    ::testing::ValuesIn(with_every_report(std::vector<ReplyCase>{
        {"long name", "\r\n+COPS: 0,0,\"vodafone ES\",2\r\n\r\nOK\r\n"}})),
    CaseName());

struct SwitchCase {
  std::string name;
  Strings replies;
  int rc;
  std::string operator_name;
  int switches;
};
void PrintTo(const SwitchCase &c, std::ostream *os) { *os << c.name; }

// Both the long and the numeric format lead to a switch, and the short one ends the switching. A
// list with a single reply gives it again on each query, so the modem that stays numeric is
// queried four times with three switches between. The mode alone and an overlong format cause no
// switch.
std::vector<SwitchCase> switch_cases() {
  const std::string numeric = "\r\n+COPS: 0,2,\"26201\",2\r\n\r\nOK\r\n";
  const std::string longname = "\r\n+COPS: 0,0,\"Telekom.de\",2\r\n\r\nOK\r\n";
  const std::string shortname = "\r\n+COPS: 0,1,\"Telekom\",2\r\n\r\nOK\r\n";
  return {
      {"numeric then short", {numeric, shortname}, 0, "Telekom", 1},
      {"long then short", {longname, shortname}, 0, "Telekom", 1},
      {"short", {shortname}, 0, "Telekom", 0},
      // A modem that keeps the numeric format: three switches, then the
      // name as it comes.
      {"numeric for good", {numeric}, 0, "26201", 3},
      {"mode alone", {"\r\n+COPS: 0\r\n\r\nOK\r\n"}, 0, "untouched", 0},
      // A format field of 100 characters refuses the answer.
      {"format of 99",
       {"\r\n+COPS: 0," + std::string(99, '2') + ",\"26201\",2\r\n\r\nOK\r\n"},
       -1,
       "untouched",
       0},
  };
}

using OperatorSwitchTest = OperatorTable<SwitchCase>;

TEST_P(OperatorSwitchTest, AlphanumericFamilyIsSwitchedToShortNames) {
  const SwitchCase &c = GetParam();
  attach_modem(0x12d1, 0x1001);  // Huawei E1550
  modem().on_seq("AT+COPS?\r", c.replies);
  modem().on("AT+COPS=3,1\r", "\r\nOK\r\n");
  const Result r = query();
  EXPECT_EQ(r.rc, c.rc);
  EXPECT_EQ(r.name, c.operator_name);
  // The first query comes before any switch, and each switch is followed by a new query. One
  // switch therefore makes three calls, and three switches make seven.
  Strings expected{kCopsCall};
  for (int i = 0; i < c.switches; ++i) {
    expected.push_back(kSwitchCall);
    expected.push_back(kCopsCall);
  }
  EXPECT_EQ(calls(), expected);
}

INSTANTIATE_TEST_SUITE_P(Replies, OperatorSwitchTest,
                         ::testing::ValuesIn(switch_cases()), CaseName());

struct FixedNameCase {
  std::string name;
  int market;
  int vendor, product;
  std::string reply;
  std::string operator_name;
  int service_type;
  std::string published_name;
  int published_type;
};
void PrintTo(const FixedNameCase &c, std::ostream *os) { *os << c.name; }

// Market 14 with 1004:6124 sets the name itself, over an answer as well as over silence. On
// silence the name is published but the type key keeps its sentinel, though the caller gets -1.
// The same ids under market 2 have no such name. 106c:3718 works the other way: silence or failure
// gives the type 2, returned and published, and no name.
std::vector<FixedNameCase> fixed_name_cases() {
  return {
      {"LG Docomo answers", 14, 0x1004, 0x6124,
       "\r\n+COPS: 0,0,\"NTT DOCOMO\",2\r\n\r\nOK\r\n", "NTT Docomo", 2,
       "NTT Docomo", 2},
      {"LG Docomo silent", 14, 0x1004, 0x6124, "", "NTT Docomo", -1,
       "NTT Docomo", kUnsetType},
      {"LG Docomo failed", 14, 0x1004, 0x6124, FakeModem::kFail, "NTT Docomo",
       -1, "NTT Docomo", kUnsetType},
      {"LG other market silent", 2, 0x1004, 0x6124, "", "untouched", -1,
       kUnsetName, kUnsetType},
      {"Pantech UML290 silent", 2, 0x106c, 0x3718, "", "untouched", 2,
       kUnsetName, 2},
      {"Pantech UML290 failed", 2, 0x106c, 0x3718, FakeModem::kFail,
       "untouched", 2, kUnsetName, 2},
  };
}

using OperatorFixedNameTest = OperatorTable<FixedNameCase>;

TEST_P(OperatorFixedNameTest, FixedNamesOfMarketsAndModems) {
  const FixedNameCase &c = GetParam();
  unset_published();
  attach_modem(c.vendor, c.product);
  set_int(KEY_MARKET_PROFILE, c.market);
  modem().on("AT+COPS?\r", c.reply);
  const Result r = query();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.name, c.operator_name);
  EXPECT_EQ(r.service_type, c.service_type);
  EXPECT_EQ(get_str(KEY_NETWORK_NAME), c.published_name);
  EXPECT_EQ(get_int(KEY_SERVICE_TYPE), c.published_type);
  // In both 106c rows the modem is silent or fails, and there the line is expected. The other rows
  // check that it is absent, even for a silent modem.
  const bool roaming_line = c.vendor == 0x106c;
  EXPECT_EQ(fakes_->logged("#3705,now is roaming!!\n"), roaming_line);
  if (roaming_line) {
    EXPECT_EQ(fakes_->logs[0].priority, LOG_USER | LOG_DEBUG);
  }
}

INSTANTIATE_TEST_SUITE_P(Markets, OperatorFixedNameTest,
                         ::testing::ValuesIn(fixed_name_cases()), CaseName());

// The call still returns 0 and sets the caller's type to -1. No sentinels are put in the store
// here, so nullopt shows that the keys were not created.
TEST_F(OperatorTest, ModemWithoutOperatorQueryIsNotAsked) {
  attach_modem(0x1410, 0xb001);
  const Result r = query();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.name, "untouched");
  EXPECT_EQ(r.service_type, -1);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(get_str(KEY_NETWORK_NAME), std::nullopt);
  EXPECT_EQ(get_int(KEY_SERVICE_TYPE), std::nullopt);
  EXPECT_TRUE(fakes_->shell_commands.empty());
}

// The switch goes out before the name query, and after an OK a flag file remembers it, so two
// queries make one switch. The second query has to find that file, which is why the shell commands
// are really run and not just recorded.
TEST_F(OperatorTest, Lc5730IsSwitchedToShortNamesOnce) {
  attach_modem(0x1ab7, 0x5730);
  fakes_->shell_runs_for_real = true;  // the echo commands write the files
  modem().on("AT+COPS=3,1\r", "\r\nOK\r\n");
  modem().on("AT+COPS?\r", "\r\n+COPS: 0,1,\"CMCC\",2\r\n\r\nOK\r\n");
  query();
  query();
  EXPECT_EQ(read_file("/tmp/set_LC5730"), "1\n");
  EXPECT_EQ(modem().count("AT+COPS=3,1\r"), 1);
  EXPECT_EQ(calls().front(), "/dev/modem2 AT+COPS=3,1\\r 0,200000");

  // Without "OK" the flag is not set and the switch comes again.
  next_case();
  // With the flag file still there the switch would be skipped and the count below would not reach
  // 2. That count covers this part alone, without the switch made above.
  remove(rooted("/tmp/set_LC5730").c_str());
  modem().on("AT+COPS=3,1\r", "\r\nERROR\r\n");
  query();
  query();
  EXPECT_FALSE(exists("/tmp/set_LC5730"));
  EXPECT_EQ(modem().count("AT+COPS=3,1\r"), 2);
}

struct SystemInfoCase {
  std::string name;
  std::string sysinfo;
  // What the firmware's "echo N > /tmp/..." lines wrote: the library now
  // writes the same bytes itself (see expect_echo_files).
  Strings shell;
  int reg_status;
  int service_type;
};
void PrintTo(const SystemInfoCase &c, std::ostream *os) { *os << c.name; }

// In 2,3,1,3,1 the third field, roaming 1, goes to /tmp/roam and sets the registration status to
// 5; the fourth, mode 3, becomes type 0. Modes 4 and 5 become type 2. At home the status key is
// left alone. Without a usable mode the type stays 7, as AT+COPS? gave it.
const std::vector<SystemInfoCase> kSystemInfoCases = {
    {"roaming on GSM",
     "\r\n^SYSINFO:2,3,1,3,1\r\n\r\nOK\r\n",
     {"echo 1 > /tmp/roam", "echo 0 > /tmp/service_type"},
     5,
     0},
    {"home on another mode",
     "\r\n^SYSINFO:2,3,0,5,1,,4\r\n\r\nOK\r\n",
     {"echo 0 > /tmp/roam", "echo 2 > /tmp/service_type"},
     kUnsetType,
     2},
    {"roaming signal report inside",
     "\r\n^SYSINFO:2,3,1,4,1\r\n\r\n^RSSI:19\r\n\r\nOK\r\n",
     {"echo 1 > /tmp/roam", "echo 2 > /tmp/service_type"},
     5,
     2},
    // Cut short: roaming without the system mode, then nothing at all.
    {"cut after the mode",
     "\r\n^SYSINFO:2,3,1,3\r\n\r\nOK\r\n",
     {"echo 1 > /tmp/roam"},
     5,
     7},
    {"cut after the domain",
     "\r\n^SYSINFO:2,3\r\n\r\nOK\r\n",
     {},
     kUnsetType,
     7},
    {"ERROR", "\r\nERROR\r\n", {}, kUnsetType, 7},
    {"silent", "", {}, kUnsetType, 7},
};

using Lc5730SystemInfoTest = OperatorTable<SystemInfoCase>;

// The LC5730's files hold what the firmware's "echo N > PATH" lines left
// ("N\n"), written by the library without a shell; the other one of
// /tmp/roam and /tmp/service_type is not written.
using ReadFile = std::function<std::optional<std::string>(const std::string &)>;
void expect_echo_files(const Strings &shell_commands, const ReadFile &read,
                       const Strings &echoes) {
  EXPECT_EQ(shell_commands, Strings{});
  std::map<std::string, std::string> files;
  for (const std::string &echo : echoes) {
    const size_t to = echo.find(" > ");
    files[echo.substr(to + 3)] = echo.substr(5, to - 5) + "\n";
  }
  for (const char *path : {"/tmp/roam", "/tmp/service_type"}) {
    const auto expected = files.find(path);
    if (expected == files.end())
      EXPECT_EQ(read(path), std::nullopt) << path;
    else
      EXPECT_EQ(read(path), expected->second) << path;
  }
}

TEST_P(Lc5730SystemInfoTest, Lc5730RoamingAndSystemMode) {
  const SystemInfoCase &c = GetParam();
  attach_modem(0x1ab7, 0x5730);
  write_file("/tmp/set_LC5730", "1\n");
  unset_published();
  modem().on("AT+COPS?\r", "\r\n+COPS: 0,1,\"CMCC\",7\r\n\r\nOK\r\n");
  modem().on("AT^SYSINFO\r", c.sysinfo);
  const Result r = query();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.service_type, c.service_type);
  EXPECT_EQ(get_int(KEY_SERVICE_TYPE), c.service_type);
  expect_echo_files(fakes_->shell_commands, reader(), c.shell);
  EXPECT_EQ(get_int(KEY_REG_STATUS), c.reg_status);
  EXPECT_EQ(calls(),
            (Strings{kCopsCall, "/dev/modem2 AT^SYSINFO\\r 0,300000"}));
}

INSTANTIATE_TEST_SUITE_P(Replies, Lc5730SystemInfoTest,
                         ::testing::ValuesIn(kSystemInfoCases), CaseName());

// Caller and store get different names: the buffer receives the modem's answer, while the cached
// number starting with 53001 makes the query publish the fixed name.
TEST_F(OperatorTest, TelstraClearSimIsPublishedAsSuch) {
  write_file("/var/config/imsi", "530011412345678");
  modem().on("AT+COPS?\r", "\r\n+COPS: 0,0,\"vodafone NZ\",2\r\n\r\nOK\r\n");
  const Result r = query();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.name, "vodafone NZ");
  EXPECT_EQ(get_str(KEY_NETWORK_NAME), "TelstraClear");

  char name[LIB3G_NAME_SIZE] = "untouched";
  EXPECT_EQ(get_provider_name(handle(), name), 0);
  EXPECT_STREQ(name, "TelstraClear");
  // With a number starting with 53005 the name published above does not come back, so
  // get_provider_name goes by the cached IMSI. It returns 0 both times, so the return code does
  // not tell whether a name was written.
  write_file("/var/config/imsi", "530051234567890");
  char other[LIB3G_NAME_SIZE] = "untouched";
  EXPECT_EQ(get_provider_name(handle(), other), 0);
  EXPECT_STREQ(other, "untouched");
}

struct NetworkCase {
  std::string name;
  std::string imsi;
  int rc;
  std::string network;
};
void PrintTo(const NetworkCase &c, std::ostream *os) { *os << c.name; }

// The first five digits decide: 51011 is known, 51012 is not. What follows them is ignored, so the
// short fixed numbers and a trailing newline match as well. An unknown, short or empty number
// gives -1, and the buffer then holds "N/A" instead of staying untouched.
const NetworkCase kNetworkCases[] = {
    {"XL", "510110123456789", 0, "XL"},
    {"TELKOMSEL", "510100123456789", 0, "TELKOMSEL"},
    {"Flexi", "510000123456789", 0, "Flexi"},
    {"3", "510890123456789", 0, "3"},
    {"esia", "510990000", 0, "esia"},
    {"Smart with newline", "510090000\n", 0, "Smart"},
    {"unknown MNC", "510120123456789", -1, "N/A"},
    {"not Indonesian", "262011234567890", -1, "N/A"},
    {"MCC alone", "510", -1, "N/A"},
    {"empty", "", -1, "N/A"},
};

using IndonesianNetworkTest = OperatorTable<NetworkCase>;

TEST_P(IndonesianNetworkTest, IndonesianNetworkFromTheImsi) {
  const NetworkCase &c = GetParam();
  write_file("/var/config/imsi", c.imsi);
  char name[LIB3G_NAME_SIZE] = "untouched";
  EXPECT_EQ(get_ind_network_name(name), c.rc);
  EXPECT_STREQ(name, c.network.c_str());
}

INSTANTIATE_TEST_SUITE_P(Imsis, IndonesianNetworkTest,
                         ::testing::ValuesIn(kNetworkCases), CaseName());

struct SelectedCase {
  std::string name;
  Strings replies;
  // 1 for a selected operator, 0 for the mode alone, 3 when no attempt brought a usable answer.
  int rc;
  Strings logs;
  std::vector<long long> sleeps;
  size_t queries;
};
void PrintTo(const SelectedCase &c, std::ostream *os) { *os << c.name; }

// The first two failures each log a line and sleep 5000000 microseconds, five seconds; the third
// returns 3 without either, hence three queries but two sleeps. Silence and an answer without
// COPS: take the same path and differ in the log text. The logged answer runs from COPS: to the
// end of the OK line, so the report behind it in the second row is left out.
const std::vector<SelectedCase> kSelectedCases = {
    {"operator selected",
     {"\r\n+COPS: 0,0,\"vodafone ES\",2\r\n\r\nOK\r\n"},
     1,
     {"Get COPS string [COPS: 0,0,\"vodafone ES\",2\r\n\r\nOK\r\n] from "
      "Modem"},
     {},
     1},
    {"mode alone",
     {"\r\n+COPS: 0\r\n\r\nOK\r\n\r\n^RSSI:19\r\n"},
     0,
     {"Get COPS string [COPS: 0\r\n\r\nOK\r\n] from Modem",
      "Not any operator is connected, just reinitial the RF."},
     {},
     1},
    {"silent once",
     {"", "\r\n+COPS: 0,2,\"26201\",2\r\n\r\nOK\r\n"},
     1,
     {"Get COPS failed [1] times",
      "Get COPS string [COPS: 0,2,\"26201\",2\r\n\r\nOK\r\n] from Modem"},
     {5000000},
     2},
    {"silent",
     {""},
     3,
     {"Get COPS failed [1] times", "Get COPS failed [2] times"},
     {5000000, 5000000},
     3},
    {"ERROR",
     {"\r\nERROR\r\n"},
     3,
     {"Get wrong  response [\r\nERROR\r\n]",
      "Get wrong  response [\r\nERROR\r\n]"},
     {5000000, 5000000},
     3},
};

using OperatorSelectedTest = OperatorTable<SelectedCase>;

TEST_P(OperatorSelectedTest, OperatorSelectedCheck) {
  const SelectedCase &c = GetParam();
  // This check asks on /dev/modem, not on the /dev/modem2 of the name query. A list with one reply
  // repeats it at each attempt.
  modem().on_seq("AT+COPS?\r", c.replies, "/dev/modem");
  EXPECT_EQ(check_cops_string_isp(), c.rc);
  Strings logs;
  for (const auto &l : fakes_->logs) {
    EXPECT_EQ(l.priority, LOG_USER | LOG_DEBUG);
    logs.push_back(l.line);
  }
  EXPECT_EQ(logs, c.logs);
  EXPECT_EQ(fakes_->sleeps_us, c.sleeps);
  EXPECT_EQ(calls(), Strings(c.queries, "/dev/modem AT+COPS?\\r 1,0"));
}

INSTANTIATE_TEST_SUITE_P(Replies, OperatorSelectedTest,
                         ::testing::ValuesIn(kSelectedCases), CaseName());

struct SelectedReplyCase {
  std::string name;
  std::string reply;
  int rc;
};
void PrintTo(const SelectedReplyCase &c, std::ostream *os) { *os << c.name; }

const std::vector<SelectedReplyCase> kSelectedReplies = {
    {"Huawei E303 no network", "\r\n+COPS: 0\r\n\r\nOK\r\n", 0},
    {"Orange F", "\r\n+COPS: 0,0,\"Orange F\",2\r\n\r\nOK\r\n", 1},
};

using OperatorSelectedReportsTest = OperatorTable<SelectedReplyCase>;

TEST_P(OperatorSelectedReportsTest,
       UnsolicitedReportsDoNotChangeTheSelectedCheck) {
  const SelectedReplyCase &c = GetParam();
  modem().on("AT+COPS?\r", c.reply, "/dev/modem");
  EXPECT_EQ(check_cops_string_isp(), c.rc);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, OperatorSelectedReportsTest,
    ::testing::ValuesIn(with_every_report(kSelectedReplies)), CaseName());

using Lc5730ReportsTest = OperatorTable<ReplyCase>;

TEST_P(Lc5730ReportsTest, UnsolicitedReportsDoNotChangeTheSystemInfo) {
  attach_modem(0x1ab7, 0x5730);
  write_file("/tmp/set_LC5730", "1\n");
  modem().on("AT+COPS?\r", "\r\n+COPS: 0,1,\"CMCC\",7\r\n\r\nOK\r\n");
  modem().on("AT^SYSINFO\r", GetParam().reply);
  EXPECT_EQ(query().service_type, 0);
  expect_echo_files(fakes_->shell_commands, reader(),
                    Strings{"echo 1 > /tmp/roam",
                            "echo 0 > /tmp/service_type"});
}

INSTANTIATE_TEST_SUITE_P(
    Replies, Lc5730ReportsTest,
    ::testing::ValuesIn(with_every_report(std::vector<ReplyCase>{
        {"LC5730 roaming on GSM", "\r\n^SYSINFO:2,3,1,3,1\r\n\r\nOK\r\n"}})),
    CaseName());

}  // namespace
