// auto_apn: the provider table made from the database, its lookup, and the
// program as the open runs it, against the store and the IMSI cache under
// a scratch root. The tests use the table made from the sample database
// (sample-providers.xml), whatever the build's own table was made from.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "case_names.h"
#include "firmware_root.h"
#include "lib_3g.h"
#include "provider_table.h"

namespace auto_apn {
extern const ProviderTable kSampleProviderTable;
}  // namespace auto_apn

namespace l3gtest {
namespace {

using auto_apn::find_provider;
using auto_apn::kProviderTable;
using auto_apn::kSampleProviderTable;
using auto_apn::ProviderChoice;
using auto_apn::ProviderTable;

// ---- The lookup ----

struct LookupCase {
  std::string name;
  std::string imsi;
  std::string network;  // "" when none is found
  std::string operator_name;
  std::string apn;
  std::string user;
  std::string password;
};
void PrintTo(const LookupCase &c, std::ostream *os) { *os << c.name; }

class Lookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookup, ChoosesTheOperatorsInternetApn) {
  const LookupCase &c = GetParam();
  ProviderChoice got{};
  const bool found = find_provider(kSampleProviderTable, c.imsi, got);
  ASSERT_EQ(found, !c.network.empty());
  if (!found) return;
  EXPECT_EQ(got.network, c.network);
  EXPECT_EQ(got.name, c.operator_name);
  EXPECT_EQ(got.apn, c.apn);
  EXPECT_EQ(got.user, c.user);
  EXPECT_EQ(got.password, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    SampleDatabase, Lookup,
    ::testing::Values(
        // Two-digit MNCs. Vodafone lists its MMS APN first and two
        // internet APNs (contract, then prepaid): the first internet one.
        LookupCase{"Vodafone UK 234 15", "234159876543210", "23415", "Vodafone",
                   "internet", "web", "web"},
        // O2 lists its WAP APN first.
        LookupCase{"O2 UK 234 10", "234101234567890", "23410", "O2",
                   "mobile.o2.co.uk", "o2web", "password"},
        LookupCase{"EE 234 30", "234301234567890", "23430", "EE", "everywhere",
                   "eesecure", "secure"},
        // Three-digit MNC, no user name or password.
        LookupCase{"AT&T 310 410", "310410123456789", "310410", "AT&T",
                   "broadband", "", ""},
        // 722 34 and 722 340 and 722 341 are all in the table: the
        // three-digit code wins, and the two-digit one takes the rest.
        LookupCase{"Arnet 722 340", "722340111111111", "722340", "Arnet",
                   "arnet.personal.com", "", ""},
        LookupCase{"Personal 722 341", "722341111111111", "722341", "Personal",
                   "gprs.personal.com", "gprs", "adgj"},
        LookupCase{"Personal 722 34 by two digits", "722345111111111", "72234",
                   "Personal", "gprs.personal.com", "gprs", "adgj"},
        // The network's owner before resellers on its code.
        LookupCase{"E-Plus primary before simyo", "262031234567890", "26203",
                   "E-Plus", "internet.eplus.de", "eplus", "gprs"},
        LookupCase{"T-Mobile CZ before a reseller", "230011234567890", "23001",
                   "T-Mobile", "internet.t-mobile.cz", "gprs", "gprs"},
        // First and last rows of the table.
        LookupCase{"first row", "23001", "23001", "T-Mobile",
                   "internet.t-mobile.cz", "gprs", "gprs"},
        LookupCase{"last row", "722341", "722341", "Personal",
                   "gprs.personal.com", "gprs", "adgj"},
        // Not in the table: China Telecom's CDMA network, an operator with
        // only an MMS APN, a code below the first row and above the last.
        LookupCase{"China Telecom 460 03 absent", "460036541234567", "", "", "",
                   "", ""},
        LookupCase{"Lyca Mobile MMS only", "234261234567890", "", "", "", "",
                   ""},
        LookupCase{"below the first row", "001011234567890", "", "", "", "",
                   ""},
        LookupCase{"above the last row", "999991234567890", "", "", "", "", ""},
        LookupCase{"four digits", "2341", "", "", "", "", ""},
        LookupCase{"not digits", "23415abc", "23415", "Vodafone", "internet",
                   "web", "web"},
        LookupCase{"letters in the code", "2341x9876543210", "", "", "", "",
                   ""}),
    CaseName());

// ---- The tables as data ----

void expect_sound(const ProviderTable &t) {
  ASSERT_GT(t.count, 0u);
  ASSERT_GT(t.strings_size, 0u);
  EXPECT_EQ(t.strings[0], '\0');                   // offset 0: ""
  EXPECT_EQ(t.strings[t.strings_size - 1], '\0');  // the pool ends a string
  for (size_t i = 0; i < t.count; ++i) {
    const auto &row = t.entries[i];
    // Five or six digits behind the leading 1, strictly ascending.
    EXPECT_TRUE((row.network >= 100000 && row.network <= 199999) ||
                (row.network >= 1000000 && row.network <= 1999999))
        << row.network;
    if (i > 0) {
      EXPECT_LT(t.entries[i - 1].network, row.network);
    }
    for (uint16_t offset : {row.name, row.apn, row.user, row.password}) {
      ASSERT_LT(offset, t.strings_size);
      // Each offset starts a string.
      EXPECT_TRUE(offset == 0 || t.strings[offset - 1] == '\0') << offset;
    }
    EXPECT_NE(t.strings[row.apn], '\0') << "a row without an APN";
  }
}

TEST(ProviderTable, SampleIsSortedAndSound) {
  expect_sound(kSampleProviderTable);
  EXPECT_EQ(kSampleProviderTable.count, 11u);
}

TEST(ProviderTable, BuildsTableIsSortedAndSound) {
  expect_sound(kProviderTable);
  // Every row is found by its own code (the bare code: behind a
  // five-digit one, more digits may make a six-digit code of the table).
  for (size_t i = 0; i < kProviderTable.count; ++i) {
    const std::string code =
        std::to_string(kProviderTable.entries[i].network).substr(1);
    ProviderChoice c{};
    ASSERT_TRUE(find_provider(kProviderTable, code, c)) << code;
    EXPECT_EQ(c.network, code);
  }
  // Small enough for a router's flash: the real database's table is about
  // 20 KB.
  EXPECT_LT(auto_apn::table_bytes(kProviderTable), 40000u);
}

// ---- The program, against the store ----

class AutoApn : public FirmwareRoot {
 protected:
  ProcessResult run_auto_apn(const std::vector<std::string> &args = {}) {
    return run(L3G_AUTO_APN_SAMPLE, args, {});
  }
  void expect_published(const std::string &apn, const std::string &user,
                        const std::string &password, int source,
                        const std::string &operator_name,
                        const std::string &network) {
    EXPECT_EQ(store_text(KEY_3G_APN), apn);
    EXPECT_EQ(store_text(KEY_3G_APN_USER), user);
    EXPECT_EQ(store_text(KEY_3G_APN_PASSWORD), password);
    EXPECT_EQ(store_int(KEY_3G_APN_SOURCE), source);
    EXPECT_EQ(store_text(KEY_3G_APN_OPERATOR), operator_name);
    EXPECT_EQ(store_text(KEY_3G_APN_NETWORK), network);
  }
};

TEST_F(AutoApn, ChoosesByTheStoredImsi) {
  put_text(KEY_IMSI, "310410123456789");
  const ProcessResult r = run_auto_apn();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  expect_published("broadband", "", "", LIB3G_APN_FROM_DATABASE, "AT&T",
                   "310410");
  EXPECT_NE(r.err.find("APN \"broadband\" of AT&T (network 310410) from the "
                       "provider table"),
            std::string::npos)
      << r.err;
}

// A CDMA (EV-DO) card dials without an APN: the published source says so,
// and its IMSI is not even looked at (the stored one would have chosen
// Vodafone's APN; the modem is not asked: there is none here).
TEST_F(AutoApn, ACdmaCardGetsNoApnAndNothingIsAsked) {
  put_int(KEY_MODEM_VID, 0x19f5);
  put_int(KEY_MODEM_PID, 0x9901);
  put_text(KEY_IMSI, "234159876543210");
  put_file("/var/config/imsi", "234159876543210\n");
  const ProcessResult r = run_auto_apn();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  expect_published("", "", "", LIB3G_APN_FROM_CDMA, "", "");
  EXPECT_NE(r.err.find("CDMA (EV-DO) modem 19f5:9901 dials without an APN"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("IMSI"), std::string::npos) << r.err;
  // A UMTS stick with the same IMSI gets its operator's APN.
  put_int(KEY_MODEM_VID, 0x12d1);
  put_int(KEY_MODEM_PID, 0x1001);
  EXPECT_EQ(run_auto_apn().exit_code, 0);
  expect_published("internet", "web", "web", LIB3G_APN_FROM_DATABASE,
                   "Vodafone", "23415");
}

TEST_F(AutoApn, ChoosesByTheImsiCacheWithItsNewline) {
  // The firmware's "echo ... > /var/config/imsi" ends the line.
  put_file("/var/config/imsi", "234159876543210\n");
  const ProcessResult r = run_auto_apn();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  expect_published("internet", "web", "web", LIB3G_APN_FROM_DATABASE,
                   "Vodafone", "23415");
  // The password is published, never logged.
  EXPECT_EQ(r.err.find("web"), std::string::npos) << r.err;
}

TEST_F(AutoApn, KeepsTheUsersApn) {
  put_text(KEY_IMSI, "234159876543210");
  put_text(KEY_APN, "corporate.example");
  put_text(KEY_APN_USER, "alice");
  put_text(KEY_APN_PASSWORD, "s3cret");
  const ProcessResult r = run_auto_apn();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  expect_published("corporate.example", "alice", "s3cret", LIB3G_APN_FROM_USER,
                   "", "");
  // The setting itself is untouched.
  EXPECT_EQ(store_text(KEY_APN), "corporate.example");
  EXPECT_NE(r.err.find("APN \"corporate.example\" set by the user kept"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
}

TEST_F(AutoApn, ToolsShowThePasswordsAsStars) {
  put_text(KEY_APN, "corporate.example");
  put_text(KEY_APN_PASSWORD, "s3cret");
  ASSERT_EQ(run_auto_apn().exit_code, 0);
  const ProcessResult r = run(L3G_3GCTL, {"keys"}, {});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("KEY_3G_APN str corporate.example"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("KEY_APN_PASSWORD str ****"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("KEY_3G_APN_PASSWORD str ****"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
}

TEST_F(AutoApn, RefusesAUsersApnThatWouldBreakTheDialCommand) {
  put_text(KEY_IMSI, "234159876543210");
  put_text(KEY_APN, "internet\",\"x");
  const ProcessResult r = run_auto_apn();
  EXPECT_EQ(r.exit_code, 1);
  // Nothing dialled: neither the user's APN nor the table's in its place.
  expect_published("", "", "", LIB3G_APN_FROM_NONE, "", "");
  EXPECT_NE(r.err.find("APN set by the user refused"), std::string::npos)
      << r.err;
}

TEST_F(AutoApn, ANetworkNotInTheTableClearsAnEarlierChoice) {
  // A Vodafone SIM first, then the CDMA stick's China Telecom card.
  put_text(KEY_IMSI, "234159876543210");
  ASSERT_EQ(run_auto_apn().exit_code, 0);
  put_text(KEY_IMSI, "460036541234567");
  const ProcessResult r = run_auto_apn();
  EXPECT_EQ(r.exit_code, 1);
  expect_published("", "", "", LIB3G_APN_FROM_NONE, "", "");
  EXPECT_NE(r.err.find("no APN known for the network of IMSI 460036..."),
            std::string::npos)
      << r.err;
  // The rest of the IMSI is never logged.
  EXPECT_EQ(r.err.find("6541234567"), std::string::npos) << r.err;
}

TEST_F(AutoApn, WithoutAnImsiPublishesNone) {
  // No stored IMSI, no cache, no modem behind /dev/modem2.
  const ProcessResult r = run_auto_apn();
  EXPECT_EQ(r.exit_code, 1);
  expect_published("", "", "", LIB3G_APN_FROM_NONE, "", "");
  EXPECT_NE(r.err.find("no IMSI"), std::string::npos) << r.err;
}

TEST_F(AutoApn, ShowPrintsTheChoiceWithoutTheStore) {
  const ProcessResult r = run_auto_apn({"--show", "722345111111111"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "network 72234\noperator Personal\napn gprs.personal.com\n"
            "user gprs\npassword adgj\n");
  // No user name or password in the database: the field's name alone.
  EXPECT_EQ(run_auto_apn({"--show", "310410123456789"}).out,
            "network 310410\noperator AT&T\napn broadband\nuser\npassword\n");
  EXPECT_EQ(store_int(KEY_3G_APN_SOURCE), -12345);
  const ProcessResult unknown = run_auto_apn({"--show", "46003"});
  EXPECT_EQ(unknown.exit_code, 1);
  EXPECT_EQ(unknown.err,
            "auto_apn: network 46003... is not in the provider table: set "
            "the APN yourself (KEY_APN)\n");
}

// A bad command line: one line naming the fault, the way to the help, and
// the bad-argument status; the store is never touched.
struct BadShow {
  std::string name;
  std::vector<std::string> args;
  std::string fault;
};
void PrintTo(const BadShow &c, std::ostream *os) { *os << c.name; }

class AutoApnArguments : public AutoApn,
                         public ::testing::WithParamInterface<BadShow> {};

TEST_P(AutoApnArguments, NameTheFaultAndTheHelp) {
  const ProcessResult r = run_auto_apn(GetParam().args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err,
            "auto_apn: " + GetParam().fault + "\nTry 'auto_apn --help'.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(store_int(KEY_3G_APN_SOURCE), -12345);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, AutoApnArguments,
    ::testing::Values(
        BadShow{"show_without_imsi", {"--show"}, "--show takes an IMSI"},
        BadShow{"show_letters",
                {"--show", "abc"},
                "--show: 'abc' is not an IMSI (5 to 15 digits, such as "
                "234159876543210)"},
        BadShow{"show_too_long",
                {"--show", "2341598765432101"},
                "--show: '2341598765432101' is not an IMSI (5 to 15 digits, "
                "such as 234159876543210)"},
        BadShow{"unknown", {"--bogus"}, "unknown argument '--bogus'"},
        BadShow{"table_and_more",
                {"--table", "x"},
                "too many arguments after --table"}),
    CaseName());

TEST_F(AutoApn, Version) {
  const ProcessResult r = run_auto_apn({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "auto_apn (lib_3g) " LIB3G_VERSION "\n");
}

TEST_F(AutoApn, TableSaysItsSizeAndSource) {
  const ProcessResult r = run_auto_apn({"--table"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("networks 11\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("source sample-providers.xml"), std::string::npos)
      << r.out;
}

TEST_F(AutoApn, HelpAndBadArguments) {
  const ProcessResult help = run_auto_apn({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char *key :
       {"KEY_APN", "KEY_3G_APN", "KEY_3G_APN_SOURCE", "KEY_IMSI"})
    EXPECT_NE(help.out.find(key), std::string::npos) << key;
  EXPECT_EQ(run_auto_apn({"--bogus"}).exit_code, 2);
}

}  // namespace
}  // namespace l3gtest
