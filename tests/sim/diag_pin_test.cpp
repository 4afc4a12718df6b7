// usb_pin_control and get_pin_code: the diagnostic-channel PIN entry of the
// CDMA modems, against the fake modem and the shell recorder.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fakes.h"
#include "lib_3g.h"
#include "fresh_fakes.h"

namespace {

using l3gtest::FakeModem;
using l3gtest::FreshFakesTest;

const char *const kCheck = "SHELL grep -q '^usbserial ' /proc/modules";
const char *const kGoodSignal = "\r\n+CSQ: 20,99\r\n\r\nOK\r\n";
// A first value of 99 means that no signal is known, so this answer keeps the signal wait going
// where kGoodSignal ends it.
const char *const kNoSignal = "\r\n+CSQ: 99,99\r\n\r\nOK\r\n";

class DiagPinTest : public FreshFakesTest {
 protected:
  void SetUp() override {
    FreshFakesTest::SetUp();
    set_str(KEY_PIN_CODE, "1234");
  }
  // The modem: a data call is refused before the frames and goes through
  // after them (or never); the signal is there at once.
  void arrange(int vendor, int product, bool connects_after) {
    attach_modem(vendor, product);
    modem().on_seq("ATD#777\r", {"\r\nNO CARRIER\r\n",
                                 connects_after ? "\r\nCONNECT 3100000\r\n"
                                                : "\r\nNO CARRIER\r\n"});
    modem().on("ATH\r", "\r\nOK\r\n");
    modem().on("AT+CSQ\r", kGoodSignal);
  }
  // The kernel's USB list with the 0x1edf:0x6003 modem and its serial.
  void write_usb_list(const std::string &serial) {
    write_file("/proc/bus/usb/devices",
               "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=12\n"
               "P:  Vendor=1edf ProdID=6003 Rev= 0.00\n"
               "S:  Manufacturer=SK Telecom\n"
               "S:  SerialNumber=" +
                   serial + "\n");
  }
  // The kernel lets go of usbserial in the given round (0: never).
  void driver_gone_in_round(int round) {
    auto seen = std::make_shared<int>(0);
    fakes_->shell_handler = [this, round, seen](const std::string &cmd) {
      // grep's exit status: 1 once usbserial is no longer listed.
      if (cmd.rfind("grep -q", 0) == 0) return ++*seen == round ? 1 << 8 : 0;
      return 0;
    };
  }
};

// The expected actions of n unload rounds, three for each: option goes before usbserial, and the
// check follows both. rounds(2) gives 6 entries, and rounds(0) would give none.
std::vector<std::string> rounds(int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) {
    out.push_back("SHELL rmmod option");
    out.push_back("SHELL rmmod usbserial");
    out.push_back(kCheck);
  }
  return out;
}

// Puts the parts end to end in the order given. The order matters, since the result is compared
// with the recorded actions entry by entry.
std::vector<std::string> join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<std::string> kFirstCallTest = {"AT /dev/modem ATD#777\\r",
                                                 "AT /dev/modem ATH\\r",
                                                 "SLEEP 1"};
const std::vector<std::string> kSignal = {"AT /dev/modem2 AT+CSQ\\r"};

TEST_F(DiagPinTest, GroupAFullSequence) {
  arrange(0x16d5, 0x6501, true);
  driver_gone_in_round(2);
  EXPECT_EQ(usb_pin_control(), 1);
  const std::string tool = "SHELL modem -v 0x16d5 -p 0x6501 -m 0x04 -M ";
  EXPECT_EQ(l3gtest::actions(*fakes_),
            join({kFirstCallTest,
                  rounds(2),
                  {tool + "d200007bfc7e", "SLEEP 2",
                   tool + "d2010031323334ffffffff7d5dfb7e", "SLEEP 2",
                   tool + "d200007bfc7e", "SLEEP 2", "SHELL rmmod option",
                   "SHELL rmmod usbserial", "SHELL modprobe option", "SLEEP 2",
                   "SLEEP 2", "AT /dev/modem ATD#777\\r", "SLEEP 1",
                   "AT /dev/modem ATH\\r", "SLEEP 2", "SLEEP 5"},
                  kSignal}));
  EXPECT_EQ(l3gtest::log_lines(*fakes_),
            (std::vector<std::string>{"#2159", "#2159"}));
  EXPECT_EQ(get_int(KEY_3G_ERROR_CODE), 0);
  EXPECT_EQ(get_int(KEY_3G_STATE), 1);
  // The last check's status stays for the firmware programs that read it.
  EXPECT_EQ(read_file("/tmp/driver"), "1\n");
}

// The driver never goes away here, so the unloading has to stop by itself after six rounds and the
// frames are sent all the same. The result is -1 because the second call is refused too.
TEST_F(DiagPinTest, GroupAUnloadsAtMostSixRounds) {
  arrange(0x16d5, 0x6501, false);
  // A stale status of an earlier check does not end the rounds early.
  write_file("/tmp/driver", "1\n");
  driver_gone_in_round(0);
  EXPECT_EQ(usb_pin_control(), -1);
  const std::vector<std::string> shell = fakes_->shell_commands;
  // Six rounds of three commands make 18 entries, so the slice taken next holds exactly the
  // unloading.
  ASSERT_GE(shell.size(), 18u);
  std::vector<std::string> unload(shell.begin(), shell.begin() + 18);
  // shell_commands holds the bare commands, while rounds() is written in the form of actions(), so
  // the prefix is added before comparing.
  for (std::string &s : unload) s = "SHELL " + s;
  EXPECT_EQ(unload, rounds(6));
  // Index 18 is the first command after the rounds: the opening frame goes out although the driver
  // is still loaded.
  EXPECT_EQ(shell[18], "modem -v 0x16d5 -p 0x6501 -m 0x04 -M d200007bfc7e");
  EXPECT_EQ(l3gtest::log_lines(*fakes_), std::vector<std::string>(6, "#2159"));
  // The PIN frames went out, but the call still fails.
  EXPECT_EQ(get_int(KEY_3G_ERROR_CODE), 0);
  EXPECT_EQ(get_int(KEY_3G_STATE), 1);
  // The stale "1" was overwritten by the checks, each of which reported the driver as still
  // loaded.
  EXPECT_EQ(read_file("/tmp/driver"), "0\n");
}

TEST_F(DiagPinTest, GroupBFramesByMarketProfile) {
  const struct {
    int vendor, product, profile;
    std::vector<std::string> frames;
  } cases[] = {
      {0x22de,
       0x6801,
       19,
       {"cf0300f9ac7e", "d2010031323334ffffffffd56c7e", "cf0100499f7e"}},
      {0x16d5,
       0x6502,
       23,
       {"d200007bfc7e", "d2010031323334ffffffff7d5dfb7e", "d200007bfc7e"}},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    arrange(c.vendor, c.product, false);
    set_int(KEY_MARKET_PROFILE, c.profile);
    driver_gone_in_round(1);
    EXPECT_EQ(usb_pin_control(), -1);
    char tool[64];
    std::snprintf(tool, sizeof tool,
                  "SHELL modem -v 0x%04x -p 0x%04x -m 0x06 -M ", c.vendor,
                  c.product);
    EXPECT_EQ(l3gtest::actions(*fakes_),
              join({kFirstCallTest,
                    rounds(1),
                    {tool + c.frames[0], "SLEEP 2", tool + c.frames[1],
                     "SLEEP 2", tool + c.frames[2], "SLEEP 2",
                     "SHELL rmmod option", "SHELL rmmod usbserial",
                     "SHELL modprobe option", "SLEEP 4",
                     "AT /dev/modem ATD#777\\r", "SLEEP 1",
                     "AT /dev/modem ATH\\r", "SLEEP 1"},
                    kSignal}))
        << c.profile;
    EXPECT_TRUE(fakes_->logs.empty());
    EXPECT_EQ(get_int(KEY_3G_STATE), 1);
  }
}

// Group C has no check of /tmp/driver and so needs no shell handler: option is removed twice and
// usbserial once, then the frames follow without pauses. The short PIN is filled up with zero
// bytes, 3132333400000000, where groups A and B use ff.
TEST_F(DiagPinTest, GroupCDriversBeforeFramesAndZeroPadding) {
  arrange(0x16d8, 0x6803, true);
  EXPECT_EQ(usb_pin_control(), 1);
  const std::string tool = "SHELL modem -v 0x16d8 -p 0x6803 -m 0x04 -M ";
  EXPECT_EQ(l3gtest::actions(*fakes_),
            join({kFirstCallTest,
                  {"SHELL rmmod option", "SHELL rmmod option",
                   "SHELL rmmod usbserial", tool + "cc004d6c7e",
                   tool + "8d010431323334000000000d977e", tool + "63e5a17e",
                   "SHELL modprobe option", "SLEEP 4",
                   "AT /dev/modem ATD#777\\r", "SLEEP 1",
                   "AT /dev/modem ATH\\r", "SLEEP 1"},
                  kSignal}));
  EXPECT_EQ(get_int(KEY_3G_ERROR_CODE), 0);
}

TEST_F(DiagPinTest, FirstCallTestDecides) {
  const struct {
    const char *what;
    std::string dial;
    int result;
    std::vector<std::string> before_signal;
    bool state_written;
  } cases[] = {
      {"a call goes through: no PIN needed", "\r\nCONNECT\r\n", 1,
       kFirstCallTest, true},
      {"the call report behind an unsolicited one",
       "\r\n^MODE:2,4\r\nCONNECT 153600\r\n", 1, kFirstCallTest, true},
      {"the dial exchange fails",
       FakeModem::kFail,
       -99,
       {"AT /dev/modem ATD#777\\r"},
       false},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    set_int(KEY_3G_STATE, 4);
    arrange(0x16d5, 0x6501, false);
    modem().on("ATD#777\r", c.dial);
    EXPECT_EQ(usb_pin_control(), c.result) << c.what;
    EXPECT_EQ(l3gtest::actions(*fakes_), join({c.before_signal, kSignal}))
        << c.what;
    EXPECT_TRUE(fakes_->shell_commands.empty()) << c.what;
    EXPECT_EQ(get_int(KEY_3G_STATE), c.state_written ? 1 : 4) << c.what;
    EXPECT_FALSE(get_int(KEY_3G_ERROR_CODE).has_value()) << c.what;
  }
}

// A modem outside the handled groups gets no dial and no PIN query, only the signal wait. That
// wait gives up after five queries, each followed by a second of sleep, the last one included.
TEST_F(DiagPinTest, OtherModemsAreUndeterminedAfterTheSignalWait) {
  arrange(0x12d1, 0x1001, false);
  modem().on("AT+CSQ\r", kNoSignal);
  EXPECT_EQ(usb_pin_control(), -99);
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back("AT /dev/modem2 AT+CSQ\\r");
    expected.push_back("SLEEP 1");
  }
  EXPECT_EQ(l3gtest::actions(*fakes_), expected);
  EXPECT_FALSE(get_int(KEY_3G_STATE).has_value());
}

// The third answer has a signal, so there are three queries but only two sleeps: none follows the
// answer that ends the wait.
TEST_F(DiagPinTest, SignalWaitStopsAtTheFirstSignal) {
  arrange(0x12d1, 0x1001, false);
  modem().on_seq("AT+CSQ\r", {kNoSignal, kNoSignal, kGoodSignal});
  EXPECT_EQ(usb_pin_control(), -99);
  EXPECT_EQ(modem().count("AT+CSQ\r"), 3);
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>(2, 1000000));
}

TEST_F(DiagPinTest, SktModemPinQuery) {
  const struct {
    const char *what;
    int product;
    bool data_interface;
    std::string primary, secondary;
    int result;
    int asks;
  } cases[] = {
      {"0x6004 ready", 0x6004, false, "\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n", "", 1,
       1},
      {"0x6004 locked", 0x6004, false, "\r\n*SKT*PIN:1,3\r\n\r\nOK\r\n", "", 0,
       1},
      {"0x6004 mode 5", 0x6004, false, "\r\n*SKT*PIN:5,2\r\n\r\nOK\r\n", "", 1,
       1},
      {"0x6004 ready, report around", 0x6004, false,
       "\r\n^RSSI:15\r\n*SKT*PIN:0,3\r\n\r\nOK\r\n^MODE:2,2\r\n", "", 1, 1},
      {"0x6003 data interface, second port", 0x6003, true, FakeModem::kFail,
       "\r\n*SKT*PIN:1,2\r\n\r\nOK\r\n", 0, 2},
      {"0x6004 never answers", 0x6004, false, FakeModem::kFail,
       FakeModem::kFail, -99, 5},
      {"0x6004 only errors", 0x6004, false, "\r\nERROR\r\n", "\r\nERROR\r\n",
       -99, 5},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    arrange(0x1edf, c.product, false);
    if (c.data_interface) write_usb_list("Data Interface");
    modem().on("AT*SKT*PIN?\r", c.primary, "/dev/modem");
    modem().on("AT*SKT*PIN?\r", c.secondary, "/dev/modem2");
    EXPECT_EQ(usb_pin_control(), c.result) << c.what;
    std::vector<std::string> asks;
    for (int i = 0; i < c.asks; ++i)
      asks.push_back(i == 0 ? "/dev/modem AT*SKT*PIN?\\r"
                            : "/dev/modem2 AT*SKT*PIN?\\r");
    std::vector<std::string> commands = modem().commands();
    commands.resize(std::min(commands.size(), asks.size()));
    EXPECT_EQ(commands, asks) << c.what;
    EXPECT_EQ(modem().count("AT*SKT*PIN?\r"), c.asks) << c.what;
    EXPECT_EQ(modem().count("ATD#777\r"), 0) << c.what;
    // One second between the asks.
    EXPECT_EQ(fakes_->sleeps_us,
              std::vector<long long>(static_cast<size_t>(c.asks - 1), 1000000))
        << c.what;
    EXPECT_TRUE(fakes_->shell_commands.empty());
  }
}

TEST_F(DiagPinTest, SktDualModemCallTestThenRwpin) {
  const struct {
    const char *what;
    std::string dial, primary, secondary;
    int result;
    std::vector<std::string> commands;
    bool state_written;
  } cases[] = {
      {"call goes through",
       "\r\nCONNECT\r\n",
       "",
       "",
       1,
       {"/dev/modem ATD#777\\r", "/dev/modem ATH\\r"},
       true},
      {"PIN correct",
       "\r\nNO CARRIER\r\n",
       "\r\n$RWPIN: CORRECT\r\n\r\nOK\r\n",
       "",
       1,
       {"/dev/modem ATD#777\\r", "/dev/modem ATH\\r", "/dev/modem AT$RWPIN\\r"},
       false},
      {"PIN wrong",
       "\r\nNO CARRIER\r\n",
       "\r\nERROR\r\n",
       "",
       0,
       {"/dev/modem ATD#777\\r", "/dev/modem ATH\\r", "/dev/modem AT$RWPIN\\r"},
       false},
      {"first port fails",
       "\r\nNO CARRIER\r\n",
       FakeModem::kFail,
       "\r\n$RWPIN: CORRECT\r\n",
       1,
       {"/dev/modem ATD#777\\r", "/dev/modem ATH\\r", "/dev/modem AT$RWPIN\\r",
        "/dev/modem2 AT$RWPIN\\r"},
       false},
  };
  for (const auto &c : cases) {
    fresh_fakes();
    set_int(KEY_3G_STATE, 4);
    arrange(0x1edf, 0x6003, false);
    write_usb_list("Voice Interface");
    modem().on("ATD#777\r", c.dial);
    modem().on("AT$RWPIN\r", c.primary, "/dev/modem");
    modem().on("AT$RWPIN\r", c.secondary, "/dev/modem2");
    EXPECT_EQ(usb_pin_control(), c.result) << c.what;
    std::vector<std::string> commands = modem().commands();
    ASSERT_EQ(commands.back(), "/dev/modem AT+CSQ\\r") << c.what;
    commands.pop_back();
    EXPECT_EQ(commands, c.commands) << c.what;
    EXPECT_EQ(get_int(KEY_3G_STATE), c.state_written ? 1 : 4) << c.what;
  }
}

// Failed exchanges are retried five times in all and then give -99, the same limit as for
// AT*SKT*PIN?.
TEST_F(DiagPinTest, RwpinQueriesAreBounded) {
  arrange(0x1edf, 0x6003, false);
  write_usb_list("Voice Interface");
  modem().on("AT$RWPIN\r", FakeModem::kFail);
  EXPECT_EQ(usb_pin_control(), -99);
  EXPECT_EQ(modem().count("AT$RWPIN\r"), 5);
}

// The block is the hex text of the PIN's characters, filled up to eight bytes: "1234" gives
// 31323334 and four filler bytes, and eight digits leave no room for filler. Fewer than four
// digits, more than eight, or any other character gives an empty block.
TEST_F(DiagPinTest, PinBlock) {
  const struct {
    const char *what;
    int vendor, product;
    const char *pin;
    const char *block;
  } cases[] = {
      {"group A, four digits", 0x16d5, 0x6501, "1234", "31323334ffffffff"},
      {"group C pads with zeros", 0x16d8, 0x6803, "1234", "3132333400000000"},
      {"eight digits", 0x16d5, 0x6502, "90817263", "3930383137323633"},
      {"more than eight digits", 0x16d5, 0x6501, "123456789", ""},
      {"empty", 0x16d5, 0x6501, "", ""},
      {"three digits", 0x16d5, 0x6501, "123", ""},
      {"not only digits", 0x16d5, 0x6501, "12 4", ""},
  };
  for (const auto &c : cases) {
    set_usb_id(c.vendor, c.product);
    set_str(KEY_PIN_CODE, c.pin);
    // The buffer has to start as an empty string, because the block is added to its end.
    char out[40] = {};
    // This compares pointers: the caller's own buffer is returned, even when the block is empty.
    EXPECT_EQ(get_pin_code(out), out) << c.what;
    EXPECT_STREQ(out, c.block) << c.what;
  }
  // The block is appended to what the buffer holds.
  set_str(KEY_PIN_CODE, "0000");
  char out[40] = "x";
  EXPECT_STREQ(get_pin_code(out), "x30303030ffffffff");
}

// A PIN with anything but digits must not reach the shell command line. The frame is still sent,
// with d20100 followed directly by its closing bytes and no block between.
TEST_F(DiagPinTest, UnusablePinSendsAnEmptyBlock) {
  arrange(0x16d5, 0x6501, false);
  driver_gone_in_round(1);
  set_str(KEY_PIN_CODE, "1234\";reboot");
  EXPECT_EQ(usb_pin_control(), -1);
  // One round fills entries 0 to 2 and the opening frame is entry 3, so entry 4 is the PIN frame.
  EXPECT_EQ(fakes_->shell_commands[4],
            "modem -v 0x16d5 -p 0x6501 -m 0x04 -M d201007d5dfb7e");
  for (const std::string &cmd : fakes_->shell_commands)
    EXPECT_EQ(cmd.find("reboot"), std::string::npos) << cmd;
}

std::vector<std::string> files_under(const std::string &dir) {
  std::vector<std::string> out;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out.push_back(e.path().string());
  return out;
}

// Runs one modem of each group and then looks for the PIN in logs, commands and files. "8642"
// becomes 38363432 in hex, a form allowed on the modem command line but not in a file.
TEST_F(DiagPinTest, ThePinIsNeverLoggedOrWritten) {
  set_str(KEY_PIN_CODE, "8642");
  const std::string hex = "38363432";
  for (const auto &id : {std::pair<int, int>{0x16d5, 0x6501},
                         {0x22de, 0x6801},
                         {0x16d8, 0x6803}}) {
    fresh_fakes();
    arrange(id.first, id.second, true);
    driver_gone_in_round(1);
    usb_pin_control();
    char block[40] = {};
    get_pin_code(block);
    for (const auto &l : fakes_->logs)
      EXPECT_EQ(l.line.find("8642"), std::string::npos) << l.line;
    // Without this flag the test would also pass if no PIN frame had been sent at all.
    bool block_sent = false;
    for (const std::string &cmd : fakes_->shell_commands) {
      EXPECT_EQ(cmd.find("8642"), std::string::npos) << cmd;
      block_sent = block_sent || cmd.find(hex) != std::string::npos;
    }
    EXPECT_TRUE(block_sent);
    for (const std::string &path : files_under(fakes_->root())) {
      if (path.find("/store/") != std::string::npos) continue;  // the setting
      std::ifstream f(path, std::ios::binary);
      std::stringstream s;
      s << f.rdbuf();
      EXPECT_EQ(s.str().find("8642"), std::string::npos) << path;
      EXPECT_EQ(s.str().find(hex), std::string::npos) << path;
    }
  }
}

// Without a store both calls report -1, get_pin_code as a pointer value that callers must compare
// before use. The empty event list shows that no modem, shell command or sleep was touched first.
TEST_F(DiagPinTest, NoStore) {
  l3gtest::BrokenStore broken(fakes_->root());
  char out[40] = {};
  EXPECT_EQ(get_pin_code(out), reinterpret_cast<char *>(-1));
  EXPECT_EQ(usb_pin_control(), -1);
  EXPECT_TRUE(fakes_->events.empty());
}

}  // namespace
