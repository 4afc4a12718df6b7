// The market profiles (KEY_MARKET_PROFILE) that change what the library
// does, one name each. Any other value, 0 included, is the general
// behaviour. Searching for a name finds everything its market changes.
#ifndef LIB3G_CORE_MARKET_PROFILES_H
#define LIB3G_CORE_MARKET_PROFILES_H

namespace lib3g {

// Names its modems as sold there ("SU-8500U", "S-6200U", "C-100"), and
// leaves the BandLuxe 0x1a8d:0x1002/0x1003 to name themselves.
inline constexpr int kProfileSuNames = 2;

// Takes only Novatel modems (vendor 0x1410); a vendor of 0 passes.
inline constexpr int kProfileNovatelOnly = 4;

// Applies the preferred network mode whatever KEY_PREFER_MODE_ENABLE says.
inline constexpr int kProfileAlwaysPreferMode = 9;

// Names AnyDATA, ZTE and Airplus modems by maker ("Anydata modem").
inline constexpr int kProfileMakerNames = 10;

// The two profiles that try KEY_DEFAULT_PIN when no PIN is configured and
// count failed entries in KEY_PIN_FAIL_COUNT.
inline constexpr int kProfileDefaultPinA = 11;
inline constexpr int kProfileDefaultPinB = 12;

// Japanese market: the LG 0x1004:0x6124 always shows "NTT Docomo" as its
// operator.
inline constexpr int kProfileDocomo = 14;

// The SkyLink PIN family (is_skylink_card): the SIM state by "AT$$CHV1?"
// and the PIN by "AT$$CHV1=".
inline constexpr int kProfileSkylinkChv1 = 17;

// The readiness check asks each item again at once, up to 20 times, and
// always answers 0.
inline constexpr int kProfileQuickReadiness = 18;

// CDMA market of the AnyDATA sticks: two of them are named and registered
// before the PIN and keep their radio untouched; the ADU-635WA takes its
// diagnostic PIN in other frames.
inline constexpr int kProfileAnydataCdma = 19;

// Renames the ZTE 0x19d2:0x0039 "KXM-420" / "KXM-460" / "Norvik modem".
inline constexpr int kProfileNorvikNames = 20;

// CDMA sticks sold under the SkyLink name: its own model-name table only,
// the SkyLink pre-check, SIM probe, PIN commands (diagnostic PIN included)
// and data-mode commands of the open.
inline constexpr int kProfileSkylinkCdma = 23;

// Names four modems as sold there ("GI0322", "AirCard 875U", "C885",
// "LG LUU-2100TI").
inline constexpr int kProfileAircardNames = 24;

}  // namespace lib3g

#endif  // LIB3G_CORE_MARKET_PROFILES_H
