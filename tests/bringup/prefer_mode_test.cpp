// The preferred-mode command of every modem family, mode by mode, as the
// modem sees it.
#include <ostream>
#include <string>
#include <vector>

#include "case_names.h"
#include "fakes.h"
#include "lib_3g.h"

namespace {

// Checks which AT command set_3g_prefer_mode sends for a given USB ID and stored mode, using a
// scripted modem that records its exchanges. The families() table is expanded into one ModeCase
// per modem and mode, and silent_cases() adds the combinations that must send nothing. Both
// parameterized suites go through PreferModeTest::apply, which attaches the modem, stores the mode
// and returns just the exchanges of that one call. Two single tests cover an unset mode and a
// modem named only by the hot-plug file.
struct Id {
  int vendor;
  int product;
};

// The name becomes the front of the case name, so it has to differ between modems or two cases
// would share a name.
struct NamedId {
  const char *name;
  Id id;
};

// One family: its modems, the port and the command per mode value 0 to 8
// ("" where the family has none).
struct Family {
  std::vector<NamedId> ids;
  std::string port;
  // Needs nine entries, because family_cases() indexes it with modes 0 to 8 without a bounds
  // check; pad a shorter family with "".
  std::vector<std::string> commands;
};

// The table is built on the first call and then shared by reference. The expansion in
// family_cases() gives 23 modems times 9 modes, 207 cases.
const std::vector<Family> &families() {
  static const std::vector<Family> all = {
      {{{"ST-Ericsson 226e", {0x04cc, 0x226e}}},
       "/dev/modem2",
       {"AT^SYSCONFIG=2,2,0,2\r", "AT^SYSCONFIG=13,1,0,2\r",
        "AT^SYSCONFIG=15,2,0,2\r", "AT^SYSCONFIG=2,1,0,2\r",
        "AT^SYSCONFIG=2,2,0,2\r", "", "", "", ""}},
      {{{"Option 7601", {0x0af0, 0x7601}}},
       "/dev/modem",
       {"AT_OPSYS=3,2\r", "AT_OPSYS=0,2\r", "AT_OPSYS=1,2\r", "", "", "", "",
        "", ""}},
      {{{"Siemens 0040", {0x0681, 0x0040}}, {"Siemens 0047", {0x0681, 0x0047}}},
       "/dev/modem",
       {"at^scfg=\"radio/band\",\"127\"\r", "at^scfg=\"radio/band\",\"15\"\r",
        "at^scfg=\"radio/band\",\"112\"\r", "", "", "", "", "", ""}},
      {{{"BandLuxe 1007", {0x1a8d, 0x1007}},
        {"BandLuxe 1008", {0x1a8d, 0x1008}},
        {"BandLuxe C321", {0x1a8d, 0x100d}}},
       "/dev/modem",
       {"AT$PREFNETTYPE=2\r", "AT$PREFNETTYPE=4\r", "AT$PREFNETTYPE=0\r",
        "AT$PREFNETTYPE=3\r", "AT$PREFNETTYPE=1\r", "AT$PREFNETTYPE=5\r",
        "AT$PREFNETTYPE=6\r", "AT$PREFNETTYPE=7\r", "AT$PREFNETTYPE=8\r"}},
      {{{"Sierra 683c", {0x1199, 0x683c}},
        {"Sierra 6802", {0x1199, 0x6802}},
        {"Sierra USB 306", {0x1199, 0x68a3}}},
       "/dev/modem2",
       {"AT!SELRAT=0\r", "AT!SELRAT=2\r", "AT!SELRAT=1\r", "AT!SELRAT=4\r",
        "AT!SELRAT=3\r", "", "", "", ""}},
      {{{"Quanta EA05", {0x0408, 0xea05}}, {"Quanta EA06", {0x0408, 0xea06}}},
       "/dev/modem2",
       {"AT*QCMO=4\r", "AT*QCMO=13\r", "AT*QCMO=14\r", "AT*QCMO=13\r",
        "AT*QCMO=14\r", "", "", "", ""}},
      {{{"ZTE 0073", {0x19d2, 0x0073}}, {"ZTE AC2726", {0x19d2, 0xfff1}}},
       "/dev/modem",
       {"AT^PREFMODE=8\r", "AT^PREFMODE=2\r", "AT^PREFMODE=4\r", "", "", "", "",
        "", ""}},
      {{{"ZTE MC2716", {0x19d2, 0xffed}}, {"Longcheer 9e00", {0x1c9e, 0x9e00}}},
       "/dev/modem2",
       {"AT^PREFMODE=8\r", "AT^PREFMODE=2\r", "AT^PREFMODE=4\r",
        "AT^PREFMODE=8\r", "AT^PREFMODE=8\r", "", "", "", ""}},
      {{{"Longcheer 9603", {0x1c9e, 0x9603}}},
       "/dev/modem2",
       {"AT+MODODR=2\r", "AT+MODODR=3\r", "AT+MODODR=1\r", "AT+MODODR=4\r",
        "AT+MODODR=2\r", "", "", "", ""}},
      {{{"ZTE 1300", {0x19d2, 0x1300}}},
       "/dev/modem2",
       {"AT+ZSNT=0,0,0\r", "AT+ZSNT=1,0,0\r", "AT+ZSNT=2,0,0\r",
        "AT+ZSNT=0,0,1\r", "AT+ZSNT=0,0,2\r", "", "", "", ""}},
      {{{"Ericsson 190d", {0x0bdb, 0x190d}},
        {"Ericsson 1910", {0x0bdb, 0x1910}},
        {"Ericsson 1919", {0x0bdb, 0x1919}}},
       "/dev/modem2",
       {"AT+CFUN=1\r", "AT+CFUN=5\r", "AT+CFUN=6\r", "AT+CFUN=5\r",
        "AT+CFUN=6\r", "", "", "", ""}},
      {{{"ST-Ericsson 231f", {0x04cc, 0x231f}},
        {"AzureWave 3366", {0x13d3, 0x3366}}},
       "/dev/modem2",
       {"AT+CFUN=1\r", "AT+CFUN=5\r", "AT+CFUN=6\r", "", "", "", "", "", ""}},
  };
  return all;
}

class PreferModeTest : public l3gtest::LibTest {
 protected:
  // Attaches the modem as the hot-plug handler does, sets the user's mode,
  // and returns the exchanges set_3g_prefer_mode made.
  std::vector<l3gtest::Exchange> apply(Id id, int mode) {
    // The ID and the mode have to be in place before the call under test, which gets nothing but
    // the handle.
    attach_modem(id.vendor, id.product);
    set_int(KEY_PREFER_MODE, mode);
    // Marks the end of the log so far, so that an exchange made while attaching is not counted as
    // the command's.
    const size_t before = modem().exchanges().size();
    // The return value must be 0 even where nothing is sent: the silent cases pass through here
    // too.
    EXPECT_EQ(set_3g_prefer_mode(handle()), 0);
    const auto &all = modem().exchanges();
    // Copies the tail of the log from the mark on; with 0 exchanges before and 1 after, the result
    // holds that one.
    return {all.begin() + static_cast<long>(before), all.end()};
  }
};

// One modem of a family in one mode, and what it must be sent ("" for
// nothing).
struct ModeCase {
  std::string name;  // "BandLuxe C321 mode 5"
  Id id;
  // Stored as it stands, so it may lie outside 0 to 8, as -1, 9 and 255 do in silent_cases().
  int mode;
  std::string port;
  std::string command;
};

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ModeCase &c, std::ostream *os) { *os << c.name; }

// Spells the sign as a word, -1 giving "minus 1", since GoogleTest allows no minus sign in the
// name of a parameterized test.
std::string mode_name(int mode) {
  return mode < 0 ? "minus " + std::to_string(-mode) : std::to_string(mode);
}

// Flattens the table: BandLuxe C321 in mode 5, for example, becomes a case that expects
// "AT$PREFNETTYPE=5\r" on "/dev/modem". Gaps in a family are kept as cases with an empty command.
std::vector<ModeCase> family_cases() {
  std::vector<ModeCase> out;
  for (const Family &family : families())
    for (const NamedId &modem : family.ids)
      for (int mode = 0; mode <= 8; ++mode)
        out.push_back({std::string(modem.name) + " mode " + mode_name(mode),
                       modem.id, mode, family.port, family.commands[mode]});
  return out;
}

// Adds the parameter through WithParamInterface because the fixture base already brings in the
// GoogleTest test class.
class PreferModeFamilyTest : public PreferModeTest,
                             public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PreferModeFamilyTest, SendsTheFamilyCommandForTheMode) {
  const ModeCase &c = GetParam();
  const auto sent = apply(c.id, c.mode);
  // An empty table entry means silence, not an empty command, so the case ends here and its port
  // is not looked at.
  if (c.command.empty()) {
    EXPECT_TRUE(sent.empty());
    return;
  }
  // Has to be an ASSERT: the lines below read sent[0], which does not exist if nothing was sent.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].port, c.port);
  // Both sides go through show so that a failure prints the carriage return visibly.
  EXPECT_EQ(l3gtest::show(sent[0].command), l3gtest::show(c.command));
  EXPECT_EQ(sent[0].wait_seconds, 1);
  EXPECT_EQ(sent[0].wait_microseconds, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, PreferModeFamilyTest,
                         ::testing::ValuesIn(family_cases()),
                         l3gtest::CaseName());

// Modes outside a family's range, and a modem outside the table.
std::vector<ModeCase> silent_cases() {
  std::vector<ModeCase> out;
  // The values just below and just above the range, and one far outside it. They are tried on a
  // family with a command for each of the nine modes and on one with gaps after mode 4.
  for (int mode : {-1, 9, 255}) {
    out.push_back({"BandLuxe C321 mode " + mode_name(mode),
                   {0x1a8d, 0x100d},
                   mode,
                   "",
                   ""});
    out.push_back({"ST-Ericsson 226e mode " + mode_name(mode),
                   {0x04cc, 0x226e},
                   mode,
                   "",
                   ""});
  }
  // Modes that are valid in themselves, so the silence here can come only from the modem.
  for (int mode = 0; mode <= 8; ++mode)
    out.push_back({"Huawei 1001 outside the table mode " + mode_name(mode),
                   {0x12d1, 0x1001},
                   mode,
                   "",
                   ""});
  return out;
}

class PreferModeSilentTest : public PreferModeTest,
                             public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PreferModeSilentTest, SendsNothing) {
  // Only the ID and the mode of the case are used, which is why silent_cases() leaves port and
  // command empty.
  EXPECT_TRUE(apply(GetParam().id, GetParam().mode).empty());
}

INSTANTIATE_TEST_SUITE_P(OutOfRange, PreferModeSilentTest,
                         ::testing::ValuesIn(silent_cases()),
                         l3gtest::CaseName());

// Does not use apply(), which would store a mode; the key has to stay unset here.
TEST_F(PreferModeTest, UnsetModeIsModeZero) {
  attach_modem(0x19d2, 0x1300);
  EXPECT_EQ(set_3g_prefer_mode(handle()), 0);
  EXPECT_EQ(modem().commands(),
            std::vector<std::string>{"/dev/modem2 AT+ZSNT=0,0,0\\r"});
}

TEST_F(PreferModeTest, ModemKnownOnlyFromTheHotPlugFile) {
  // The store has no USB ID yet; "/var/usbserial" names the modem.
  write_file("/var/usbserial", "1 1a8d 100d\n");
  // The file gives the IDs in hex without a prefix, so "1a8d 100d" is the BandLuxe C321 of the
  // table, whose mode 8 command is expected below.
  set_int(KEY_PREFER_MODE, 8);
  EXPECT_EQ(set_3g_prefer_mode(handle()), 0);
  EXPECT_EQ(modem().commands(),
            std::vector<std::string>{"/dev/modem AT$PREFNETTYPE=8\\r"});
}

}  // namespace
