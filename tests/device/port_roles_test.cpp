// The interface roles of the modem families: which interface of a stick
// the hot-plug record links as "/var/dev/modem" (data) and
// "/var/dev/modem2" (status).
#include "device/port_roles.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "case_names.h"
#include "lib_3g.h"

namespace {

using lib3g::UsbId;
namespace modem = lib3g::modem;
namespace vendor = lib3g::vendor;

struct RoleCase {
  std::string name;
  UsbId id;
  int interface;
  int role;
};
void PrintTo(const RoleCase &c, std::ostream *os) { *os << c.name; }

class PortRole : public ::testing::TestWithParam<RoleCase> {};

TEST_P(PortRole, IsTheFamilysLayout) {
  const RoleCase &c = GetParam();
  EXPECT_EQ(get_usb_port_role(c.id.vendor, c.id.product, c.interface), c.role);
}

constexpr int kData = LIB3G_PORT_DATA;
constexpr int kStatus = LIB3G_PORT_STATUS;
constexpr int kNone = LIB3G_PORT_NONE;

INSTANTIATE_TEST_SUITE_P(
    Families, PortRole,
    ::testing::Values(
        // Huawei: 0 modem, 1 diagnostics, 2 "PC UI".
        RoleCase{"Huawei E1550 modem", modem::kHuaweiE1550, 0, kData},
        RoleCase{"Huawei E1550 diagnostics", modem::kHuaweiE1550, 1, kNone},
        RoleCase{"Huawei E1550 PC UI", modem::kHuaweiE1550, 2, kStatus},
        RoleCase{
            "Huawei unlisted product", {vendor::kHuawei, 0x1506}, 2, kStatus},
        // The Sierra AirCard 880: PPP on 0, status on 1 (the library's own
        // exchanges go to ttyUSB2, which gets no link).
        RoleCase{"Sierra AC880 modem", {vendor::kSierra, 0x6850}, 0, kData},
        RoleCase{"Sierra AC880 status", {vendor::kSierra, 0x6850}, 1, kStatus},
        RoleCase{"Sierra AC880 AT port", {vendor::kSierra, 0x6850}, 2, kNone},
        RoleCase{"ZTE AC2726 modem", modem::kZteAc2726, 0, kData},
        RoleCase{"ZTE AC2726 status", modem::kZteAc2726, 1, kStatus},
        RoleCase{"AnyDATA ADU-635WA status", modem::kAnydataAdu635wa, 1,
                 kStatus},
        // The default of a known vendor: the first interface does both.
        RoleCase{
            "other ZTE first port", {vendor::kZte, 0x0031}, 0, kData | kStatus},
        RoleCase{"other ZTE second port", {vendor::kZte, 0x0031}, 1, kNone},
        RoleCase{"other Sierra first port",
                 {vendor::kSierra, 0x68a3},
                 0,
                 kData | kStatus},
        // No modem: an FTDI console cable, a Prolific adapter.
        RoleCase{"FTDI cable", {0x0403, 0x6001}, 0, -1},
        RoleCase{"Prolific adapter", {0x067b, 0x2303}, 0, -1}),
    l3gtest::CaseName());

TEST(PortRoleTable, SierraRowComesBeforeAnyVendorRow) {
  // The first match wins: the AirCard row is the first, the rest are one
  // vendor or one device each.
  ASSERT_EQ(lib3g::kPortRoleTableSize, 4u);
  EXPECT_TRUE(lib3g::kPortRoleTable[0].matches({vendor::kSierra, 0x6856}));
  EXPECT_FALSE(lib3g::kPortRoleTable[0].matches({vendor::kSierra, 0x68a3}));
  EXPECT_TRUE(lib3g::kPortRoleTable[3].matches(modem::kAnydata6202));
  EXPECT_EQ(lib3g::port_roles_for({vendor::kZte, 0x0031}),
            &lib3g::kDefaultPortRoles);
  EXPECT_EQ(lib3g::port_roles_for({0x0403, 0x6001}), nullptr);
}

TEST(PortRoleTable, KnowsEveryVendorOnce) {
  const std::span<const int> known = lib3g::kModemVendors;
  const std::set<int> vendors(known.begin(), known.end());
  EXPECT_EQ(vendors.size(), known.size());
  EXPECT_EQ(known.front(), vendor::kQuanta);
  EXPECT_EQ(known.back(), vendor::kVendor230d);
}

}  // namespace
