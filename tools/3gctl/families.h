// The modem families whose status queries are their own, as 3gctl status
// tells them apart: from the quirk index, that is from the library's own
// family tables, so the two cannot disagree.
#ifndef LIB3G_3GCTL_FAMILIES_H
#define LIB3G_3GCTL_FAMILIES_H

#include "lib_3g_tooling.h"
#include "quirk_index.h"

namespace ctl {

// Huawei's own queries: the serial number and hardware version of
// get_modem_info ("ATI" with its "FSN:", "AT^HVER").
inline constexpr int kHuaweiVendor = quirk_index::vendor_of("vendor::kHuawei");
// Sierra Wireless's: the extended radio figures of get_extra_3g_status
// ("AT!GSMINFO?", "AT!GSTATUS?", ...).
inline constexpr int kSierraVendor = quirk_index::vendor_of("vendor::kSierra");
// The IPWireless data cards', known by their card ID's vendor: the quality
// figures of get_ipwireless_signal_quality.
inline constexpr int kIpWirelessCardVendor =
    quirk_index::vendor_of("card::kIpWireless0100");
static_assert(kHuaweiVendor != 0 && kSierraVendor != 0 &&
                  kIpWirelessCardVendor != 0 &&
                  kIpWirelessCardVendor ==
                      quirk_index::vendor_of("card::kIpWireless0200"),
              "the vendors of the status families are in usb_ids.h");

// A CDMA modem answers the data mode "AT+CRM?" and refuses the 3GPP
// attach state "AT+CGATT?": one of the library's EV-DO family and SkyLink
// PIN family (device/families.h), the ZTE AC2726 (EV-DO, also sold as
// AC2766), or any modem under one of the CDMA market profiles.
constexpr bool is_cdma_modem(int vendor, int product, int market_profile) {
  return quirk_index::listed_in("device/families.h", "kEvdoFamily", vendor,
                                product) ||
         quirk_index::listed_in("device/families.h", "kSkylinkFamily", vendor,
                                product) ||
         quirk_index::is_device("modem::kZteAc2726", vendor, product) ||
         lib3g::tooling::is_cdma_market_profile(market_profile);
}

}  // namespace ctl

#endif  // LIB3G_3GCTL_FAMILIES_H
