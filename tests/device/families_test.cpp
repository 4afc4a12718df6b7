// Identity of the attached modem and the family tables.
#include "device/families.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"

namespace {

using lib3g::UsbId;

// Every family table: its entry count, first and last rows, no row twice
// (a doubled row would hide a missing one), and each row known to the
// family's test.
struct TableCase {
  const char *name;  // the family
  // Points at the library's own table, not at a copy, so rows and size describe what the library
  // really holds.
  const UsbId *rows;
  size_t size;
  // Written by hand in the instantiation below, while size is read from the table. A row added to
  // or dropped from a library table fails the test until the count here is changed too.
  size_t expected_size;
  UsbId first;
  UsbId last;
  // Null where there is no test by vendor and product: is_tdscdma_card() takes no arguments and
  // judges the attached modem, so the TD-SCDMA rows get no membership check here.
  int (*test)(int vendor, int product);
};

// The span brings the table's real length into size, beside the count the caller expects, so that
// the test can compare the two.
TableCase table(const char *family, std::span<const UsbId> t, size_t expected,
                UsbId first, UsbId last, int (*test)(int, int)) {
  return {family, t.data(), t.size(), expected, first, last, test};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TableCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const TableCase &c, std::ostream *os) { *os << c.name; }

class FamilyTable : public ::testing::TestWithParam<TableCase> {};

// The first and last rows pin both ends of a table, so appending a row changes the expected count
// and the last ID together. EV-DO has a single row, hence the same ID twice.
INSTANTIATE_TEST_SUITE_P(
    Families, FamilyTable,
    ::testing::Values(
        table("Option", lib3g::kOptionFamily, 52, {0x0af0, 0x6711},
              {0x0af0, 0xd357}, is_option_card),
        table("TD-SCDMA", lib3g::kTdscdmaFamily, 6, {0x1ab7, 0x2000},
              {0x19d2, 0x0003}, nullptr),
        table("EV-DO", lib3g::kEvdoFamily, 1, {0x19f5, 0x9901},
              {0x19f5, 0x9901}, is_evdo_card),
        table("built-in module", lib3g::kBuiltinModuleFamily, 6,
              {0x0408, 0xea05}, {0x19d2, 0x1300}, is_builtin_module_card),
        table("alphanumeric operator", lib3g::kAlphanumericOperatorFamily, 5,
              {0x12d1, 0x1001}, {0x12d1, 0x140c}, change_3g_network_name),
        table("SkyLink PIN", lib3g::kSkylinkFamily, 6, {0x16d8, 0x5543},
              {0x05c6, 0x1000}, lib3g::is_skylink_card),
        table("/dev/ttyUSB2", lib3g::kTtyUsb2Family, 6, {0x1199, 0x6850},
              {0x1199, 0x6856}, lib3g::is_ttyusb2_port_card)),
    l3gtest::CaseName());

TEST_P(FamilyTable, CountsOrderAndMembership) {
  const TableCase &c = GetParam();
  EXPECT_EQ(c.size, c.expected_size);
  EXPECT_EQ(c.rows[0], c.first);
  EXPECT_EQ(c.rows[c.size - 1], c.last);
  // A doubled row is counted in size but enters the set once: 52 Option rows with one repeated
  // would leave 51 pairs, and the last check would fail although the count still looks right.
  std::set<std::pair<int, int>> distinct;
  for (size_t i = 0; i < c.size; ++i) {
    distinct.insert({c.rows[i].vendor, c.rows[i].product});
    if (c.test != nullptr) {
      // The family tests have to return exactly 1, not just a nonzero value. The IDs are printed
      // in hex so that a failing row can be found in the table.
      EXPECT_EQ(c.test(c.rows[i].vendor, c.rows[i].product), 1)
          << std::hex << c.rows[i].vendor << ":" << c.rows[i].product;
    }
  }
  EXPECT_EQ(distinct.size(), c.size);
}

// One call of a family test with a fixed pair; expected is the exact return value, 1 for a member
// and 0 for any other pair.
struct PairCase {
  const char *name;
  int (*test)(int, int);
  int vendor, product, expected;
};

void PrintTo(const PairCase &c, std::ostream *os) { *os << c.name; }

class FamilyPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(FamilyPair, PairsOutsideTheTablesAndVendorZero) {
  const PairCase &c = GetParam();
  EXPECT_EQ(c.test(c.vendor, c.product), c.expected) << c.name;
}

// Vendor and product must both match: 0af0:7a05 is an Option card, but 0af0:6901 and 12d1:7a05 are
// not. Vendor 0 does not act as a wildcard for a listed product. The Novatel test is the
// exception, as it goes by the vendor alone and accepts even product 0.
INSTANTIATE_TEST_SUITE_P(
    Pairs, FamilyPair,
    ::testing::Values(
        PairCase{"Option GlobeTrotter iCON 505", is_option_card, 0x0af0, 0x7a05,
                 1},
        PairCase{"Option vendor, unlisted product", is_option_card, 0x0af0,
                 0x6901, 0},
        PairCase{"Option product under another vendor", is_option_card, 0x12d1,
                 0x7a05, 0},
        PairCase{"EV-DO product with vendor 0", is_evdo_card, 0, 0x9901, 0},
        PairCase{"built-in product with vendor 0", is_builtin_module_card, 0,
                 0xea05, 0},
        PairCase{"Huawei E1550 short operator names", change_3g_network_name,
                 0x12d1, 0x1001, 1},
        PairCase{"Huawei E1550 is no Option", is_option_card, 0x12d1, 0x1001,
                 0},
        PairCase{"Sierra AC880U answers on ttyUSB2",
                 lib3g::is_ttyusb2_port_card, 0x1199, 0x6855, 1},
        PairCase{"Sierra built-in module not on ttyUSB2",
                 lib3g::is_ttyusb2_port_card, 0x1199, 0x68a3, 0},
        PairCase{"Novatel, any product", lib3g::is_novatel_vendor, 0x1410,
                 0x4400, 1},
        PairCase{"Novatel, product 0", lib3g::is_novatel_vendor, 0x1410, 0, 1},
        PairCase{"not Novatel", lib3g::is_novatel_vendor, 0x1411, 0x4400, 0}),
    l3gtest::CaseName());

class IdentityTest : public l3gtest::LibTest {};

struct UsbIdCase {
  std::string name;
  // nullopt means that no hot-plug file is written, an empty string that the file exists without
  // content. The two give different results, -1 and 0.
  std::optional<std::string> usbserial;
  // nullopt leaves the store untouched; a stored vendor of 0 is a separate case.
  std::optional<UsbId> store;
  int rc;
  UsbId id;  // from a caller preset of {0, 0}
};

void PrintTo(const UsbIdCase &c, std::ostream *os) { *os << c.name; }

// The library fixture comes from one base and the parameter from the other, since IdentityTest
// itself takes no parameter.
class UsbIdFromStoreThenHotplugFile
    : public IdentityTest,
      public ::testing::WithParamInterface<UsbIdCase> {};

TEST_P(UsbIdFromStoreThenHotplugFile, Read) {
  const UsbIdCase &c = GetParam();
  if (c.usbserial) write_file("/var/usbserial", *c.usbserial);
  if (c.store) set_usb_id(c.store->vendor, c.store->product);
  int vendor = 0, product = 0;
  EXPECT_EQ(get_usbserial_id(&vendor, &product), c.rc);
  EXPECT_EQ((UsbId{vendor, product}), c.id)
      << std::hex << vendor << ":" << product;
}

// The file's existence decides the result, and a nonzero stored vendor decides the ID. The file's
// numbers are hex without a prefix, after a leading field that is not part of the ID: "1 12d1
// 1001" gives 0x12d1 and 0x1001. With "1 12d1" and a stored 0:0x1003 the vendor comes from the
// file and the product stays the stored one.
INSTANTIATE_TEST_SUITE_P(
    Files, UsbIdFromStoreThenHotplugFile,
    ::testing::Values(UsbIdCase{"no file: refused even with a stored ID",
                                std::nullopt,
                                UsbId{0x12d1, 0x1001},
                                -1,
                                {0, 0}},
                      UsbIdCase{"store wins over the file",
                                "1 19d2 0031\n",
                                UsbId{0x12d1, 0x1001},
                                0,
                                {0x12d1, 0x1001}},
                      UsbIdCase{"empty store: the file",
                                "1 12d1 1001\n",
                                std::nullopt,
                                0,
                                {0x12d1, 0x1001}},
                      UsbIdCase{"stored vendor 0: the file",
                                "3 1c9e 9603\n",
                                UsbId{0, 0x5555},
                                0,
                                {0x1c9e, 0x9603}},
                      UsbIdCase{"file without a product keeps the stored one",
                                "1 12d1\n",
                                UsbId{0, 0x1003},
                                0,
                                {0x12d1, 0x1003}},
                      UsbIdCase{
                          "unreadable line", "usb\n", std::nullopt, 0, {0, 0}},
                      UsbIdCase{"empty file", "", std::nullopt, 0, {0, 0}}),
    l3gtest::CaseName());

TEST_F(IdentityTest, NoFileLeavesTheCallersNumbers) {
  set_usb_id(0x12d1, 0x1001);
  // Presets other than 0 tell "left alone" from "set to zero", which the cases above, starting
  // from {0, 0}, cannot do.
  int vendor = 7, product = 9;
  EXPECT_EQ(get_usbserial_id(&vendor, &product), -1);
  EXPECT_EQ(vendor, 7);
  EXPECT_EQ(product, 9);
  EXPECT_EQ(is_tdscdma_card(), 0);
}

// The steps share one root directory, and each builds on the files left by the one before, so
// their order matters.
TEST_F(IdentityTest, CardIdAndPresence) {
  int vendor = 0, product = 0;
  EXPECT_EQ(get_card_id(&vendor, &product), -1);
  EXPECT_EQ(check_3g_card_exist(), 0);

  // An IPWireless data card: no USB modem, only the card ID.
  write_file("/var/config/card_id", "2f2 100\n");
  EXPECT_EQ(get_card_id(&vendor, &product), 0);
  EXPECT_EQ((UsbId{vendor, product}), (UsbId{0x02f2, 0x0100}));
  // The card ID is enough for presence; there is still no hot-plug file at this point.
  EXPECT_EQ(check_3g_card_exist(), 1);

  // The hot-plug file of a vanished stick (vendor 0) and no card.
  std::remove(rooted("/var/config/card_id").c_str());
  // The card ID file is gone by now, so the answer rests on the hot-plug file, whose existence
  // alone does not count as a card.
  write_file("/var/usbserial", "0 0 0\n");
  EXPECT_EQ(check_3g_card_exist(), 0);

  write_file("/var/usbserial", "1 12d1 1001\n");
  EXPECT_EQ(check_3g_card_exist(), 1);
}

struct AttachedCase {
  std::string name;
  UsbId stored;
  int tdscdma, flash_ofdm;
};

void PrintTo(const AttachedCase &c, std::ostream *os) { *os << c.name; }

class FamiliesOfTheAttachedModem
    : public IdentityTest,
      public ::testing::WithParamInterface<AttachedCase> {};

TEST_P(FamiliesOfTheAttachedModem, ByStoredId) {
  const AttachedCase &c = GetParam();
  // The file has to exist, as get_usbserial_id() refuses without it; its zeros leave the ID to the
  // store.
  write_file("/var/usbserial", "1 0 0\n");
  set_usb_id(c.stored.vendor, c.stored.product);
  EXPECT_EQ(is_tdscdma_card(), c.tdscdma) << c.name;
  EXPECT_EQ(is_flash_ofdm(), c.flash_ofdm) << c.name;
}

// The vendor alone does not make a family: 12d1:1d09 is TD-SCDMA, while 12d1:1001 of the same
// vendor is in neither family.
INSTANTIATE_TEST_SUITE_P(
    Modems, FamiliesOfTheAttachedModem,
    ::testing::Values(
        AttachedCase{"Huawei ET128 TD-SCDMA", {0x12d1, 0x1d09}, 1, 0},
        AttachedCase{"ZTE MU350 TD-SCDMA", {0x19d2, 0x0003}, 1, 0},
        AttachedCase{"Flarion FLASH-OFDM", {0x1291, 0x0011}, 0, 1},
        AttachedCase{"Qualcomm FLASH-OFDM", {0x02cc, 0x1000}, 0, 1},
        AttachedCase{"Huawei E1550", {0x12d1, 0x1001}, 0, 0}),
    l3gtest::CaseName());

TEST_F(IdentityTest, VendorZeroIsNoFamily) {
  write_file("/var/usbserial", "1 0 0\n");
  // 0x0003 is the product of the last TD-SCDMA row, 19d2:0003, so a comparison by product alone
  // would wrongly answer 1.
  set_usb_id(0, 0x0003);
  EXPECT_EQ(is_tdscdma_card(), 0);
}

}  // namespace
