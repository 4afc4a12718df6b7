// USB IDs of the modems this library knows, by name: the vendor IDs, then
// every device with a quirk somewhere in the library, grouped by vendor and
// sorted by product ID. A table of the library names the device it means
// (modem::kHuaweiE1550), so that searching for one name finds every quirk
// of that modem in the library ("3gctl id DEVICE" lists the tables). Most
// tests give the raw USB ID instead, as the modem reports it and the store
// holds it (0x12d1, 0x1001), with the model in the test's name or comment.
// Devices are named by model where the model is known (the name the status
// pages show, when the vendor's own model is not known, in a comment), else
// by vendor and product ID (kZte0003).
//
// The card IDs of the non-USB data cards ("/var/config/card_id") are a
// different number space and have a namespace of their own, card::.
#ifndef LIB3G_CORE_USB_IDS_H
#define LIB3G_CORE_USB_IDS_H

#include <cstddef>
#include <span>

namespace lib3g {

struct UsbId {
  int vendor;
  int product;
  constexpr bool operator==(const UsbId &o) const {
    return vendor == o.vendor && product == o.product;
  }
  constexpr bool operator!=(const UsbId &o) const { return !(*this == o); }
};

// Whether id is one of the entries of a table, scanned from the first.
constexpr bool in_table(std::span<const UsbId> table, UsbId id) {
  for (const UsbId &entry : table)
    if (entry == id) return true;
  return false;
}

// USB vendor IDs, the one list of the makers whose modems the library knows:
// X(name, ID) for each, sorted by ID. A vendor whose owner is not known is
// named by its ID. The vendor:: constants and kModemVendors are made from it.
#define LIB3G_MODEM_VENDORS(X)                                          \
  X(kQuanta, 0x0408)                                                    \
  X(kKyocera, 0x0482)                                                   \
  X(kStEricsson, 0x04cc)                                                \
  X(kSamsung, 0x04e8)                                                   \
  X(kSunplus, 0x04fc)                                                   \
  /* Qualcomm (reference designs sold under many names) */              \
  X(kQualcomm, 0x05c6)                                                  \
  X(kSiemens, 0x0681)                                                   \
  X(kDlink, 0x07d1)                                                     \
  X(kVendor0805, 0x0805)                                                \
  X(kVendor080d, 0x080d)                                                \
  X(kOption, 0x0af0)                                                    \
  X(kOlivetti, 0x0b3c)                                                  \
  /* IPWireless (USB; their data cards are under card IDs below) */     \
  X(kIpWireless, 0x0bc3)                                                \
  X(kEricsson, 0x0bdb)                                                  \
  X(kVendor0bfb, 0x0bfb)                                                \
  X(kKyoceraWireless, 0x0c88) /* Kyocera Wireless */                    \
  X(kGrowell, 0x0eab)                                                   \
  /* Sony Ericsson (phones; they answer "AT+GMM" only) */               \
  X(kSonyEricsson, 0x0fce)                                              \
  X(kVendor0fd1, 0x0fd1)                                                \
  X(kLg, 0x1004)          /* LG Electronics */                          \
  X(kPantech, 0x106c)     /* Pantech (Curitel) */                       \
  X(kSiliconLabs, 0x10c4) /* Silicon Labs */                            \
  X(kSierra, 0x1199)      /* Sierra Wireless */                         \
  X(kDigicom, 0x1266)                                                   \
  X(kVendor1291, 0x1291)                                                \
  X(kHuawei, 0x12d1)                                                    \
  X(kAzureWave, 0x13d3)                                                 \
  X(kNovatel, 0x1410) /* Novatel Wireless */                            \
  X(kAnydata, 0x16d5)                                                   \
  X(kCmotech, 0x16d8)                                                   \
  X(kAxesstel, 0x1726)                                                  \
  X(kSpreadtrum, 0x1782)                                                \
  X(kVendor17af, 0x17af)                                                \
  X(kVendor1983, 0x1983)                                                \
  X(kVendor198a, 0x198a)                                                \
  X(kZte, 0x19d2)                                                       \
  X(kVendor19f5, 0x19f5)                                                \
  X(kBandrich, 0x1a8d)   /* BandRich (BandLuxe) */                      \
  X(kVendor1ab7, 0x1ab7) /* TD-SCDMA modules */                         \
  X(kVendor1b7d, 0x1b7d)                                                \
  X(kAlcatel, 0x1bbb) /* Alcatel (T&A Mobile Phones) */                 \
  X(kVendor1c15, 0x1c15)                                                \
  X(kLongcheer, 0x1c9e)                                                 \
  X(kTechFaith, 0x1d09)                                                 \
  X(kVendor1dbc, 0x1dbc)                                                \
  X(kVendor1dd6, 0x1dd6)                                                \
  X(kAlink, 0x1e0e) /* Alink (Qualcomm-based, sold under many names) */ \
  /* Airplus (also sold as Withtelecom, SELECT, SkyLink) */             \
  X(kAirplus, 0x1edf)                                                   \
  X(kDlinkCorp, 0x2001) /* D-Link Corporation */                        \
  X(kHaier, 0x201e)                                                     \
  X(kVendor2020, 0x2020)                                                \
  X(kVendor2077, 0x2077)                                                \
  X(kCelot, 0x211f)                                                     \
  X(kWetelecom, 0x22de)                                                 \
  X(kVendor230d, 0x230d)

namespace vendor {
#define LIB3G_VENDOR_CONSTANT(name, id) inline constexpr int name = id;
LIB3G_MODEM_VENDORS(LIB3G_VENDOR_CONSTANT)
#undef LIB3G_VENDOR_CONSTANT
}  // namespace vendor

// Every vendor above, in the same order. The hot-plug record takes a device
// of any other vendor for something that is no modem (a console cable, a
// GPS) and leaves it alone.
inline constexpr int kModemVendors[] = {
#define LIB3G_VENDOR_ID(name, id) id,
    LIB3G_MODEM_VENDORS(LIB3G_VENDOR_ID)
#undef LIB3G_VENDOR_ID
};

// USB devices, by vendor.
namespace modem {

// Quanta (0x0408)
// sold as SU-8500U
inline constexpr UsbId kQuantaEa03{vendor::kQuanta, 0xea03};
// sold as SU-8500U
inline constexpr UsbId kQuantaEa04{vendor::kQuanta, 0xea04};
// built-in 3G module ("3G Modem")
inline constexpr UsbId kQuantaEa05{vendor::kQuanta, 0xea05};
// built-in 3G module ("3G Modem")
inline constexpr UsbId kQuantaEa06{vendor::kQuanta, 0xea06};
inline constexpr UsbId kQuantaEa16{vendor::kQuanta, 0xea16};

// Kyocera (0x0482)
// iBurst USB Modem
inline constexpr UsbId kKyoceraIburst{vendor::kKyocera, 0x0204};

// ST-Ericsson (0x04cc)
inline constexpr UsbId kStEricsson226e{vendor::kStEricsson, 0x226e};
inline constexpr UsbId kStEricsson231f{vendor::kStEricsson, 0x231f};

// Samsung (0x04e8)
inline constexpr UsbId kSamsungSwcU200{vendor::kSamsung, 0x6761};
inline constexpr UsbId kSamsungH128{vendor::kSamsung, 0x6772};  // TD-SCDMA

// Sunplus (0x04fc)
// sold as SU-3200U
inline constexpr UsbId kSunplus0615{vendor::kSunplus, 0x0615};

// Qualcomm (reference designs sold under many names) (0x05c6)
// Norvik 310R
inline constexpr UsbId kQualcommNorvik310r{vendor::kQualcomm, 0x00a0};
// in the SkyLink PIN family
inline constexpr UsbId kQualcomm1000{vendor::kQualcomm, 0x1000};
inline constexpr UsbId kQualcommEgo3{vendor::kQualcomm, 0x3100};  // eGO3
// CM405, sold as SU-6500U/SU-6600U
inline constexpr UsbId kQualcommCm405{vendor::kQualcomm, 0x3197};
// sold as SU-6800U
inline constexpr UsbId kQualcomm4321{vendor::kQualcomm, 0x4321};
inline constexpr UsbId kQualcommUc128{vendor::kQualcomm, 0x6000};  // UC128
inline constexpr UsbId kQualcomm9000{vendor::kQualcomm, 0x9000};

// Siemens (0x0681)
inline constexpr UsbId kSiemens0040{vendor::kSiemens, 0x0040};
inline constexpr UsbId kSiemens0047{vendor::kSiemens, 0x0047};

// D-Link (0x07d1)
inline constexpr UsbId kDlinkKxm420C1{vendor::kDlink, 0x3e01};  // KXM-420_C1
inline constexpr UsbId kDlinkKxm460C1{vendor::kDlink, 0x3e02};  // KXM-460_C1
inline constexpr UsbId kDlink7e07{vendor::kDlink, 0x7e07};
inline constexpr UsbId kDlinkKxm460A2{vendor::kDlink, 0x7e0c};  // KXM-460 A2

// Vendor 0x0805, named by the model the status pages show.
inline constexpr UsbId kT600{vendor::kVendor0805, 0x480f};

// Vendor 0x080d, named by the model the status pages show.
inline constexpr UsbId kCu189{vendor::kVendor080d, 0x0205};

// Option (0x0af0)
inline constexpr UsbId kOption6711{vendor::kOption, 0x6711};
inline constexpr UsbId kOption6731{vendor::kOption, 0x6731};
inline constexpr UsbId kOption6751{vendor::kOption, 0x6751};
inline constexpr UsbId kOption6771{vendor::kOption, 0x6771};
inline constexpr UsbId kOption6791{vendor::kOption, 0x6791};
inline constexpr UsbId kOption6811{vendor::kOption, 0x6811};
inline constexpr UsbId kOption6911{vendor::kOption, 0x6911};
inline constexpr UsbId kOption6951{vendor::kOption, 0x6951};
inline constexpr UsbId kOption6971{vendor::kOption, 0x6971};
inline constexpr UsbId kOption7001{vendor::kOption, 0x7001};
inline constexpr UsbId kOption7011{vendor::kOption, 0x7011};
inline constexpr UsbId kOption7031{vendor::kOption, 0x7031};
inline constexpr UsbId kOption7051{vendor::kOption, 0x7051};
inline constexpr UsbId kOption7071{vendor::kOption, 0x7071};
inline constexpr UsbId kOption7111{vendor::kOption, 0x7111};
inline constexpr UsbId kOption7211{vendor::kOption, 0x7211};
inline constexpr UsbId kOption7251{vendor::kOption, 0x7251};
inline constexpr UsbId kOption7271{vendor::kOption, 0x7271};
inline constexpr UsbId kOption7301{vendor::kOption, 0x7301};
inline constexpr UsbId kOption7311{vendor::kOption, 0x7311};
inline constexpr UsbId kOption7361{vendor::kOption, 0x7361};
inline constexpr UsbId kOption7381{vendor::kOption, 0x7381};
inline constexpr UsbId kOption7401{vendor::kOption, 0x7401};
inline constexpr UsbId kOption7501{vendor::kOption, 0x7501};
inline constexpr UsbId kOption7601{vendor::kOption, 0x7601};
inline constexpr UsbId kOption7701{vendor::kOption, 0x7701};
inline constexpr UsbId kOption7706{vendor::kOption, 0x7706};
inline constexpr UsbId kOption7801{vendor::kOption, 0x7801};
inline constexpr UsbId kOption7901{vendor::kOption, 0x7901};
inline constexpr UsbId kOption7a01{vendor::kOption, 0x7a01};
inline constexpr UsbId kOption7a05{vendor::kOption, 0x7a05};
inline constexpr UsbId kOption8200{vendor::kOption, 0x8200};
inline constexpr UsbId kOption8201{vendor::kOption, 0x8201};
inline constexpr UsbId kOption8300{vendor::kOption, 0x8300};
inline constexpr UsbId kOption8302{vendor::kOption, 0x8302};
inline constexpr UsbId kOption8304{vendor::kOption, 0x8304};
inline constexpr UsbId kOption8400{vendor::kOption, 0x8400};
inline constexpr UsbId kOptionC031{vendor::kOption, 0xc031};
inline constexpr UsbId kOptionC100{vendor::kOption, 0xc100};
inline constexpr UsbId kOptionD001{vendor::kOption, 0xd001};
inline constexpr UsbId kOptionD013{vendor::kOption, 0xd013};
inline constexpr UsbId kOptionD031{vendor::kOption, 0xd031};
inline constexpr UsbId kOptionIcon322{vendor::kOption, 0xd033};  // GI0322
inline constexpr UsbId kOptionD035{vendor::kOption, 0xd035};
inline constexpr UsbId kOptionD055{vendor::kOption, 0xd055};
inline constexpr UsbId kOptionD057{vendor::kOption, 0xd057};
inline constexpr UsbId kOptionD058{vendor::kOption, 0xd058};
inline constexpr UsbId kOptionD155{vendor::kOption, 0xd155};
inline constexpr UsbId kOptionD157{vendor::kOption, 0xd157};
inline constexpr UsbId kOptionD255{vendor::kOption, 0xd255};
inline constexpr UsbId kOptionD257{vendor::kOption, 0xd257};
inline constexpr UsbId kOptionD357{vendor::kOption, 0xd357};

// Olivetti (0x0b3c)
inline constexpr UsbId kOlivettiOlicard{vendor::kOlivetti, 0xc003};

// IPWireless (USB; their data cards are under card IDs below) (0x0bc3)
inline constexpr UsbId kIpWirelessUsb{vendor::kIpWireless, 0x0001};

// Ericsson (0x0bdb)
inline constexpr UsbId kEricsson190d{vendor::kEricsson, 0x190d};
inline constexpr UsbId kEricsson1910{vendor::kEricsson, 0x1910};
inline constexpr UsbId kEricsson1919{vendor::kEricsson, 0x1919};

// Vendor 0x0bfb, named by the model the status pages show.
// the Ericsson product IDs under vendor 0x0bfb
inline constexpr UsbId kDevice0bfb190d{vendor::kVendor0bfb, 0x190d};
// the Ericsson product IDs under vendor 0x0bfb
inline constexpr UsbId kDevice0bfb1910{vendor::kVendor0bfb, 0x1910};

// Kyocera Wireless (0x0c88)
inline constexpr UsbId kKyoceraKpc650{vendor::kKyoceraWireless, 0x17da};

// Growell (0x0eab)
// sold as SU-6200N
inline constexpr UsbId kGrowell511b{vendor::kGrowell, 0x511b};
inline constexpr UsbId kGrowellSu6380u{vendor::kGrowell, 0x511f};  // SU-6380U
// SHber E750
inline constexpr UsbId kGrowellShberE750{vendor::kGrowell, 0xc893};

// Sony Ericsson (phones; they answer "AT+GMM" only) (0x0fce)
// signal as an indicator level
inline constexpr UsbId kSonyEricssonD0cf{vendor::kSonyEricsson, 0xd0cf};
inline constexpr UsbId kSonyEricssonD103{vendor::kSonyEricsson, 0xd103};

// Vendor 0x0fd1, named by the model the status pages show.
inline constexpr UsbId kD301{vendor::kVendor0fd1, 0x1000};

// LG Electronics (0x1004)
inline constexpr UsbId kLgHdm2100{vendor::kLg, 0x6114};
// Japanese market (NTT Docomo)
inline constexpr UsbId kLg6124{vendor::kLg, 0x6124};
inline constexpr UsbId kLgLuu2100ti{vendor::kLg, 0x6141};
// LTE, brought up by the firmware's wmc_tools
inline constexpr UsbId kLgVl600{vendor::kLg, 0x61aa};

// Pantech (Curitel) (0x106c)
inline constexpr UsbId kPantech3711{vendor::kPantech, 0x3711};
inline constexpr UsbId kPantech3714{vendor::kPantech, 0x3714};
inline constexpr UsbId kPantechUmw190{vendor::kPantech, 0x3716};
// UML290VW, reports "4G MODEM" otherwise
inline constexpr UsbId kPantechUml290{vendor::kPantech, 0x3718};

// Silicon Labs (0x10c4)
// CP210x USB-UART bridge
inline constexpr UsbId kSiliconLabsCp210x{vendor::kSiliconLabs, 0xea60};

// Sierra Wireless (0x1199)
inline constexpr UsbId kSierra0023{vendor::kSierra, 0x0023};
inline constexpr UsbId kSierra0025{vendor::kSierra, 0x0025};
inline constexpr UsbId kSierra0120{vendor::kSierra, 0x0120};
inline constexpr UsbId kSierra6802{vendor::kSierra, 0x6802};
inline constexpr UsbId kSierraAc875{vendor::kSierra, 0x6820};
inline constexpr UsbId kSierra683c{vendor::kSierra, 0x683c};
inline constexpr UsbId kSierraAc880{vendor::kSierra, 0x6850};
inline constexpr UsbId kSierraAc881{vendor::kSierra, 0x6851};
inline constexpr UsbId kSierraAc880e{vendor::kSierra, 0x6852};
inline constexpr UsbId kSierraAc881e{vendor::kSierra, 0x6853};
inline constexpr UsbId kSierraAc880u{vendor::kSierra, 0x6855};
// sold as AirCard 875U in one market
inline constexpr UsbId kSierraAc881u{vendor::kSierra, 0x6856};
inline constexpr UsbId kSierraC885{vendor::kSierra, 0x6880};
// USB 306/307, also the built-in module
inline constexpr UsbId kSierraUsb306{vendor::kSierra, 0x68a3};

// Digicom (0x1266)
inline constexpr UsbId kDigicomHsupaC{vendor::kDigicom, 0x1009};  // "HSUPA C"

// Vendor 0x1291, named by the model the status pages show.
// Flash-OFDM USB device
inline constexpr UsbId kFlashOfdmUsb{vendor::kVendor1291, 0x0011};

// Huawei (0x12d1)
// also sold as S-6200U
inline constexpr UsbId kHuaweiE1550{vendor::kHuawei, 0x1001};
// E160/E220 class; reports its model in "ATEI"
inline constexpr UsbId kHuaweiE220{vendor::kHuawei, 0x1003};
inline constexpr UsbId kHuawei140c{vendor::kHuawei, 0x140c};
inline constexpr UsbId kHuaweiE150{vendor::kHuawei, 0x14ac};
inline constexpr UsbId kHuaweiE3131{vendor::kHuawei, 0x1506};
inline constexpr UsbId kHuaweiE173s{vendor::kHuawei, 0x1c05};
inline constexpr UsbId kHuaweiEt128{vendor::kHuawei, 0x1d09};  // TD-SCDMA

// AzureWave (0x13d3)
inline constexpr UsbId kAzureWave3366{vendor::kAzureWave, 0x3366};

// Novatel Wireless (0x1410)
inline constexpr UsbId kNovatel2110{vendor::kNovatel, 0x2110};
inline constexpr UsbId kNovatel6000{vendor::kNovatel, 0x6000};
// no operator query
inline constexpr UsbId kNovatelB001{vendor::kNovatel, 0xb001};

// AnyDATA (0x16d5)
// "Anydata series"
inline constexpr UsbId kAnydata6202{vendor::kAnydata, 0x6202};
// ADU-300/ADU-310
inline constexpr UsbId kAnydataAdu300{vendor::kAnydata, 0x6501};
inline constexpr UsbId kAnydataAdu635wa{vendor::kAnydata, 0x6502};

// C-motech (0x16d8)
inline constexpr UsbId kCmotechCcu700{vendor::kCmotech, 0x4000};
inline constexpr UsbId kCmotech5531{vendor::kCmotech, 0x5531};
inline constexpr UsbId kCmotechCnu550{vendor::kCmotech, 0x5543};
inline constexpr UsbId kCmotech5553{vendor::kCmotech, 0x5553};
inline constexpr UsbId kCmotechCnu680e{vendor::kCmotech, 0x6002};
inline constexpr UsbId kCmotech6007{vendor::kCmotech, 0x6007};
inline constexpr UsbId kCmotechCmu301{vendor::kCmotech, 0x6008};
inline constexpr UsbId kCmotechCgu628a{vendor::kCmotech, 0x6281};
// CNU-680 or CDU-680
inline constexpr UsbId kCmotechCnu680{vendor::kCmotech, 0x6803};
inline constexpr UsbId kCmotech7003{vendor::kCmotech, 0x7003};
// CGU-629 or CGU-629C by band
inline constexpr UsbId kCmotechCgu629{vendor::kCmotech, 0x7006};
inline constexpr UsbId kCmotechCbu450d{vendor::kCmotech, 0x700b};

// Axesstel (0x1726)
// "3G/EVDO Modem"
inline constexpr UsbId kAxesstel1000{vendor::kAxesstel, 0x1000};

// Spreadtrum (0x1782)
// Lenovo TD-HSDPA
inline constexpr UsbId kSpreadtrum3d01{vendor::kSpreadtrum, 0x3d01};

// Vendor 0x17af, named by the model the status pages show.
inline constexpr UsbId kGsmartMd800{vendor::kVendor17af, 0x6002};

// Vendor 0x1983, named by the model the status pages show.
inline constexpr UsbId kWavecomPcie100{vendor::kVendor1983, 0x0301};

// Vendor 0x198a, named by the model the status pages show.
inline constexpr UsbId kLm700r{vendor::kVendor198a, 0x0002};

// ZTE (0x19d2)
inline constexpr UsbId kZte0003{vendor::kZte, 0x0003};  // TD-SCDMA
inline constexpr UsbId kZteMf626{vendor::kZte, 0x0031};
// reports MF102D or MF112
inline constexpr UsbId kZte0039{vendor::kZte, 0x0039};
inline constexpr UsbId kZte0063{vendor::kZte, 0x0063};
inline constexpr UsbId kZte0073{vendor::kZte, 0x0073};
// T-Mobile Rocket 2.0
inline constexpr UsbId kZteRocket2{vendor::kZte, 0x1203};
inline constexpr UsbId kZte1300{vendor::kZte, 0x1300};  // built-in module
inline constexpr UsbId kZte2002{vendor::kZte, 0x2002};
inline constexpr UsbId kZteMc2716{vendor::kZte, 0xffed};
inline constexpr UsbId kZteAc2726{vendor::kZte, 0xfff1};  // EV-DO; also AC2766
inline constexpr UsbId kZteCdma{vendor::kZte, 0xfffe};    // CDMA modems
inline constexpr UsbId kZteAc8710t{vendor::kZte, 0xffff};

// Vendor 0x19f5, named by the model the status pages show.
inline constexpr UsbId kDevice19f59901{vendor::kVendor19f5, 0x9901};  // EV-DO

// BandRich (BandLuxe) (0x1a8d)
// reports C-120, or 209 for a C-100
inline constexpr UsbId kBandluxe1002{vendor::kBandrich, 0x1002};
// sold as C-100
inline constexpr UsbId kBandluxe1003{vendor::kBandrich, 0x1003};
inline constexpr UsbId kBandluxe1007{vendor::kBandrich, 0x1007};
inline constexpr UsbId kBandluxe1008{vendor::kBandrich, 0x1008};
inline constexpr UsbId kBandluxeC321{vendor::kBandrich, 0x100d};
inline constexpr UsbId kBandluxeC331{vendor::kBandrich, 0x2006};

// TD-SCDMA modules (0x1ab7)
inline constexpr UsbId kAc901{vendor::kVendor1ab7, 0x2000};
inline constexpr UsbId kLc5730{vendor::kVendor1ab7, 0x5730};
inline constexpr UsbId kDtm5731{vendor::kVendor1ab7, 0x5731};

// Vendor 0x1b7d, named by the model the status pages show.
inline constexpr UsbId kSec7089{vendor::kVendor1b7d, 0x0001};

// Alcatel (T&A Mobile Phones) (0x1bbb)
inline constexpr UsbId kAlcatelX060s{vendor::kAlcatel, 0x0000};

// Vendor 0x1c15, named by the model the status pages show.
// TW-3G Express
inline constexpr UsbId kTw3gExpress1001{vendor::kVendor1c15, 0x1001};
// TW-3G Express
inline constexpr UsbId kTw3gExpress1002{vendor::kVendor1c15, 0x1002};

// Longcheer (0x1c9e)
// sold as SU-8200U/SU-8300U
inline constexpr UsbId kLongcheer6061{vendor::kLongcheer, 0x6061};
// "HSPA Modem", sold as SU-9000U
inline constexpr UsbId kLongcheer9000{vendor::kLongcheer, 0x9000};
// W14; sold as SU-8600U and Flyer U12; built-in module
inline constexpr UsbId kLongcheerW14{vendor::kLongcheer, 0x9603};
// sold as SU-8650U
inline constexpr UsbId kLongcheer9605{vendor::kLongcheer, 0x9605};
// sold as SU-9500U
inline constexpr UsbId kLongcheer9607{vendor::kLongcheer, 0x9607};
// echoes every command until told not to
inline constexpr UsbId kLongcheer9801{vendor::kLongcheer, 0x9801};
// built-in module
inline constexpr UsbId kLongcheer9e00{vendor::kLongcheer, 0x9e00};

// TechFaith (0x1d09)
inline constexpr UsbId kTechFaithE751Plus{vendor::kTechFaith, 0xaef4};  // E751+

// Vendor 0x1dbc, named by the model the status pages show.
inline constexpr UsbId kEdgeModem733{vendor::kVendor1dbc, 0x8005};

// Vendor 0x1dd6, named by the model the status pages show.
inline constexpr UsbId kS3gm660{vendor::kVendor1dd6, 0x1002};

// Alink (Qualcomm-based, sold under many names) (0x1e0e)
inline constexpr UsbId kAlink9000{vendor::kAlink, 0x9000};  // sold as SU-8100U
inline constexpr UsbId kAlinkKxm520{vendor::kAlink, 0xce17};  // KXM-520
inline constexpr UsbId kAlinkCe28{vendor::kAlink, 0xce28};   // sold as SU-7000U
inline constexpr UsbId kAlinkEm600{vendor::kAlink, 0xcefe};  // EVDO EM600
// HT-DM300, TD-SCDMA
inline constexpr UsbId kAlinkHtDm300{vendor::kAlink, 0xde05};

// Airplus (also sold as Withtelecom, SELECT, SkyLink) (0x1edf)
// WMU-100A/MCD-800; two kinds, one with a "Data Interface"
inline constexpr UsbId kAirplusMcd800{vendor::kAirplus, 0x6003};
inline constexpr UsbId kAirplusMcd650{vendor::kAirplus, 0x6004};

// D-Link Corporation (0x2001)
inline constexpr UsbId kDlinkCorp7d00{vendor::kDlinkCorp, 0x7d00};

// Haier (0x201e)
inline constexpr UsbId kHaier1001{vendor::kHaier, 0x1001};
inline constexpr UsbId kHaier1008{vendor::kHaier, 0x1008};
inline constexpr UsbId kHaierWm200{vendor::kHaier, 0x1010};

// Vendor 0x2020, named by the model the status pages show.
// reports SU-9300 or HSPA WIRELESS MODEM (SU-8000U)
inline constexpr UsbId kDevice20201008{vendor::kVendor2020, 0x1008};

// Vendor 0x2077, named by the model the status pages show.
inline constexpr UsbId kKxm580{vendor::kVendor2077, 0x7000};
inline constexpr UsbId kKxm530{vendor::kVendor2077, 0x7010};

// Celot (0x211f)
inline constexpr UsbId kCelotCt650{vendor::kCelot, 0x6801};  // shown as CT-650

// WeTelecom (0x22de)
inline constexpr UsbId kWetelecomWmd200a{vendor::kWetelecom, 0x6801};

// Vendor 0x230d, named by the model the status pages show.
// LW272/LW273, CDC-ACM
inline constexpr UsbId kLw272{vendor::kVendor230d, 0x0001};

}  // namespace modem

// Card IDs of the data cards that are not USB modems, as the firmware puts
// them in "/var/config/card_id" ("2f2 100"). Not USB IDs, though they are
// held in the same pair.
namespace card {
inline constexpr UsbId kIburst{0x02e3, 0x0002};
inline constexpr UsbId kIpWireless0100{0x02f2, 0x0100};
inline constexpr UsbId kIpWireless0200{0x02f2, 0x0200};
}  // namespace card

// Flash-OFDM data card, as the firmware records it in the modem's USB ID
// keys; is_flash_ofdm also knows the Flash-OFDM USB device
// (modem::kFlashOfdmUsb).
namespace card {
inline constexpr UsbId kFlashOfdm{0x02cc, 0x1000};
}  // namespace card

}  // namespace lib3g

#endif  // LIB3G_CORE_USB_IDS_H
