// Probes of the kernel's USB device list, on lists as a router's kernel
// writes them.
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"

namespace {

// The tests write a sample device list to the path the library reads, call a probe with a vendor
// and product ID, and compare the returned number. The samples are text blocks, one per device,
// joined in different orders, so that a probe has to find the right block and stop at its end.
// Parameterized tests cover string matching, modem mode and the MLW check, while plain tests cover
// a missing list, the Windows Mobile flag file and lines longer than a read buffer. A probe's
// result for a device that is not listed differs from probe to probe, so a return value has to be
// read together with the list behind it.
constexpr const char *kList = "/proc/bus/usb/devices";

// The leading newline is the blank line that sets one block off from the one before it, so samples
// can be joined with a plain +. Putting the hub first means the wanted device is not in the first
// block. Its interface is class 09, neither storage nor RNDIS, so it cannot satisfy a probe by
// itself.
const std::string kRootHub =
    "\n"
    "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=480  MxCh= 2\n"
    "B:  Alloc=  0/800 us ( 0%), #Int=  1, #Iso=  0\n"
    "D:  Ver= 2.00 Cls=09(hub  ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=1d6b ProdID=0002 Rev= 2.06\n"
    "S:  Manufacturer=Linux 2.6.36 ehci_hcd\n"
    "S:  Product=EHCI Host Controller\n"
    "S:  SerialNumber=0000:00:1d.7\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=  0mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 1 Cls=09(hub  ) Sub=00 Prot=00 Driver=hub\n"
    "E:  Ad=81(I) Atr=03(Int.) MxPS=   4 Ivl=256ms\n";

// Huawei E1550 switched to modem mode: three vendor-specific interfaces and
// the card reader.
const std::string kHuaweiE1550 =
    "\n"
    "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 Spd=480  MxCh= 0\n"
    "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=12d1 ProdID=1001 Rev= 0.00\n"
    "S:  Manufacturer=HUAWEI Technology\n"
    "S:  Product=HUAWEI Mobile\n"
    "C:* #Ifs= 4 Cfg#= 1 Atr=e0 MxPwr=500mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 3 Cls=ff(vend.) Sub=ff Prot=ff Driver=option\n"
    "E:  Ad=81(I) Atr=03(Int.) MxPS=  16 Ivl=128ms\n"
    "I:* If#= 1 Alt= 0 #EPs= 2 Cls=ff(vend.) Sub=ff Prot=ff Driver=option\n"
    "E:  Ad=83(I) Atr=02(Bulk) MxPS= 512 Ivl=0ms\n"
    "I:* If#= 2 Alt= 0 #EPs= 2 Cls=ff(vend.) Sub=ff Prot=ff Driver=option\n"
    "I:* If#= 3 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 "
    "Driver=usb-storage\n";

// ZTE MF627 still in its installer mode: one mass-storage interface.
const std::string kZteInstaller =
    "\n"
    "T:  Bus=01 Lev=01 Prnt=01 Port=01 Cnt=02 Dev#=  4 Spd=480  MxCh= 0\n"
    "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=19d2 ProdID=2000 Rev= 0.00\n"
    "S:  Manufacturer=ZTE, Incorporated\n"
    "S:  Product=ZTE CDMA Technologies MSM\n"
    "S:  SerialNumber=P671A2TMED010000\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=e0 MxPwr=500mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 2 Cls=08(stor.) Sub=06 Prot=50 "
    "Driver=usb-storage\n"
    "E:  Ad=89(I) Atr=02(Bulk) MxPS= 512 Ivl=0ms\n";

// A Windows Mobile phone shared as a modem (HTC, RNDIS).
const std::string kHtcRndis =
    "\n"
    "T:  Bus=01 Lev=01 Prnt=01 Port=02 Cnt=03 Dev#=  5 Spd=480  MxCh= 0\n"
    "D:  Ver= 2.00 Cls=ef(misc ) Sub=01 Prot=01 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=0bb4 ProdID=0b04 Rev= 0.00\n"
    "S:  Manufacturer=HTC\n"
    "S:  Product=Generic RNDIS\n"
    "C:* #Ifs= 2 Cfg#= 1 Atr=c0 MxPwr=500mA\n"
    "A:  FirstIf#= 0 IfCount= 2 Cls=e0(wlcon) Sub=01 Prot=03\n"
    "I:* If#= 0 Alt= 0 #EPs= 1 Cls=e0(wlcon) Sub=01 Prot=03 "
    "Driver=rndis_host\n"
    "E:  Ad=81(I) Atr=03(Int.) MxPS=   8 Ivl=1ms\n"
    "I:* If#= 1 Alt= 0 #EPs= 2 Cls=0a(data ) Sub=00 Prot=00 "
    "Driver=rndis_host\n";

// The same USB ID as the Huawei, from another maker.
const std::string kEstonMlw =
    "\n"
    "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  3 Spd=12   MxCh= 0\n"
    "D:  Ver= 1.10 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
    "P:  Vendor=12d1 ProdID=1001 Rev= 0.00\n"
    "S:  Manufacturer=Eston Technologies\n"
    "S:  Product=MLW-1000\n"
    "C:* #Ifs= 1 Cfg#= 1 Atr=a0 MxPwr=500mA\n"
    "I:* If#= 0 Alt= 0 #EPs= 3 Cls=ff(vend.) Sub=ff Prot=ff Driver=option\n";

// Airplus MCD-800 with its serial-number string as the n-th string line.
std::string airplus(const std::string &strings) {
  // The string lines go between the P: line and the C: line. An empty argument gives a device with
  // no strings at all, which one case uses to see whether the search runs on into the next block.
  return "\n"
         "T:  Bus=01 Lev=01 Prnt=01 Port=03 Cnt=04 Dev#=  6 Spd=480  MxCh= 0\n"
         "D:  Ver= 2.00 Cls=00(>ifc ) Sub=00 Prot=00 MxPS=64 #Cfgs=  1\n"
         "P:  Vendor=1edf ProdID=6003 Rev= 0.00\n" +
         strings +
         "C:* #Ifs= 3 Cfg#= 1 Atr=a0 MxPwr=500mA\n"
         "I:* If#= 0 Alt= 0 #EPs= 3 Cls=ff(vend.) Sub=ff Prot=ff "
         "Driver=option\n";
}

class UsbListTest : public l3gtest::LibTest {
 protected:
  void list(const std::string &text) { write_file(kList, text); }
};

const std::string kManufacturerLine = "S:  Manufacturer=Airplus\n";
const std::string kProductLine = "S:  Product=HSDPA USB Modem\n";
// This is the line the Airplus cases look for; the two lines above it are put in front to push it
// to second or third place.
const std::string kSerialLine = "S:  SerialNumber=Data Interface\n";

// The expected value is 1 when the device's string matches and also when the device is not listed;
// 0 means the device is listed and its string does not match.
struct StringLineCase {
  std::string name;
  std::string list;
  int vendor, product;
  const char *text;
  int expected;
};

// GoogleTest finds this overload through the namespace of the argument's type, so it has to stay
// beside the struct. Without it, a failing case would be printed as raw bytes.
void PrintTo(const StringLineCase &c, std::ostream *os) { *os << c.name; }

class ExpectedStringLine
    : public UsbListTest,
      public ::testing::WithParamInterface<StringLineCase> {};

TEST_P(ExpectedStringLine, InTheDevicesBlock) {
  const StringLineCase &c = GetParam();
  list(c.list);
  EXPECT_EQ(check_3g_card(c.vendor, c.product, c.text), c.expected) << c.name;
}

// Position must not matter, but the kind of line must: "Data Interface" counts as the serial
// number in first, second or third place, yet gives 0 in the Manufacturer line. For the Huawei ID
// the manufacturer is compared, and "HUAWEI" matches "HUAWEI Technology", so the text need not be
// the whole string. In the case with airplus(""), the Huawei's strings come right after the
// Airplus block and must still give 0.
INSTANTIATE_TEST_SUITE_P(
    Lists, ExpectedStringLine,
    ::testing::Values(
        StringLineCase{"serial number first", kRootHub + airplus(kSerialLine),
                       0x1edf, 0x6003, "Data Interface", 1},
        StringLineCase{"serial number second",
                       kRootHub + airplus(kManufacturerLine + kSerialLine),
                       0x1edf, 0x6003, "Data Interface", 1},
        StringLineCase{"serial number third",
                       kRootHub + airplus(kManufacturerLine + kProductLine +
                                          kSerialLine),
                       0x1edf, 0x6003, "Data Interface", 1},
        StringLineCase{"another serial number",
                       airplus(kManufacturerLine + kProductLine +
                               "S:  SerialNumber=0123456789\n"),
                       0x1edf, 0x6003, "Data Interface", 0},
        StringLineCase{"serial text in the manufacturer line",
                       airplus("S:  Manufacturer=Data Interface\n"), 0x1edf,
                       0x6003, "Data Interface", 0},
        StringLineCase{"manufacturer of a Huawei, block not first",
                       kRootHub + kZteInstaller + kHuaweiE1550, 0x12d1, 0x1001,
                       "HUAWEI", 1},
        StringLineCase{"another manufacturer", kRootHub + kEstonMlw, 0x12d1,
                       0x1001, "HUAWEI", 0},
        StringLineCase{"the next device's strings do not count",
                       kRootHub + airplus("") + kHuaweiE1550, 0x1edf, 0x6003,
                       "HUAWEI", 0},
        StringLineCase{"device not listed: no refusal", kRootHub + kHtcRndis,
                       0x12d1, 0x1001, "HUAWEI", 1}),
    l3gtest::CaseName());

TEST_F(UsbListTest, SierraModuleIsKnownByItsProductString) {
  list(kRootHub +
       "\nT:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=480  MxCh= 0\n"
       "P:  Vendor=1199 ProdID=68a3 Rev= 0.06\n"
       "S:  Manufacturer=Sierra Wireless, Incorporated\n"
       "S:  Product=USB 306\n");
  EXPECT_EQ(check_3g_card(0x1199, 0x68a3, "USB 306"), 1);
  // This differs from the listed "USB 306" in the last character alone, so a comparison that
  // stopped early would wrongly accept it.
  EXPECT_EQ(check_3g_card(0x1199, 0x68a3, "USB 307"), 0);
  // Its manufacturer string is not what is compared.
  EXPECT_EQ(check_3g_card(0x1199, 0x68a3, "Sierra Wireless"), 0);
}

TEST_F(UsbListTest, NoListOrNoDevice) {
  // No list has been written yet. The probes disagree on what that means: check_3g_card and
  // check_mlw_modem answer 1, the other two 0. A 1 from the first two is therefore no proof that
  // the device is present.
  EXPECT_EQ(check_3g_card(0x12d1, 0x1001, "HUAWEI"), 1);
  EXPECT_EQ(check_modem(1, 0x12d1, 0x1001), 0);
  EXPECT_EQ(check_WM_system(0x0bb4, 0x0b04), 0);
  EXPECT_EQ(check_mlw_modem(), 1);

  // A list that exists but lacks 12d1:1001 has to give the same answers as no list.
  list(kRootHub + kZteInstaller);
  EXPECT_EQ(check_3g_card(0x12d1, 0x1001, "HUAWEI"), 1);
  EXPECT_EQ(check_modem(1, 0x12d1, 0x1001), 0);
  EXPECT_EQ(check_WM_system(0x12d1, 0x1001), 0);
  EXPECT_EQ(check_mlw_modem(), 1);
  // This covers both halves of the test, with and without a list.
  EXPECT_TRUE(fakes_->shell_commands.empty());
}

// With flag 1, the expected value is 2 if the device's own block has a storage interface (Cls=08)
// and 1 if it has none. Any other flag tried here gives 0, as does a device that is not found.
struct ModemModeCase {
  std::string name;
  std::string list;
  int flag, vendor, product, expected;
};

void PrintTo(const ModemModeCase &c, std::ostream *os) { *os << c.name; }

class ModemModeByInterfaceClass
    : public UsbListTest,
      public ::testing::WithParamInterface<ModemModeCase> {};

TEST_P(ModemModeByInterfaceClass, StorageInTheDevicesBlock) {
  const ModemModeCase &c = GetParam();
  list(c.list);
  EXPECT_EQ(check_modem(c.flag, c.vendor, c.product), c.expected) << c.name;
}

// Storage is placed before, inside and after the wanted block, and only the inside position may
// yield 2. The E1550 also yields 2, because its fourth interface is a class 08 card reader beside
// three modem interfaces; 2 therefore does not mean that the stick is still in installer mode. The
// last two cases use a list that gives 2 with flag 1, so their 0 comes from the flag.
INSTANTIATE_TEST_SUITE_P(
    Lists, ModemModeByInterfaceClass,
    ::testing::Values(
        ModemModeCase{"installer mode, block not first",
                      kRootHub + kHuaweiE1550 + kZteInstaller, 1, 0x19d2,
                      0x2000, 2},
        ModemModeCase{"modem mode; the next block's storage does not count",
                      kRootHub + kHtcRndis + kZteInstaller, 1, 0x0bb4, 0x0b04,
                      1},
        ModemModeCase{"last block, without storage", kRootHub + kEstonMlw, 1,
                      0x12d1, 0x1001, 1},
        ModemModeCase{"card reader beside the modem", kRootHub + kHuaweiE1550,
                      1, 0x12d1, 0x1001, 2},
        ModemModeCase{"an earlier block's storage does not count",
                      kZteInstaller + kHtcRndis, 1, 0x0bb4, 0x0b04, 1},
        ModemModeCase{"flag not 1", kRootHub + kZteInstaller, 0, 0x19d2, 0x2000,
                      0},
        ModemModeCase{"flag 2", kRootHub + kZteInstaller, 2, 0x19d2, 0x2000,
                      0}),
    l3gtest::CaseName());

TEST_F(UsbListTest, WindowsMobileRndisSetsTheFlag) {
  EXPECT_EQ(is_WM_system(), 0);
  fakes_->shell_runs_for_real = true;

  // The RNDIS phone stands right after the Huawei, so asking for the Huawei checks that the next
  // block's interface is not credited to it, and that no flag file is left behind.
  list(kRootHub + kHuaweiE1550 + kHtcRndis);
  EXPECT_EQ(check_WM_system(0x12d1, 0x1001), 0);
  EXPECT_FALSE(exists("/var/config/is_wm"));
  EXPECT_TRUE(fakes_->shell_commands.empty());

  EXPECT_EQ(check_WM_system(0x0bb4, 0x0b04), 1);
  // The bytes of the firmware's "echo 1 > /var/config/is_wm", written by
  // the library without a shell.
  EXPECT_TRUE(fakes_->shell_commands.empty());
  EXPECT_EQ(read_file("/var/config/is_wm"), "1\n");
  // The assertion guards the indexing below. A count of one also shows that the earlier probe,
  // which returned 0, logged nothing.
  ASSERT_EQ(fakes_->logs.size(), 1u);
  EXPECT_EQ(fakes_->logs[0].priority, LOG_INFO);
  EXPECT_EQ(fakes_->logs[0].line, "Get RNDIS Device");
  EXPECT_EQ(is_WM_system(), 1);

  // The device class alone ("A:" and "D:" lines) is no active interface.
  list(
      kRootHub +
      "\nT:  Bus=01 Lev=01 Prnt=01 Port=02 Cnt=03 Dev#=  5 Spd=480  MxCh= 0\n"
      "D:  Ver= 2.00 Cls=ef(misc ) Sub=01 Prot=01 MxPS=64 #Cfgs=  1\n"
      "P:  Vendor=0bb4 ProdID=0b05 Rev= 0.00\n"
      "A:  FirstIf#= 0 IfCount= 2 Cls=e0(wlcon) Sub=01 Prot=03\n"
      "I:  If#= 0 Alt= 0 #EPs= 1 Cls=e0(wlcon) Sub=01 Prot=03 Driver=(none)\n");
  // The vendor and product do match this block, so the 0 comes from its interface line, which
  // starts with "I: " and lacks the "*" of an active one.
  EXPECT_EQ(check_WM_system(0x0bb4, 0x0b05), 0);
}

struct WmFlagCase {
  std::string name;
  const char *content;
  int expected;
};

void PrintTo(const WmFlagCase &c, std::ostream *os) { *os << c.name; }

class WmFlagFile : public UsbListTest,
                   public ::testing::WithParamInterface<WmFlagCase> {};

TEST_P(WmFlagFile, Number) {
  write_file("/var/config/is_wm", GetParam().content);
  EXPECT_EQ(is_WM_system(), GetParam().expected)
      << l3gtest::show(GetParam().content);
}

// Content that holds no number reads as 0, the same as a cleared flag.
INSTANTIATE_TEST_SUITE_P(Files, WmFlagFile,
                         ::testing::Values(WmFlagCase{"set", "1\n", 1},
                                           WmFlagCase{"cleared", "0\n", 0},
                                           WmFlagCase{"empty", "", 0},
                                           WmFlagCase{"no number", "x\n", 0}),
                         l3gtest::CaseName());

// Here 0 means that the device with the shared ID is the Huawei. The expected value is 1 both for
// the Eston and when no device has that ID.
struct MlwCase {
  std::string name;
  std::string list;
  int expected;
};

void PrintTo(const MlwCase &c, std::ostream *os) { *os << c.name; }

class MlwModemSharesTheHuaweiId
    : public UsbListTest,
      public ::testing::WithParamInterface<MlwCase> {};

TEST_P(MlwModemSharesTheHuaweiId, ByManufacturer) {
  list(GetParam().list);
  EXPECT_EQ(check_mlw_modem(), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MlwModemSharesTheHuaweiId,
    ::testing::Values(MlwCase{"Huawei E1550", kRootHub + kHuaweiE1550, 0},
                      MlwCase{"Eston MLW, block not first",
                              kRootHub + kZteInstaller + kEstonMlw, 1},
                      MlwCase{"no such device", kRootHub + kHtcRndis, 1}),
    l3gtest::CaseName());

// A descriptor string longer than a line buffer is one line: its tail is
// neither taken for the next string line nor for a new line start.
TEST_F(UsbListTest, OverLongLineIsOneLine) {
  // The prefix is 12 characters, so the line comes to 312 plus its newline.
  const std::string long_product =
      "S:  Product=" + std::string(300, 'M') + "\n";
  list(kRootHub + airplus("S:  Manufacturer=Airplus\n" + long_product +
                          "S:  SerialNumber=Data Interface\n"));
  EXPECT_EQ(check_3g_card(0x1edf, 0x6003, "Data Interface"), 1);

  // A tail that reads like the Huawei's device line is still inside the
  // product string of the device before it.
  list(kRootHub +
       airplus("S:  Product=" + std::string(256 - 12 - 1, 'x') +
               "P:  Vendor=12d1 ProdID=1001 Rev= 0.00\n" +
               "S:  SerialNumber=1\n") +
       kEstonMlw);
  // The prefix and 243 fillers make 255 characters, which fill a 256-byte buffer with its
  // terminator. A second read would thus start exactly at "P:  Vendor=12d1". The real block with
  // that ID is the Eston's, further down.
  EXPECT_EQ(check_mlw_modem(), 1);

  // Windows Mobile probe, 128-byte lines: a tail reading "T:" does not end
  // the block before its RNDIS interface.
  list(kRootHub +
       "\nT:  Bus=01 Lev=01 Prnt=01 Port=02 Cnt=03 Dev#=  5 Spd=480  MxCh= 0\n"
       "P:  Vendor=0bb4 ProdID=0b04 Rev= 0.00\n"
       "S:  Product=" +
       std::string(128 - 12 - 1, 'x') + "T: RNDIS\n" +
       "I:* If#= 0 Alt= 0 #EPs= 1 Cls=e0(wlcon) Sub=01 Prot=03 "
       "Driver=rndis_host\n");
  // The same sum for the smaller buffer: 12 + 115 = 127 characters, so the next read would start
  // at "T: RNDIS".
  EXPECT_EQ(check_WM_system(0x0bb4, 0x0b04), 1);

  // A string line to look for that no line buffer can hold matches nothing.
  list(airplus("S:  SerialNumber=" + std::string(300, 'D') + "\n"));
  // The listed serial number equals the text asked for, so the 0 is due to length alone. The
  // temporary string lives until the whole expression ends, which keeps the pointer valid during
  // the call.
  EXPECT_EQ(check_3g_card(0x1edf, 0x6003, std::string(300, 'D').c_str()), 0);
}

}  // namespace
