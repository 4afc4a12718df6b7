#include <stdlib.h>
#include <syslog.h>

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
#include "varstore.h"

namespace {

using l3gtest::CaseName;
using l3gtest::FakeModem;
using l3gtest::with_every_report;
using Strings = std::vector<std::string>;

// One entry of the fake's call record, compared whole: the port, the command with its carriage
// return spelled as backslash and r, then two numbers. A change in any of these fails the tests.
const std::string kCimiCall = "/dev/modem2 AT+CIMI\\r 1,0";

class ImsiTest : public l3gtest::StatusQueryTest {
 protected:
  void SetUp() override {
    StatusQueryTest::SetUp();
    attach_modem(0x12d1, 0x1001);  // Huawei E1550
  }
  struct Result {
    int rc;
    std::string imsi;
  };
  // The buffer starts as "untouched", so a test can tell a result that was not written from an
  // empty one that was. The copy into std::string ends at the first NUL, so a shortened number
  // must come back terminated.
  Result query() {
    char imsi[LIB3G_IMSI_SIZE] = "untouched";
    const int rc = get_imsi(imsi);
    return {rc, imsi};
  }
  void drop_cache() { remove(rooted("/var/config/imsi").c_str()); }
};

// A test of ImsiTest over a table of cases.
template <class Case>
class ImsiTable : public ImsiTest,
                  public ::testing::WithParamInterface<Case> {};

// An imsi of "untouched" means the buffer was not written, "" that it was emptied. A cache of
// nullopt means that no file exists afterwards. Both can go with rc 0, so rc alone does not prove
// that a number was read.
struct IdentityCase {
  std::string name;
  std::string reply;
  int rc;
  std::string imsi;
  std::optional<std::string> cache;
};
// GoogleTest finds PrintTo by argument type and uses it to show a parameter. The name alone keeps
// the reply's control characters out of the output.
void PrintTo(const IdentityCase &c, std::ostream *os) { *os << c.name; }

// FakeModem::kFail lives in another file: the table is built when the
// tests are registered, not at static initialisation.
std::vector<IdentityCase> identity_cases() {
  const std::string digits40 = "2620112345678901234567890123456789012345";
  const std::string first31 = digits40.substr(0, 31);
  return {
      {"Huawei E1550", "\r\n262011234567890\r\n\r\nOK\r\n", 0,
       "262011234567890", "262011234567890"},
      {"Sierra MC8775, echo on", "AT+CIMI\r\r\n310260123456789\r\n\r\nOK\r\n",
       0, "310260123456789", "310260123456789"},
      {"ZTE MF627, echo, \\n only", "AT+CIMI\r\n\n510101234567890\n\nOK\n", 0,
       "510101234567890", "510101234567890"},
      // Returned as the modem gave them, but no IMSI (5 to 15 digits): the
      // firmware's cache never gets them.
      {"echo, 40 digits", "AT+CIMI\r\r\n" + digits40 + "\r\n\r\nOK\r\n", 0,
       first31, std::nullopt},
      {"40 digits", "\r\n" + digits40 + "\r\n\r\nOK\r\n", 0, first31,
       std::nullopt},
      {"echo, shell text", "AT+CIMI\r\r\n26201$(reboot)\r\n\r\nOK\r\n", 0,
       "26201$(reboot)", std::nullopt},
      {"4 digits", "\r\n2620\r\n\r\nOK\r\n", 0, "2620", std::nullopt},
      {"16 digits", "\r\n2620112345678901\r\n\r\nOK\r\n", 0, "2620112345678901",
       std::nullopt},
      {"5 digits", "\r\n26201\r\n\r\nOK\r\n", 0, "26201", "26201"},
      {"60 non-digits", std::string(60, '.') + "262011234567890\r\nOK\r\n", 0,
       "262011234567890", "262011234567890"},
      {"61 non-digits", std::string(61, '.') + "262011234567890\r\nOK\r\n", 0,
       "", std::nullopt},
      {"no digits", "\r\nOK\r\n", 0, "", std::nullopt},
      {"echo, empty line", "AT+CIMI\r\r\n\r\nOK\r\n", 0, "untouched",
       std::nullopt},
      {"echo, no line end", "AT+CIMI\r\r\n262011234567890", 0, "untouched",
       std::nullopt},
      {"echo, line of 95", "AT+CIMI\r\r\n" + std::string(95, '1') + "\r\n", 0,
       "untouched", std::nullopt},
      {"echo, too short", "AT+CIMI\r\r\n12\r", -1, "untouched", std::nullopt},
      {"echo, no digit", "AT+CIMI\r\r\nabc\r\n\r\nOK\r\n1", -1, "untouched",
       std::nullopt},
      {"ERROR", "\r\nERROR\r\n", -1, "untouched", std::nullopt},
      {"no SIM", "\r\n+CME ERROR: 10\r\n", -1, "untouched", std::nullopt},
      {"silent", "", -1, "untouched", std::nullopt},
      {"failed", FakeModem::kFail, -1, "untouched", std::nullopt},
  };
}

using ImsiIdentityTest = ImsiTable<IdentityCase>;

TEST_P(ImsiIdentityTest, IdentityAnswers) {
  const IdentityCase &c = GetParam();
  drop_cache();
  modem().on("AT+CIMI\r", c.reply, "/dev/modem2");
  const Result r = query();
  EXPECT_EQ(r.rc, c.rc);
  EXPECT_EQ(r.imsi, c.imsi);
  EXPECT_EQ(read_file("/var/config/imsi"), c.cache);
  EXPECT_EQ(calls(), Strings{kCimiCall});
}

INSTANTIATE_TEST_SUITE_P(Replies, ImsiIdentityTest,
                         ::testing::ValuesIn(identity_cases()), CaseName());

struct ReplyCase {
  std::string name;
  std::string reply;
};
void PrintTo(const ReplyCase &c, std::ostream *os) { *os << c.name; }

const std::vector<ReplyCase> kCapturedImsi = {
    {"Huawei E1550", "\r\n262011234567890\r\n\r\nOK\r\n"},
    {"Huawei E160, echo", "AT+CIMI\r\r\n262011234567890\r\n\r\nOK\r\n"},
};

using ImsiReportsTest = ImsiTable<ReplyCase>;

// A report can hold digits of its own, as ^RSSI:19 does. The cache file is checked too, since a
// wrong number there would also be returned by later calls.
TEST_P(ImsiReportsTest, UnsolicitedReportsAreNeitherTheImsiNorCached) {
  drop_cache();
  modem().on("AT+CIMI\r", GetParam().reply);
  const Result r = query();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.imsi, "262011234567890");
  EXPECT_EQ(read_file("/var/config/imsi"), "262011234567890");
}

INSTANTIATE_TEST_SUITE_P(Replies, ImsiReportsTest,
                         ::testing::ValuesIn(with_every_report(kCapturedImsi)),
                         CaseName());

TEST_F(ImsiTest, SignalReportAloneIsNoImsi) {
  drop_cache();
  modem().on("AT+CIMI\r", "\r\n^RSSI:19\r\n");
  EXPECT_EQ(query().imsi, "");
  EXPECT_FALSE(exists("/var/config/imsi"));
}

struct CacheCase {
  std::string name;
  std::string cache;
};
void PrintTo(const CacheCase &c, std::ostream *os) { *os << c.name; }

const CacheCase kCacheCases[] = {
    {"IMSI", "262011234567890"},
    {"shell line with newline", "510090000\n"},
    {"newline alone", "\n"},
};

using ImsiCacheTest = ImsiTable<CacheCase>;

// The content comes back byte for byte, newline included and with no check for digits. A lone
// newline counts as content, while an empty file does not, as CacheIsTrusted shows.
TEST_P(ImsiCacheTest, CachedLineIsTrusted) {
  const CacheCase &c = GetParam();
  write_file("/var/config/imsi", c.cache);
  const Result r = query();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.imsi, c.cache);
  EXPECT_TRUE(calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Caches, ImsiCacheTest,
                         ::testing::ValuesIn(kCacheCases), CaseName());

TEST_F(ImsiTest, CacheIsTrusted) {
  // The store is opened and closed once before the query and once after it. Equal handle numbers
  // are the sign that get_imsi closed the handle it opened.
  const int before = open_varstore(0, 0);
  close_varstore(before);
  // A line longer than the buffer: its first 31 characters.
  write_file("/var/config/imsi", std::string(40, '7'));
  EXPECT_EQ(query().imsi, std::string(31, '7'));
  EXPECT_TRUE(calls().empty());
  // The call's own store handle was given back.
  const int after = open_varstore(0, 0);
  EXPECT_EQ(after, before);
  close_varstore(after);

  // An empty cache file is ignored.
  write_file("/var/config/imsi", "");
  modem().on("AT+CIMI\r", "\r\n262011234567890\r\n\r\nOK\r\n");
  EXPECT_EQ(query().imsi, "262011234567890");
  EXPECT_EQ(calls(), Strings{kCimiCall});
}

// The store directory is pointed at a regular file, so the store cannot be opened. The query then
// returns -1 and leaves the buffer alone, although the cache holds a number.
TEST_F(ImsiTest, NoStoreNoQuery) {
  write_file("/var/config/imsi", "262011234567890");
  // Copied into a std::string because setenv may invalidate the pointer from getenv. The variable
  // must be set by now, as a null pointer cannot become a string.
  const std::string dir = getenv("VARSTORE_DIR");
  setenv("VARSTORE_DIR", rooted("/var/config/imsi").c_str(), 1);
  const Result r = query();
  setenv("VARSTORE_DIR", dir.c_str(), 1);
  EXPECT_EQ(r.rc, -1);
  EXPECT_EQ(r.imsi, "untouched");
}

TEST_F(ImsiTest, CardWithoutImsiQueryGetsItsFixedImsi) {
  attach_modem(0x1726, 0x1000);
  Result r = query();
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.imsi, "510090000");
  // The cache holds what the firmware's "echo 510090000 > /var/config/imsi"
  // wrote, written by the library without a shell.
  EXPECT_TRUE(fakes_->shell_commands.empty());
  EXPECT_EQ(read_file("/var/config/imsi"), "510090000\n");
  // The next call reads that line, newline and all.
  r = query();
  EXPECT_EQ(r.imsi, "510090000\n");
  EXPECT_TRUE(calls().empty());
}

TEST_F(ImsiTest, ImsiFileIdWinsOverTheStore) {
  // The store names another modem; the hot-plug file decides.
  write_file("/var/usbserial", "1 1726 1000\n");
  EXPECT_EQ(query().imsi, "510090000");
  EXPECT_TRUE(calls().empty());
}

struct GrowellCase {
  std::string name;
  std::string hspn;
  std::string imsi;  // "" when the card's name is not known
  // The line is logged once a name has been cut out of the reply, even an unknown one; it then
  // ends after the equals sign and a blank. With no name there is no line.
  bool logged;
};
void PrintTo(const GrowellCase &c, std::ostream *os) { *os << c.name; }

const GrowellCase kGrowellCases[] = {
    {"INDOSAT M3", "\r\n*GW*UIM:HSPN::INDOSAT M3\r\n\r\nOK\r\n", "510030000",
     true},
    {"esia", "\r\n*GW*UIM:HSPN::esia\r\n\r\nOK\r\n", "510990000", true},
    {"TELKOMFlexi line feeds", "\r\n*GW*UIM:HSPN::TELKOMFlexi\n\nOK\n",
     "510000000", true},
    {"mobile-8 signal report inside",
     "\r\n*GW*UIM:HSPN::mobile-8\r\n\r\n^RSSI:9\r\n\r\nOK\r\n", "510280000",
     true},
    {"Telkomsel unknown", "\r\n*GW*UIM:HSPN::Telkomsel\r\n\r\nOK\r\n", "",
     true},
    {"Indosat case counts", "\r\n*GW*UIM:HSPN::Indosat\r\n\r\nOK\r\n", "",
     true},
    {"no line end no OK", "\r\n*GW*UIM:HSPN::INDOSAT", "", false},
    {"ERROR", "\r\nERROR\r\n", "", false},
    {"silent", "", "", false},
};

using GrowellTest = ImsiTable<GrowellCase>;

// The operator name is asked for first, on its own port. A known name settles the number and
// AT+CIMI is not sent; otherwise /dev/modem2 is asked and its 510101234567890 is returned and
// cached.
TEST_P(GrowellTest, GrowellCardOperatorName) {
  const GrowellCase &c = GetParam();
  attach_modem(0x0eab, 0x2003);
  drop_cache();
  modem().on("AT*GW*UIM:HSPN?\r", c.hspn, "/dev/ttyUSB1");
  modem().on("AT+CIMI\r", "\r\n510101234567890\r\n\r\nOK\r\n", "/dev/modem2");
  const Result r = query();
  EXPECT_EQ(r.rc, 0);
  const std::string imsi = c.imsi.empty() ? "510101234567890" : c.imsi;
  EXPECT_EQ(r.imsi, imsi);
  EXPECT_EQ(read_file("/var/config/imsi"), imsi);
  Strings expected{"/dev/ttyUSB1 AT*GW*UIM:HSPN?\\r 1,0"};
  if (c.imsi.empty()) expected.push_back(kCimiCall);
  EXPECT_EQ(calls(), expected);
  EXPECT_EQ(fakes_->logged("GET GROWELL CARD IMSI = " + c.imsi), c.logged);
  if (c.logged) {
    EXPECT_EQ(fakes_->logs.front().priority, LOG_INFO);
    EXPECT_EQ(fakes_->logs.front().line, "GET GROWELL CARD IMSI = " + c.imsi);
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, GrowellTest,
                         ::testing::ValuesIn(kGrowellCases), CaseName());

struct ZtePortCase {
  std::string name;
  std::string at_reply;
  std::string port;
};
void PrintTo(const ZtePortCase &c, std::ostream *os) { *os << c.name; }

const ZtePortCase kZtePortCases[] = {
    {"own port answers", "\r\nOK\r\n", "/dev/ttyUSB1"},
    {"own port silent", "", "/dev/modem2"},
    {"own port ERROR", "\r\nERROR\r\n", "/dev/modem2"},
};

using ZtePortTest = ImsiTable<ZtePortCase>;

// The modem's own port is probed with a bare AT. OK moves AT+CIMI there, while silence and ERROR
// both fall back to /dev/modem2. The ordered call list allows one probe and one query.
TEST_P(ZtePortTest, ZteModemIsAskedOnItsOwnPortWhenItAnswers) {
  const ZtePortCase &c = GetParam();
  attach_modem(0x19d2, 0x0031);
  drop_cache();
  modem().on("AT\r", c.at_reply, "/dev/ttyUSB1");
  modem().on("AT+CIMI\r", "\r\n510101234567890\r\n\r\nOK\r\n", c.port);
  EXPECT_EQ(query().imsi, "510101234567890");
  EXPECT_EQ(calls(),
            (Strings{"/dev/ttyUSB1 AT\\r 1,0", c.port + " AT+CIMI\\r 1,0"}));
}

INSTANTIATE_TEST_SUITE_P(Ports, ZtePortTest, ::testing::ValuesIn(kZtePortCases),
                         CaseName());

}  // namespace
