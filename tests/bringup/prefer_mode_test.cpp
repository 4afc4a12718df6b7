// The preferred-mode command of every modem family, mode by mode, as the
// modem sees it.
#include <cstdio>
#include <string>
#include <vector>

#include "fakes.h"
#include "lib_3g.h"

namespace {

struct Id {
  int vendor;
  int product;
};

// One family: its modems, the port and the command per mode value 0 to 8
// ("" where the family has none).
struct Family {
  std::vector<Id> ids;
  std::string port;
  std::vector<std::string> commands;
};

const std::vector<Family> &families() {
  static const std::vector<Family> all = {
      {{{0x04cc, 0x226e}},
       "/dev/modem2",
       {"AT^SYSCONFIG=2,2,0,2\r", "AT^SYSCONFIG=13,1,0,2\r",
        "AT^SYSCONFIG=15,2,0,2\r", "AT^SYSCONFIG=2,1,0,2\r",
        "AT^SYSCONFIG=2,2,0,2\r", "", "", "", ""}},
      {{{0x0af0, 0x7601}},
       "/dev/modem",
       {"AT_OPSYS=3,2\r", "AT_OPSYS=0,2\r", "AT_OPSYS=1,2\r", "", "", "", "",
        "", ""}},
      {{{0x0681, 0x0040}, {0x0681, 0x0047}},
       "/dev/modem",
       {"at^scfg=\"radio/band\",\"127\"\r", "at^scfg=\"radio/band\",\"15\"\r",
        "at^scfg=\"radio/band\",\"112\"\r", "", "", "", "", "", ""}},
      {{{0x1a8d, 0x1007}, {0x1a8d, 0x1008}, {0x1a8d, 0x100d}},
       "/dev/modem",
       {"AT$PREFNETTYPE=2\r", "AT$PREFNETTYPE=4\r", "AT$PREFNETTYPE=0\r",
        "AT$PREFNETTYPE=3\r", "AT$PREFNETTYPE=1\r", "AT$PREFNETTYPE=5\r",
        "AT$PREFNETTYPE=6\r", "AT$PREFNETTYPE=7\r", "AT$PREFNETTYPE=8\r"}},
      {{{0x1199, 0x683c}, {0x1199, 0x6802}, {0x1199, 0x68a3}},
       "/dev/modem2",
       {"AT!SELRAT=0\r", "AT!SELRAT=2\r", "AT!SELRAT=1\r", "AT!SELRAT=4\r",
        "AT!SELRAT=3\r", "", "", "", ""}},
      {{{0x0408, 0xea05}, {0x0408, 0xea06}},
       "/dev/modem2",
       {"AT*QCMO=4\r", "AT*QCMO=13\r", "AT*QCMO=14\r", "AT*QCMO=13\r",
        "AT*QCMO=14\r", "", "", "", ""}},
      {{{0x19d2, 0x0073}, {0x19d2, 0xfff1}},
       "/dev/modem",
       {"AT^PREFMODE=8\r", "AT^PREFMODE=2\r", "AT^PREFMODE=4\r", "", "", "",
        "", "", ""}},
      {{{0x19d2, 0xffed}, {0x1c9e, 0x9e00}},
       "/dev/modem2",
       {"AT^PREFMODE=8\r", "AT^PREFMODE=2\r", "AT^PREFMODE=4\r",
        "AT^PREFMODE=8\r", "AT^PREFMODE=8\r", "", "", "", ""}},
      {{{0x1c9e, 0x9603}},
       "/dev/modem2",
       {"AT+MODODR=2\r", "AT+MODODR=3\r", "AT+MODODR=1\r", "AT+MODODR=4\r",
        "AT+MODODR=2\r", "", "", "", ""}},
      {{{0x19d2, 0x1300}},
       "/dev/modem2",
       {"AT+ZSNT=0,0,0\r", "AT+ZSNT=1,0,0\r", "AT+ZSNT=2,0,0\r",
        "AT+ZSNT=0,0,1\r", "AT+ZSNT=0,0,2\r", "", "", "", ""}},
      {{{0x0bdb, 0x190d}, {0x0bdb, 0x1910}, {0x0bdb, 0x1919}},
       "/dev/modem2",
       {"AT+CFUN=1\r", "AT+CFUN=5\r", "AT+CFUN=6\r", "AT+CFUN=5\r",
        "AT+CFUN=6\r", "", "", "", ""}},
      {{{0x04cc, 0x231f}, {0x13d3, 0x3366}},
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
    attach_modem(id.vendor, id.product);
    set_int(KEY_PREFER_MODE, mode);
    const size_t before = modem().exchanges().size();
    EXPECT_EQ(set_3g_prefer_mode(handle()), 0);
    const auto &all = modem().exchanges();
    return {all.begin() + static_cast<long>(before), all.end()};
  }
};

TEST_F(PreferModeTest, EveryFamilySendsItsCommandForEachMode) {
  for (const Family &family : families()) {
    for (const Id &id : family.ids) {
      for (int mode = 0; mode <= 8; ++mode) {
        char where[48];
        std::snprintf(where, sizeof where, "0x%04x:0x%04x mode %d", id.vendor,
                      id.product, mode);
        SCOPED_TRACE(where);
        const auto sent = apply(id, mode);
        const std::string &expected = family.commands[mode];
        if (expected.empty()) {
          EXPECT_TRUE(sent.empty());
          continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].port, family.port);
        EXPECT_EQ(l3gtest::show(sent[0].command), l3gtest::show(expected));
        EXPECT_EQ(sent[0].wait_seconds, 1);
        EXPECT_EQ(sent[0].wait_microseconds, 0);
      }
    }
  }
}

TEST_F(PreferModeTest, ModesOutsideTheFamilyRangeSendNothing) {
  for (int mode : {-1, 9, 255}) {
    EXPECT_TRUE(apply({0x1a8d, 0x100d}, mode).empty()) << mode;
    EXPECT_TRUE(apply({0x04cc, 0x226e}, mode).empty()) << mode;
  }
}

TEST_F(PreferModeTest, ModemOutsideTheTableSendsNothing) {
  for (int mode = 0; mode <= 8; ++mode)
    EXPECT_TRUE(apply({0x12d1, 0x1001}, mode).empty()) << mode;
}

TEST_F(PreferModeTest, UnsetModeIsModeZero) {
  attach_modem(0x19d2, 0x1300);
  EXPECT_EQ(set_3g_prefer_mode(handle()), 0);
  EXPECT_EQ(modem().commands(),
            std::vector<std::string>{"/dev/modem2 AT+ZSNT=0,0,0\\r"});
}

TEST_F(PreferModeTest, ModemKnownOnlyFromTheHotPlugFile) {
  // The store has no USB ID yet; "/var/usbserial" names the modem.
  write_file("/var/usbserial", "1 1a8d 100d\n");
  set_int(KEY_PREFER_MODE, 8);
  EXPECT_EQ(set_3g_prefer_mode(handle()), 0);
  EXPECT_EQ(modem().commands(),
            std::vector<std::string>{"/dev/modem AT$PREFNETTYPE=8\\r"});
}

}  // namespace
