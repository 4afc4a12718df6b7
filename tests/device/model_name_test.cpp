// Model naming: (market profile, USB ID, modem answers) -> (published name,
// result, error code).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "case_names.h"
#include "core/states.h"
#include "fakes.h"
#include "lib_3g.h"

namespace {

using l3gtest::FakeModem;
using Reply = std::optional<std::string>;  // nullopt: the modem is silent

// Silence and failure are told apart. When "ATEI" and "AT+CGMM" both go unanswered, the call
// returns -1 without an error code; when both fail and no name is stored, the buffer gets "N/A"
// and the error code is written.
const Reply kSilent = std::nullopt;
// Bound by reference: FakeModem::kFail lives in another file.
const std::string &kFail = FakeModem::kFail;

// "ATEI" answers.
const std::string kHuaweiE1550Ati =
    "\r\nManufacturer: huawei\r\nModel: E1550\r\nRevision: 11.608.12.02.21\r\n"
    "IMEI: 351234567890123\r\n+GCAP: +CGSM,+DS,+ES\r\n\r\nOK\r\n";
// Builds an identification answer, with the command echoed first, in which just the model varies.
// The manufacturer line says Sierra in the ZTE and Huawei cases too, so the names expected there
// come from the USB ID and the model text.
std::string ati_model(const std::string &model) {
  return "ATEI\r\r\nManufacturer: Sierra Wireless, Incorporated\r\nModel: " +
         model + "\r\nRevision: M1.0.0\r\nIMEI: 012773002000006\r\n\r\nOK\r\n";
}
// An identification without a model line.
const std::string kWavecomAti = "\r\nWAVECOM MODEM\r\n\r\n900P\r\n\r\nOK\r\n";

// The tables fill this by position, so a new field belongs at the end, with a default value;
// otherwise the rows below shift or stop compiling.
struct Case {
  std::string name;
  int market;             // -1: unset
  std::string usbserial;  // "/var/usbserial"; empty: no file
  // What the modem says to "ATEI", "AT+CGMM" and "AT+GMM". A reply may be given for a command that
  // the case expects not to be sent; sent then proves that it was not needed.
  Reply atei, cgmm, gmm;
  int result;
  // Can differ from published: a foreign answer such as "+CSQ: 17,99" reaches the caller's buffer
  // but is not stored as the card's name.
  std::string buffer;                    // the caller's buffer afterwards
  std::optional<std::string> published;  // KEY_CARD_MODEL_NAME; nullopt: unset
  bool error3;                           // KEY_3G_ERROR_CODE written with 3
  std::vector<std::string> sent;         // commands, in order
  std::string card_id = "";              // "/var/config/card_id"; empty: none
  // When this is set, run() ignores published and expects the stored name unchanged.
  std::string stored_name = "";          // KEY_CARD_MODEL_NAME before the call
  std::string device_list = "";          // "/proc/bus/usb/devices"
};

const std::vector<std::string> kNone = {};
// The carriage return is spelled as a backslash and an "r", because run() compares with the
// printable form that show() makes of each command.
const std::vector<std::string> kAtei = {"ATEI\\r"};
const std::vector<std::string> kCgmm = {"ATEI\\r", "AT+CGMM\\r"};
// The queries go from the identification to the standard command and then to its older form, each
// sent when the one before gave no usable name. The expected lists are therefore prefixes of this
// one.
const std::vector<std::string> kGmm = {"ATEI\\r", "AT+CGMM\\r", "AT+GMM\\r"};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class ModelNameTest : public l3gtest::LibTest {
 protected:
  // Sets up the stores and files of one case, scripts the modem, calls get_card_model_name() once
  // and checks all its effects: result, buffer, stored name, error code and commands sent. It
  // needs a fresh fixture, since fields left empty are skipped and do not clear what an earlier
  // run stored.
  void run(const Case &c) {
    SCOPED_TRACE(c.name);
    // A negative market leaves the key unset, which is a different state from a stored profile 0.
    if (c.market >= 0) set_int(KEY_MARKET_PROFILE, c.market);
    if (!c.usbserial.empty()) write_file("/var/usbserial", c.usbserial);
    if (!c.card_id.empty()) write_file("/var/config/card_id", c.card_id);
    if (!c.stored_name.empty()) set_str(KEY_CARD_MODEL_NAME, c.stored_name);
    if (!c.device_list.empty())
      write_file("/proc/bus/usb/devices", c.device_list);
    // Replies are scripted for the identification port alone, and a missing reply registers
    // nothing, which is how the modem stays silent.
    if (c.atei) modem().on("ATEI\r", *c.atei, "/dev/modem2");
    if (c.cgmm) modem().on("AT+CGMM\r", *c.cgmm, "/dev/modem2");
    if (c.gmm) modem().on("AT+GMM\r", *c.gmm, "/dev/modem2");

    // The caller's 128 bytes, cleared, with a guard behind them.
    char buffer[LIB3G_NAME_SIZE + 32];
    // Clearing the buffer makes an untouched one read as an empty name, so the expected "" holds
    // both for an empty name and for none written.
    std::memset(buffer, 0, LIB3G_NAME_SIZE);
    std::memset(buffer + LIB3G_NAME_SIZE, '#', 32);
    EXPECT_EQ(get_card_model_name(handle(), buffer, 1, 0), c.result);
    // strnlen keeps the read inside the caller's part even if the library left out the terminator.
    EXPECT_EQ(std::string(buffer, strnlen(buffer, LIB3G_NAME_SIZE)), c.buffer);
    // One byte written past LIB3G_NAME_SIZE would change a "#" here. The stored name of 300
    // characters is the case that presses on this limit.
    EXPECT_EQ(std::string(buffer + LIB3G_NAME_SIZE, 32), std::string(32, '#'));
    const std::optional<std::string> published = get_str(KEY_CARD_MODEL_NAME);
    if (c.stored_name.empty())
      EXPECT_EQ(published, c.published);
    else
      EXPECT_EQ(published, c.stored_name);  // read back, never rewritten
    // Without error3 the key must be absent, so writing any other code, or a zero, fails as well.
    EXPECT_EQ(get_int(KEY_3G_ERROR_CODE),
              c.error3 ? std::optional<int>(lib3g::error_code::kNoModelName)
                       : std::nullopt);
    // The whole list is compared in order, so a superfluous query fails the case just as a missing
    // one does.
    std::vector<std::string> sent;
    for (const l3gtest::Exchange &e : modem().exchanges()) {
      EXPECT_EQ(e.port, "/dev/modem2");
      sent.push_back(l3gtest::show(e.command));
    }
    EXPECT_EQ(sent, c.sent);
  }
};

// Every case on a fresh fixture. The tables are built when the tests are
// registered, not at static initialisation, as they copy kFail.
class ModelNameCase : public ModelNameTest,
                      public ::testing::WithParamInterface<Case> {};

TEST_P(ModelNameCase, NameResultAndQueries) { run(GetParam()); }

// Longer than the caller's buffer: a copy may keep at most LIB3G_NAME_SIZE - 1 characters and the
// terminator.
const std::string kLongName(300, 'Q');

// Names that come from tables. The profile's own table is tried before the general one, then the
// card ID, and the modem is asked last. So 1199:6890, which is in no table, is "iBurst Modem" with
// card ID 2e3:2 and no command sent, but "MC8790" from "ATEI" without the card ID.
std::vector<Case> table_cases() {
  // The modem 1c9e:9603 shows the profile at work: "SU-8600U" under 2, "Flyer U12" under 23, and a
  // query under 4. A miss falls through to the general table under profiles 2 and 10, but under 23
  // it ends with result 0 and a published empty name, although the modem and the card ID could
  // both answer. For 1c9e:9000 the manufacturer in the device list decides between a fixed name
  // and a query.
  return {
      {"profile 2 names its own box", 2, "1 1c9e 9603\n", kSilent, kSilent,
       kSilent, 0, "SU-8600U", "SU-8600U", false, kNone},
      {"profile 23 names the same modem otherwise", 23, "1 1c9e 9603\n",
       kSilent, kSilent, kSilent, 0, "Flyer U12", "Flyer U12", false, kNone},
      {"any other profile asks the modem", 4, "1 1c9e 9603\n", ati_model("W14"),
       kSilent, kSilent, 0, "W14", "W14", false, kAtei},
      {"profile 23, modem it does not sell: empty name", 23, "1 12d1 1506\n",
       kHuaweiE1550Ati, kSilent, kSilent, 0, "", "", false, kNone, "2f2 100\n"},
      {"profile 10", 10, "1 1edf 6003\n", kSilent, kSilent, kSilent, 0,
       "Skylink modem", "Skylink modem", false, kNone},
      {"profile 10 miss: general table", 10, "1 1199 6820\n", kSilent, kSilent,
       kSilent, 0, "Sierra AC875", "Sierra AC875", false, kNone},
      {"profile 24", 24, "1 1199 6856\n", kSilent, kSilent, kSilent, 0,
       "AirCard 875U", "AirCard 875U", false, kNone},
      {"no profile: general table", -1, "1 1199 6856\n", kSilent, kSilent,
       kSilent, 0, "Sierra AC881U", "Sierra AC881U", false, kNone},
      {"profile 2 miss: general table", 2, "1 19d2 fff1\n", kSilent, kSilent,
       kSilent, 0, "ZTE AC2726/ZTE AC2766", "ZTE AC2726/ZTE AC2766", false,
       kNone},
      {"profile 2, last row", 2, "1 1e0e ce28\n", kSilent, kSilent, kSilent, 0,
       "SU-7000U", "SU-7000U", false, kNone},
      {"profile 23, last row", 23, "1 22de 6801\n", kSilent, kSilent, kSilent,
       0, "Wetelecom WMD-200A", "Wetelecom WMD-200A", false, kNone},
      {"profile 24, last row", 24, "1 1199 6880\n", kSilent, kSilent, kSilent,
       0, "C885", "C885", false, kNone},
      {"general table, last row", 0, "1 230d 1\n", kSilent, kSilent, kSilent, 0,
       "LW272/273", "LW272/273", false, kNone},
      {"trailing blank kept", 0, "1 12d1 1c05\n", kSilent, kSilent, kSilent, 0,
       "Huawei E173S ", "Huawei E173S ", false, kNone},
      {"trailing blank kept, Airplus", 0, "1 1edf 6003\n", kSilent, kSilent,
       kSilent, 0, "Withtelcom WMU-100A/Airplus MCD-800 ",
       "Withtelcom WMU-100A/Airplus MCD-800 ", false, kNone},
      {"BandLuxe", 0, "1 1a8d 1002\n", kSilent, kSilent, kSilent, 0, "BandLuxe",
       "BandLuxe", false, kNone},
      {"BandLuxe C-100 under profile 2: its own table", 2, "1 1a8d 1003\n",
       kSilent, kSilent, kSilent, 0, "C-100", "C-100", false, kNone},
      {"BandLuxe under profile 2 asks the modem", 2, "1 1a8d 1002\n",
       ati_model("C-120 HSUPA"), kSilent, kSilent, 0, "C-120", "C-120", false,
       kAtei},
      {"Sierra product not in the tables: card ID", 0, "1 1199 6890\n",
       ati_model("MC8790"), kSilent, kSilent, 0, "iBurst Modem", "iBurst Modem",
       false, kNone, "2e3 2\n"},
      {"Sierra product not in the tables: identification", 0, "1 1199 6890\n",
       ati_model("MC8790"), kSilent, kSilent, 0, "MC8790", "MC8790", false,
       kAtei},
      {"IPWireless card, no USB modem", 0, "", kSilent, kSilent, kSilent, 0,
       "IPWireless 3G Data Modem", "IPWireless 3G Data Modem", false, kNone,
       "2f2 200\n"},
      {"no USB file: tables skipped", 2, "", kHuaweiE1550Ati, kSilent, kSilent,
       0, "E1550", "E1550", false, kAtei},
      {"unknown card ID", 0, "", kHuaweiE1550Ati, kSilent, kSilent, 0, "E1550",
       "E1550", false, kAtei, "1fe0 3\n"},
      {"HSPA Modem when the list shows it", 0, "1 1c9e 9000\n", kSilent,
       kSilent, kSilent, 0, "HSPA Modem", "HSPA Modem", false, kNone, "", "",
       "T:  Bus=01 Lev=01\nP:  Vendor=1c9e ProdID=9000 Rev= 0.00\n"
       "S:  Manufacturer=USB Modem\n"},
      {"another maker's 1c9e:9000 asks the modem", 0, "1 1c9e 9000\n",
       kHuaweiE1550Ati, kSilent, kSilent, 0, "E1550", "E1550", false, kAtei, "",
       "",
       "T:  Bus=01 Lev=01\nP:  Vendor=1c9e ProdID=9000 Rev= 0.00\n"
       "S:  Manufacturer=Longcheer\n"},
      {"stored name read back, long", 0, "", kFail, kFail, kSilent, 0,
       kLongName.substr(0, LIB3G_NAME_SIZE - 1), std::nullopt, false, kCgmm, "",
       kLongName},
  };
}

// GoogleTest needs a different prefix for each instantiation of the same suite, so a further table
// of cases needs a prefix of its own.
INSTANTIATE_TEST_SUITE_P(TablesByMarketAndUsbId, ModelNameCase,
                         ::testing::ValuesIn(table_cases()),
                         l3gtest::CaseName());

TEST_F(ModelNameTest, StoreIdWinsOverTheHotplugFile) {
  set_int(KEY_MARKET_PROFILE, 2);
  write_file("/var/usbserial", "1 12d1 1001\n");
  // The file names 12d1:1001 and the store 1c9e:9603. "SU-8600U" with no exchange can only come
  // from the stored ID, since that is its name in the table of profile 2.
  set_usb_id(0x1c9e, 0x9603);
  char name[LIB3G_NAME_SIZE] = {};
  EXPECT_EQ(get_card_model_name(handle(), name, 0, 500000), 0);
  EXPECT_STREQ(name, "SU-8600U");
  EXPECT_TRUE(modem().exchanges().empty());
}

TEST_F(ModelNameTest, LinksTheIdentificationPortAndPassesTheWait) {
  // A nonzero status for "ls" stands for a missing /var/dev/modem2, which the library then has to
  // link to /var/dev/modem before it asks the modem.
  fakes_->shell_handler = [](const std::string &cmd) {
    return cmd == "ls /var/dev/modem2" ? 1 : 0;
  };
  modem().on("ATEI\r", kHuaweiE1550Ati);
  char name[LIB3G_NAME_SIZE] = {};
  EXPECT_EQ(get_card_model_name(handle(), name, 0, 300000), 0);
  EXPECT_EQ(fakes_->shell_commands,
            (std::vector<std::string>{"ls /var/dev/modem2",
                                      "ln -s /var/dev/modem /var/dev/modem2"}));
  // A fatal check, as the lines below index the first exchange and must not run on an empty list.
  ASSERT_EQ(modem().exchanges().size(), 1u);
  EXPECT_EQ(modem().exchanges()[0].wait_seconds, 0);
  // The last two arguments of the call are the seconds and microseconds of the wait, and they must
  // reach the modem exchange unchanged: 0 and 300000 here.
  EXPECT_EQ(modem().exchanges()[0].wait_microseconds, 300000);

  // Second call, with "ls" no longer made to fail: the port is checked again, but no second link
  // may be made.
  fakes_->shell_commands.clear();
  fakes_->shell_handler = nullptr;
  EXPECT_EQ(get_card_model_name(handle(), name, 1, 0), 0);
  EXPECT_EQ(fakes_->shell_commands,
            std::vector<std::string>{"ls /var/dev/modem2"});
}

// Names taken from the "ATEI" answer and then, for certain USB IDs, replaced. A rename depends on
// the ID, sometimes on the profile, and on the model text: "MF112-1" from 19d2:0039 becomes
// "KXM-460" under profile 20, while "MF112" from the same ID stays as it is under profile 0.
std::vector<Case> identification_cases() {
  // An unknown model ends in one of two ways. Some IDs get a general name, such as "SIERRA
  // WIRELESS" for 1199:68a3 or "4G MODEM" for 106c:3718; others, such as 16d8:6803 and 2020:1008,
  // keep what the modem said. For 16d8:7006 the digit before the comma matters: "4, CGU-629 R1"
  // gives "CGU-629", "6, CGU-629" gives "CGU-629C", and with 5 the text is left alone. A blank
  // model label counts as an answer, but one without a line end leads on to "AT+CGMM".
  return {
      {"profile 20 Norvik KXM-420", 20, "1 19d2 0039\n", ati_model("MF102D"),
       kSilent, kSilent, 0, "KXM-420", "KXM-420", false, kAtei},
      {"profile 20 Norvik KXM-460", 20, "1 19d2 0039\n", ati_model("MF112-1"),
       kSilent, kSilent, 0, "KXM-460", "KXM-460", false, kAtei},
      {"profile 20 other ZTE", 20, "1 19d2 0039\n", ati_model("MF100"), kSilent,
       kSilent, 0, "Norvik modem", "Norvik modem", false, kAtei},
      {"ZTE 0039 outside profile 20 keeps its name", 0, "1 19d2 0039\n",
       ati_model("MF112"), kSilent, kSilent, 0, "MF112", "MF112", false, kAtei},
      {"profile 23 Huawei 1003, card ID not asked", 23, "1 12d1 1003\n",
       kHuaweiE1550Ati, kSilent, kSilent, 0, "Huawei E1550", "Huawei E1550",
       false, kAtei, "2e3 2\n"},
      {"profile 23 Huawei E220", 23, "1 12d1 1003\n", ati_model("E220"),
       kSilent, kSilent, 0, "Huawei E220", "Huawei E220", false, kAtei},
      {"profile 23 other Huawei", 23, "1 12d1 1003\n", ati_model("E169"),
       kSilent, kSilent, 0, "Huawei modem", "Huawei modem", false, kAtei},
      {"Huawei 1003 elsewhere", 0, "1 12d1 1003\n", ati_model("E220"), kSilent,
       kSilent, 0, "E220", "E220", false, kAtei},
      {"Sierra USB 306", 0, "1 1199 68a3\n", ati_model("USB 306"), kSilent,
       kSilent, 0, "USB 306", "USB 306", false, kAtei},
      {"Sierra USB 307", 0, "1 1199 68a3\n", ati_model("USB 307"), kSilent,
       kSilent, 0, "USB 307", "USB 307", false, kAtei},
      {"Sierra other module", 0, "1 1199 68a3\n", ati_model("MC8700"), kSilent,
       kSilent, 0, "SIERRA WIRELESS", "SIERRA WIRELESS", false, kAtei},
      {"C-motech CNU680", 0, "1 16d8 6803\n", ati_model("CNU680 V1.2"), kSilent,
       kSilent, 0, "CNU-680", "CNU-680", false, kAtei},
      {"C-motech CDU680", 0, "1 16d8 6803\n", ati_model("CDU680"), kSilent,
       kSilent, 0, "CDU-680", "CDU-680", false, kAtei},
      {"C-motech other: unchanged", 0, "1 16d8 6803\n", ati_model("CCU-650"),
       kSilent, kSilent, 0, "CCU-650", "CCU-650", false, kAtei},
      {"CGU-629 band 4", 0, "1 16d8 7006\n", ati_model("4, CGU-629 R1"),
       kSilent, kSilent, 0, "CGU-629", "CGU-629", false, kAtei},
      {"CGU-629 band 6", 0, "1 16d8 7006\n", ati_model("6, CGU-629"), kSilent,
       kSilent, 0, "CGU-629C", "CGU-629C", false, kAtei},
      {"CGU-629 other band: unchanged", 0, "1 16d8 7006\n",
       ati_model("5, CGU-629"), kSilent, kSilent, 0, "5, CGU-629", "5, CGU-629",
       false, kAtei},
      {"BandLuxe 209", 0, "1 1a8d 1002\n", ati_model("209"), kSilent, kSilent,
       0, "BandLuxe", "BandLuxe", false, kNone},
      {"BandLuxe 209 under profile 2", 2, "1 1a8d 1002\n", ati_model("209"),
       kSilent, kSilent, 0, "C-100", "C-100", false, kAtei},
      {"BandLuxe other under profile 2", 2, "1 1a8d 1002\n", ati_model("C-270"),
       kSilent, kSilent, 0, "BandLuxe", "BandLuxe", false, kAtei},
      {"Longcheer W14", 0, "1 1c9e 9603\n", ati_model("W14"), kSilent, kSilent,
       0, "W14", "W14", false, kAtei},
      {"Longcheer other", 0, "1 1c9e 9603\n", ati_model("WM66"), kSilent,
       kSilent, 0, "HSPA USB MODEM", "HSPA USB MODEM", false, kAtei},
      {"SU-9300", 0, "1 2020 1008\n", ati_model("SU-9300"), kSilent, kSilent, 0,
       "SU-9300U", "SU-9300U", false, kAtei},
      {"SU-8000", 0, "1 2020 1008\n", ati_model("HSPA WIRELESS MODEM"), kSilent,
       kSilent, 0, "SU-8000U", "SU-8000U", false, kAtei},
      {"2020:1008 other: unchanged", 0, "1 2020 1008\n", ati_model("MU-Q101"),
       kSilent, kSilent, 0, "MU-Q101", "MU-Q101", false, kAtei},
      {"Franklin UML290VW", 0, "1 106c 3718\n", ati_model("UML290VW"), kSilent,
       kSilent, 0, "UML290VW", "UML290VW", false, kAtei},
      {"Franklin other", 0, "1 106c 3718\n", ati_model("UML295"), kSilent,
       kSilent, 0, "4G MODEM", "4G MODEM", false, kAtei},
      {"upper-case label", 0, "1 1410 4400\n",
       "\r\nMANUFACTURER: NOVATEL WIRELESS\r\nMODEL: MC930D\r\n\r\nOK\r\n",
       kSilent, kSilent, 0, "MC930D", "MC930D", false, kAtei},
      {"blank label published empty", 0, "1 1410 4400\n",
       "\r\nManufacturer: x\r\nModel: \r\nRevision: 1\r\n\r\nOK\r\n", kSilent,
       kSilent, 0, "", "", false, kAtei},
      {"label cut off without line end: standard query", 0, "1 12d1 1506\n",
       "\r\nManufacturer: huawei\r\nModel: E3131", "\r\nE3131\r\n\r\nOK\r\n",
       kSilent, 0, "E3131", "E3131", false, kCgmm},
      {"long model cut at 99", 0, "1 12d1 1506\n",
       ati_model(std::string(150, 'L')), kSilent, kSilent, 0,
       std::string(99, 'L'), std::string(99, 'L'), false, kAtei},
  };
}

INSTANTIATE_TEST_SUITE_P(IdentificationAndRenames, ModelNameCase,
                         ::testing::ValuesIn(identification_cases()),
                         l3gtest::CaseName());

// With this ID and no card ID the tables yield nothing, so these cases reach the modem queries.
const std::string kUsb = "1 12d1 1506\n";  // in no table
// The value alone is below 99 characters, but the seven of "+CGMM: " bring the line to 102, and
// the case expects no name from it.
const std::string kLongValue(95, 'V');

// Most cases start from an identification without a model line, which forces "AT+CGMM". "ERROR"
// there leads on to "AT+GMM", and the Sony Ericsson ID fce:d0cf goes on to it even after a good
// "AT+CGMM" answer, whose name is then not used.
std::vector<Case> standard_query_cases() {
  // The two queries treat a useless answer differently. "OK" alone or silence gives -1 after
  // "AT+CGMM" but 0 with an empty buffer after "AT+GMM", in both cases without an error code. An
  // error, a failure or an empty value from "AT+GMM" gives -1 with the code. A result of 0
  // therefore does not prove that there is a name. A stored name is returned when the exchange
  // fails, not when the answer is merely poor.
  return {
      // "AT+CGMM"
      {"untagged, Huawei E1550", 0, kUsb, kWavecomAti,
       "\r\nE1550\r\n\r\nOK\r\n", kSilent, 0, "E1550", "E1550", false, kCgmm},
      {"untagged without leading line end, Sierra MC8775", 0, kUsb, kWavecomAti,
       "MC8775\r\n\r\nOK\r\n", kSilent, 0, "MC8775", "MC8775", false, kCgmm},
      {"echoed command, Huawei E160", 0, kUsb, kWavecomAti,
       "AT+CGMM\r\r\nE160\r\n\r\nOK\r\n", kSilent, 0, "E160", "E160", false,
       kCgmm},
      {"tagged, ZTE MF627", 0, kUsb, kWavecomAti,
       "\r\n+CGMM: MF627\r\n\r\nOK\r\n", kSilent, 0, "MF627", "MF627", false,
       kCgmm},
      {"echo and tag: the tag wins", 0, kUsb, kWavecomAti,
       "AT+CGMM\r\r\n+CGMM: \"MF626\"\r\n\r\nOK\r\n", kSilent, 0, "\"MF626\"",
       "\"MF626\"", false, kCgmm},
      {"long band list kept", 0, kUsb, kWavecomAti,
       "\r\n+CGMM: Multi-band WCDMA HSDPA HSUPA GSM EDGE Modem\r\n\r\nOK\r\n",
       kSilent, 0, "Multi-band WCDMA HSDPA HSUPA GSM EDGE Modem",
       "Multi-band WCDMA HSDPA HSUPA GSM EDGE Modem", false, kCgmm},
      {"tag without line end", 0, kUsb, kWavecomAti, "\r\n+CGMM: E1550",
       kSilent, 0, "", std::nullopt, false, kCgmm},
      {"empty tagged value, the next line is not the name", 0, kUsb,
       kWavecomAti, "\r\n+CGMM: \r\n\r\nOK\r\n", kSilent, 0, "", std::nullopt,
       false, kCgmm},
      {"tagged value past 99 characters", 0, kUsb, kWavecomAti,
       "\r\n+CGMM: " + kLongValue + "\r\n\r\nOK\r\n", kSilent, 0, "",
       std::nullopt, false, kCgmm},
      {"report taken for the value", 0, kUsb, kWavecomAti,
       "\r\n+CGMM:^RSSI:19\r\n\r\nOK\r\n", kSilent, 0, "RSSI:19", std::nullopt,
       false, kCgmm},
      {"another program's answer on the shared port", 0, kUsb, kWavecomAti,
       "\r\n+COPS: 0,0,\"vodafone UK\",2\r\n\r\nOK\r\n", kSilent, 0,
       "+COPS: 0,0,\"vodafone UK\",2", std::nullopt, false, kCgmm},
      {"signal answer taken for the name", 0, kUsb, kWavecomAti,
       "\r\n+CSQ: 17,99\r\n\r\nOK\r\n", kSilent, 0, "+CSQ: 17,99", std::nullopt,
       false, kCgmm},
      {"untagged without line end", 0, kUsb, kWavecomAti, "E1550", kSilent, 0,
       "", std::nullopt, false, kCgmm},
      {"untagged past 99 characters", 0, kUsb, kWavecomAti,
       "\r\n" + std::string(120, 'U') + "\r\n", kSilent, 0, "", std::nullopt,
       false, kCgmm},
      {"two characters: no error code", 0, kUsb, kWavecomAti, "OK", kSilent, -1,
       "", std::nullopt, false, kCgmm},
      {"silent modem: no error code", 0, kUsb, kSilent, kSilent, kSilent, -1,
       "", std::nullopt, false, kCgmm},
      {"no modem, nothing stored: N/A", 0, kUsb, kFail, kFail, kSilent, -1,
       "N/A", std::nullopt, true, kCgmm},
      {"no modem: the stored name", 0, kUsb, kFail, kFail, kSilent, 0,
       "Huawei E1550", std::nullopt, false, kCgmm, "", "Huawei E1550"},
      // "AT+GMM" after "ERROR"
      {"GMM tagged", 0, kUsb, kWavecomAti, "\r\nERROR\r\n",
       "\r\n+GMM: K800i\r\n\r\nOK\r\n", 0, "K800i", "K800i", false, kGmm},
      {"GMM echoed", 0, kUsb, kWavecomAti, "AT+CGMM\r\r\nERROR\r\n",
       "AT+GMM\r\r\nK800i\r\n\r\nOK\r\n", 0, "K800i", "K800i", false, kGmm},
      {"GMM untagged", 0, kUsb, kWavecomAti, "\r\nERROR\r\n",
       "\r\nK800i\r\n\r\nOK\r\n", 0, "K800i", "K800i", false, kGmm},
      {"GMM error", 0, kUsb, kWavecomAti, "\r\nERROR\r\n", "\r\nERROR\r\n", -1,
       "", std::nullopt, true, kGmm},
      {"GMM fails", 0, kUsb, kWavecomAti, "\r\nERROR\r\n", kFail, -1, "",
       std::nullopt, true, kGmm},
      {"GMM tag without line end", 0, kUsb, kWavecomAti, "\r\nERROR\r\n",
       "\r\n+GMM: K800i", -1, "", std::nullopt, true, kGmm},
      {"GMM empty value", 0, kUsb, kWavecomAti, "\r\nERROR\r\n",
       "\r\n+GMM: \r\n\r\nOK\r\n", -1, "", std::nullopt, true, kGmm},
      {"GMM two characters", 0, kUsb, kWavecomAti, "\r\nERROR\r\n", "OK", 0, "",
       std::nullopt, false, kGmm},
      {"GMM silent", 0, kUsb, kWavecomAti, "\r\nERROR\r\n", kSilent, 0, "",
       std::nullopt, false, kGmm},
      {"GMM echo alone: empty value", 0, kUsb, kWavecomAti, "\r\nERROR\r\n",
       "AT+GMM\r\r\n", -1, "", std::nullopt, true, kGmm},
      {"GMM: signal answer taken for the name", 0, kUsb, kWavecomAti,
       "\r\nERROR\r\n", "\r\n+CSQ: 17,99\r\n", 0, "+CSQ: 17,99", std::nullopt,
       false, kGmm},
      // Sony Ericsson phones: "AT+GMM" whatever "AT+CGMM" says.
      {"Sony Ericsson", 0, "1 fce d0cf\n", kWavecomAti,
       "\r\n+CGMM: AAD-3022011-BV\r\n\r\nOK\r\n",
       "\r\n+GMM: K800i\r\n\r\nOK\r\n", 0, "K800i", "K800i", false, kGmm},
      {"Sony Ericsson, CGMM fails", 0, "1 fce d0cf\n", kFail, kFail,
       "\r\n+GMM: K800i\r\n\r\nOK\r\n", 0, "K800i", "K800i", false, kGmm, "",
       ""},
  };
}

INSTANTIATE_TEST_SUITE_P(StandardQueries, ModelNameCase,
                         ::testing::ValuesIn(standard_query_cases()),
                         l3gtest::CaseName());

// Unsolicited reports before or after an answer change nothing, and a name
// never starts with a line end.
struct ReportedAnswer {
  const char *device;
  // The last reply that is not silent is the one that carries the name; answers_with_reports()
  // relies on this to know where to put the report.
  Reply atei, cgmm, gmm;
  std::string name;
  std::vector<std::string> sent;
};

// Each answer as it stands, then with every report before and after the
// reply that carries the name.
std::vector<Case> answers_with_reports() {
  // One row for each way a name can arrive: labelled in the identification, bare, after an echo,
  // after a tag, and from "AT+GMM".
  const ReportedAnswer answers[] = {
      {"Huawei E1550 identification", kHuaweiE1550Ati, kSilent, kSilent,
       "E1550", kAtei},
      {"Huawei E1550 untagged", kWavecomAti, "\r\nE1550\r\n\r\nOK\r\n", kSilent,
       "E1550", kCgmm},
      {"Huawei E160 echoed", kWavecomAti, "AT+CGMM\r\r\nE160\r\n\r\nOK\r\n",
       kSilent, "E160", kCgmm},
      {"Huawei E303 tagged", kWavecomAti, "\r\n+CGMM: E303\r\n\r\nOK\r\n",
       kSilent, "E303", kCgmm},
      {"Sony Ericsson GMM", kWavecomAti, "\r\nERROR\r\n",
       "\r\n+GMM: K800i\r\n\r\nOK\r\n", "K800i", kGmm},
  };
  // Each report is framed by its own line ends, as a modem sends it, so that it forms a separate
  // line when joined to a reply.
  const struct {
    const char *name;
    std::string text;
  } reports[] = {{"RSSI", "\r\n^RSSI:19\r\n"},
                 {"BOOT", "\r\n^BOOT:20952457,0,0,0,72\r\n"},
                 {"MODE", "\r\n^MODE:5,4\r\n"}};
  std::vector<Case> cases;
  // Takes the expected name for both the buffer and the store, with result 0: a report must change
  // neither. The suffix in how keeps the case names distinct.
  const auto add = [&cases](const ReportedAnswer &v, const std::string &how) {
    cases.push_back(Case{std::string(v.device) + " " + how, 0, "1 12d1 1506\n",
                         v.atei, v.cgmm, v.gmm, 0, v.name, v.name, false,
                         v.sent});
  };
  // Five answers, each once as it stands and then with three reports in two positions, make 5 * (1
  // + 3 * 2) = 35 cases.
  for (const ReportedAnswer &a : answers) {
    add(a, "as captured");
    for (const auto &report : reports) {
      for (bool before : {true, false}) {
        // A fresh copy each time, so that a variant holds one report and the reports do not pile
        // up.
        ReportedAnswer v = a;
        // Refers into the copy, not into the table row. For the Sony Ericsson row this is the
        // "AT+GMM" reply, for the E160 row the "AT+CGMM" reply, and for the first row the
        // identification.
        Reply &r = a.gmm ? v.gmm : (a.cgmm ? v.cgmm : v.atei);
        // With RSSI before the bare E1550 answer, the first line with text is "^RSSI:19" and the
        // name comes after it, so taking the first line as the name would fail here.
        r = before ? report.text + *r : *r + report.text;
        add(v, std::string(report.name) + (before ? " before" : " after"));
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(UnsolicitedReportsAroundTheAnswer, ModelNameCase,
                         ::testing::ValuesIn(answers_with_reports()),
                         l3gtest::CaseName());

TEST_F(ModelNameTest, BootReportAloneIsNoName) {
  // A "^BOOT:" report arriving alone within the wait of "AT+CGMM": no
  // answer, not a name.
  const Case c{"Huawei E303, report alone",
               0,
               "1 12d1 1506\n",
               kWavecomAti,
               "\r\n^BOOT:20952457,0,0,0,72\r\n",
               kSilent,
               -1,
               "",
               std::nullopt,
               false,
               kCgmm};
  // The outcome equals that of a silent modem: -1, an empty buffer, nothing published and no error
  // code. A "+CSQ:" answer in the same place does reach the buffer, with result 0.
  run(c);
}

struct BadNameCase {
  const char *name;
  const char *model;
  // Bad means that the text is an echoed command or a modem report, which must not pass for a
  // model name.
  bool bad;
};

void PrintTo(const BadNameCase &c, std::ostream *os) { *os << c.name; }

class BadModelName : public ::testing::TestWithParam<BadNameCase> {};

TEST_P(BadModelName, EchoesAndReports) {
  // The function returns an int, and any nonzero value counts as bad here.
  EXPECT_EQ(is_bad_card_model_name(GetParam().model) != 0, GetParam().bad)
      << GetParam().model;
}

// The near misses mark the limits of the match: "MODEL" begins like the mode report yet is a fine
// name, and "cops" shows that case matters. An empty name is not bad, which agrees with the blank
// model label being published as an empty string above.
INSTANTIATE_TEST_SUITE_P(
    Names, BadModelName,
    ::testing::Values(
        BadNameCase{"operator answer", "+COPS: 0,0,\"vodafone\"", true},
        BadNameCase{"CGMM echo", "AT+CGMM", true},
        BadNameCase{"boot report", "^BOOT:20952457,0,0,0,72", true},
        BadNameCase{"signal report", "^RSSI:19", true},
        BadNameCase{"flow report", "^DSFLOWRPT:0000", true},
        BadNameCase{"signal answer", "+CSQ: 17,99", true},
        BadNameCase{"mode report", "^MODE:5,4", true},
        BadNameCase{"Huawei E1550", "E1550", false},
        BadNameCase{"Huawei E173S trailing blank", "Huawei E173S ", false},
        BadNameCase{"empty", "", false},
        BadNameCase{"lower case cops", "cops", false},
        BadNameCase{"label", "MODEL", false}),
    l3gtest::CaseName());

// A null pointer is accepted and reported as not bad, so a caller that gets 0 still has to check
// for null before using the name.
TEST(BadModelNameNull, IsNotBad) {
  EXPECT_EQ(is_bad_card_model_name(nullptr), 0);
}

}  // namespace
