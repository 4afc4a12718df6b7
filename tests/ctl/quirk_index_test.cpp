// The quirk index of "3gctl id DEVICE": for a device, exactly the tables
// (and the functions) of the library that name it, read from the sources
// at build time; and the names of the KEY_PREFER_MODE values.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "families.h"
#include "lib_3g.h"
#include "lib_3g_tooling.h"
#include "quirk_index.h"

namespace {

using Places = std::set<std::string>;

int device_index(const std::string &name) {
  for (size_t i = 0; i < std::size(quirk_index::kDevices); ++i)
    if (name == quirk_index::kDevices[i].name()) return static_cast<int>(i);
  return -1;
}

Places places_of(const std::string &name) {
  Places places;
  const int i = device_index(name);
  for (const quirk_index::Place &place : quirk_index::kDevicePlaces)
    if (place.id == i)
      places.insert(std::string(place.file()) + " " + place.name());
  return places;
}

Places vendor_places_of(int vendor) {
  Places places;
  for (const quirk_index::Place &place : quirk_index::kVendorPlaces)
    if (place.id == vendor)
      places.insert(std::string(place.file()) + " " + place.name());
  return places;
}

TEST(QuirkIndexTest, AirplusMcd800InEveryTableThatNamesIt) {
  ASSERT_GE(device_index("modem::kAirplusMcd800"), 0);
  const quirk_index::Device &device =
      quirk_index::kDevices[device_index("modem::kAirplusMcd800")];
  EXPECT_EQ(device.vendor, 0x1edf);
  EXPECT_EQ(device.product, 0x6003);
  EXPECT_STREQ(device.about(),
               "WMU-100A/MCD-800; two kinds, one with a \"Data Interface\"");
  EXPECT_EQ(places_of("modem::kAirplusMcd800"),
            (Places{"bringup/open.cpp is_data_interface_kind()",
                    "bringup/open.cpp kind_matches()",
                    "bringup/open_tables.h kNoStatusMonitor",
                    "bringup/open_tables.h kSimProbes",
                    "bringup/open_tables.h kSkyLinkNamed",
                    "bringup/open_tables.h kSkyLinkPinCommands",
                    "bringup/open_tables.h kTwoKindModem",
                    "device/model_name.cpp kGeneralNames",
                    "device/model_name.cpp kMakerNames",
                    "device/model_name.cpp kSkylinkCdmaNames",
                    "device/usb_list.cpp kStringLineTags",
                    "sim/diag_pin.cpp vendor_pin()",
                    "status/signal.cpp kPrimaryPortSignal"}));
  EXPECT_EQ(vendor_places_of(0x1edf),
            (Places{"sim/diag_pin.cpp diag_pin_control()"}));
}

TEST(QuirkIndexTest, HuaweiE1550AndItsVendor) {
  EXPECT_EQ(places_of("modem::kHuaweiE1550"),
            (Places{"bringup/open_tables.h kAfterCheck",
                    "device/families.h kAlphanumericOperatorFamily",
                    "device/model_name.cpp kSkylinkCdmaNames",
                    "device/model_name.cpp kSuNames",
                    "device/usb_list.cpp check_mlw_modem()"}));
  EXPECT_EQ(vendor_places_of(0x12d1),
            (Places{"device/port_roles.cpp is_huawei()",
                    "sim/pin_guard.cpp kVendorTries"}));
}

// A market profile's device: the LG of the Japanese market, only in the
// operator names fixed by profile; the ZTE renamed under the Norvik profile.
TEST(QuirkIndexTest, MarketProfileDevices) {
  EXPECT_EQ(places_of("modem::kLg6124"),
            (Places{"status/operator.cpp kFixedNames"}));
  EXPECT_EQ(places_of("card::kIburst"),
            (Places{"device/model_name.cpp kCardNames",
                    "status/signal.cpp kIburstCards"}));
}

// "3gctl id 12d1:1001" finds one device: no USB ID is named twice.
TEST(QuirkIndexTest, EveryDeviceOnceByUsbId) {
  std::set<std::pair<int, int>> modems;
  std::set<std::string> names;
  for (const quirk_index::Device &device : quirk_index::kDevices) {
    EXPECT_TRUE(names.insert(device.name()).second) << device.name();
    if (!std::string(device.name()).starts_with("modem::")) continue;
    EXPECT_TRUE(modems.insert({device.vendor, device.product}).second)
        << device.name();
  }
  EXPECT_GT(modems.size(), 190u);
}

// 3gctl status asks "AT+CRM?" of these and "AT+CGATT?" of the others: the
// library's EV-DO and SkyLink PIN families, the ZTE AC2726, and any modem
// under the AnyDATA or SkyLink CDMA market profile (19, 23).
TEST(QuirkIndexTest, CdmaModemsAsTheStatusVerbTellsThem) {
  const std::set<std::pair<int, int>> cdma = {
      {0x19f5, 0x9901}, {0x19d2, 0xfff1}, {0x16d8, 0x5543}, {0x16d8, 0x6002},
      {0x16d8, 0x6007}, {0x16d8, 0x6803}, {0x16d8, 0x7006}, {0x05c6, 0x1000}};
  std::set<std::pair<int, int>> found;
  for (const quirk_index::Device &device : quirk_index::kDevices)
    if (ctl::is_cdma_modem(device.vendor, device.product, 0))
      found.insert({device.vendor, device.product});
  EXPECT_EQ(found, cdma);
  EXPECT_FALSE(ctl::is_cdma_modem(0x12d1, 0x1001, 0));
  EXPECT_TRUE(ctl::is_cdma_modem(0x12d1, 0x1001, 19));
  EXPECT_TRUE(ctl::is_cdma_modem(0x12d1, 0x1001, 23));
  EXPECT_FALSE(ctl::is_cdma_modem(0x12d1, 0x1001, 2));
  EXPECT_EQ(ctl::kHuaweiVendor, 0x12d1);
  EXPECT_EQ(ctl::kSierraVendor, 0x1199);
  EXPECT_EQ(ctl::kIpWirelessCardVendor, 0x02f2);
}

TEST(PreferModeNamesTest, EachValueNamedAsTheToolsShowIt) {
  namespace tooling = lib3g::tooling;
  const tooling::MeaningTable modes = tooling::key_meanings(KEY_PREFER_MODE);
  EXPECT_STREQ(tooling::meaning_of(modes, 0), "automatic");
  EXPECT_STREQ(tooling::meaning_of(modes, 1), "2G only");
  EXPECT_STREQ(tooling::meaning_of(modes, 2), "3G only");
  EXPECT_STREQ(tooling::meaning_of(modes, 3), "2G first");
  EXPECT_STREQ(tooling::meaning_of(modes, 4), "3G first");
  EXPECT_STREQ(tooling::meaning_of(modes, 8), "BandLuxe network type 8");
  EXPECT_EQ(tooling::meaning_of(modes, 9), nullptr);
  EXPECT_STREQ(tooling::prefer_mode_name(2), "3G only");
  EXPECT_EQ(tooling::prefer_mode_name(-1), nullptr);
}

}  // namespace
