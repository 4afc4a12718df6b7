// The library under faults, over a modem on a pseudo-terminal and the real
// transport: a modem unplugged mid-reply, port nodes that are missing, not
// terminals or refused, a store that is gone or read-only, status files that
// cannot be created, and SIGALRM storms. After every fault the call gives
// the right result and leaves nothing behind: no lock file, no descriptor,
// no store handle, and the port's settings as they were.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "fire_faults.h"
#include "lib_3g.h"
#include "pty_modem.h"

namespace l3gtest {
namespace {

namespace fs = std::filesystem;

constexpr const char *kLockFile = "/tmp/atcmd_lock";
constexpr const char *kCsqReply = "\r\n+CSQ: 31,99\r\n\r\nOK\r\n";
constexpr const char *kCregReply = "\r\n+CREG: 0,1\r\n\r\nOK\r\n";
constexpr const char *kCimiReply = "\r\n262011234567890\r\n\r\nOK\r\n";

// Faults injected across the tests of this program, for the figures.
long g_faults = 0;
long g_signals = 0;

class FaultTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    pty_ = plug_pty_modem(*fakes_, {"/dev/modem", "/dev/modem2"});
    ASSERT_NE(pty_, nullptr);
    ASSERT_EQ(tcgetattr(pty_->slave_fd(), &settings_), 0);
    store_dir_ = getenv("VARSTORE_DIR");
  }
  void TearDown() override {
    chmod(pty_->slave_path().c_str(), 0620);
    chmod(store_dir_.c_str(), 0755);
    chmod(rooted("/tmp").c_str(), 0755);
    setenv("VARSTORE_DIR", store_dir_.c_str(), 1);
    pty_.reset();
    LibTest::TearDown();
  }

  PtyModem &pty() { return *pty_; }

  // What every fault must leave: the call's result, no lock file, no
  // descriptor or store handle, and (while the modem is still plugged in)
  // the port's settings as they were before.
  void expect_clean(const Outcome &out, int expected, bool port_alive) {
    ++g_faults;
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(out.result, expected);
    EXPECT_FALSE(exists(kLockFile));
    EXPECT_EQ(out.leaked_fds, std::vector<int>{});
    EXPECT_FALSE(out.store_handle_leaked);
    if (!port_alive) return;
    termios now{};
    ASSERT_EQ(tcgetattr(pty().slave_fd(), &now), 0);
    EXPECT_EQ(now.c_iflag, settings_.c_iflag);
    EXPECT_EQ(now.c_oflag, settings_.c_oflag);
    EXPECT_EQ(now.c_cflag, settings_.c_cflag);
    EXPECT_EQ(now.c_lflag, settings_.c_lflag);
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&settings_));
    EXPECT_EQ(0, std::memcmp(now.c_cc, settings_.c_cc, sizeof now.c_cc));
  }

  std::string store_dir_;

 public:
  // The store directory as a path under a regular file: gone for good.
  void lose_store() {
    write_file("/not-a-dir", "");
    setenv("VARSTORE_DIR", rooted("/not-a-dir/store").c_str(), 1);
  }
  void make_store_read_only() { chmod(store_dir_.c_str(), 0555); }
  void refuse_port() { chmod(pty().slave_path().c_str(), 0); }
  // Neither the lock nor its owner record can be created in /tmp.
  void make_tmp_read_only() { chmod(rooted("/tmp").c_str(), 0555); }

 private:
  std::unique_ptr<PtyModem> pty_;
  termios settings_{};
};

int send(const char *port, const char *command, int wait_us) {
  char reply[LIB3G_REPLY_SIZE];
  std::memset(reply, 0, sizeof reply);
  return send_AT_command(port, command, reply, 0, wait_us);
}

// ---- The exchange itself ----

struct ExchangeFault {
  const char *name;
  std::function<void(FaultTest &)> arrange;
  bool unprivileged;  // the fault is a file mode, which root passes
  int result;
  bool reaches_modem;
  bool port_alive;
};

void PrintTo(const ExchangeFault &c, std::ostream *os) { *os << c.name; }

class ExchangeFaultTest : public FaultTest,
                          public ::testing::WithParamInterface<ExchangeFault> {
 public:
  void vanish() {
    PtyReply r;
    r.chunks = {"\r\n+CSQ: 23,99\r\n", "\r\nO"};
    r.hang_up = true;
    pty().on("AT+CSQ\r", r);
  }
  void replace_port(const std::function<void(const std::string &)> &with) {
    const std::string port = rooted("/dev/modem2");
    std::remove(port.c_str());
    if (with) with(port);
  }
};

TEST_P(ExchangeFaultTest, RightResultAndNothingLeftBehind) {
  const ExchangeFault &c = GetParam();
  pty().on("AT+CSQ\r", kCsqReply);
  c.arrange(*this);
  const auto call = [] { return send("/dev/modem2", "AT+CSQ\r", 60000); };
  const Outcome out =
      c.unprivileged ? observe_unprivileged(call) : observe(call);
  expect_clean(out, c.result, c.port_alive);
  EXPECT_EQ(!pty().written().empty(), c.reaches_modem);
  EXPECT_TRUE(fs::is_empty(rooted("/tmp"))) << "left in /tmp";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ExchangeFaultTest,
    ::testing::Values(
        ExchangeFault{"ModemVanishesMidReply",
                      [](FaultTest &t) {
                        static_cast<ExchangeFaultTest &>(t).vanish();
                      },
                      false, 17, true, false},
        ExchangeFault{"PortMissing",
                      [](FaultTest &t) {
                        static_cast<ExchangeFaultTest &>(t).replace_port({});
                      },
                      false, -1, false, true},
        ExchangeFault{"PortIsNotATerminal",
                      [](FaultTest &t) {
                        static_cast<ExchangeFaultTest &>(t).replace_port(
                            [](const std::string &p) {
                              fs::create_symlink("/dev/null", p);
                            });
                      },
                      false, -1, false, true},
        ExchangeFault{"PortIsADirectory",
                      [](FaultTest &t) {
                        static_cast<ExchangeFaultTest &>(t).replace_port(
                            [](const std::string &p) {
                              fs::create_directory(p);
                            });
                      },
                      false, -1, false, true},
        ExchangeFault{"PortPermissionDenied",
                      [](FaultTest &t) { t.refuse_port(); }, true, -1, false,
                      true},
        // The exchange goes ahead without the lock, and leaves nothing.
        ExchangeFault{"LockCannotBeCreated",
                      [](FaultTest &t) { t.make_tmp_read_only(); }, true, 21,
                      true, true},
        ExchangeFault{"StoreMissing", [](FaultTest &t) { t.lose_store(); },
                      false, -1, false, true},
        ExchangeFault{"StoreNotWritable",
                      [](FaultTest &t) { t.make_store_read_only(); }, true, -1,
                      false, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FaultTest, SignalStormDuringAnExchangeLosesNoLine) {
  // The reply comes in three lines 40 ms apart while SIGALRM arrives every
  // 2 ms; every line is collected, and the wait still ends the exchange.
  PtyReply slow;
  slow.chunks = {"\r\n+CSQ: 31,99\r\n", "\r\n", "OK\r\n"};
  slow.gap_ms = 40;
  pty().on("AT+CSQ\r", slow);
  SignalStorm storm(2000);
  const Outcome out =
      observe([] { return send("/dev/modem2", "AT+CSQ\r", 150000); });
  g_signals += storm.delivered();
  EXPECT_GT(storm.delivered(), 20);
  expect_clean(out, static_cast<int>(std::strlen(kCsqReply)), true);
  EXPECT_EQ(pty().command_texts(), std::vector<std::string>{"AT+CSQ\r"});
}

// ---- Status queries and SIM calls above the exchange ----

struct CallFault {
  const char *name;
  std::function<void(FaultTest &)> arrange;
  std::function<int(FaultTest &)> call;
  bool unprivileged;
  int result;
  std::vector<std::string> modem_heard;
  // What the store or the files show afterwards; may be empty.
  std::function<void(FaultTest &)> check;
};

void PrintTo(const CallFault &c, std::ostream *os) { *os << c.name; }

class CallFaultTest : public FaultTest,
                      public ::testing::WithParamInterface<CallFault> {
 public:
  std::optional<int> stored(uint32_t key) const { return get_int(key); }
  bool is_dir(const std::string &path) const {
    return fs::is_directory(rooted(path));
  }
  void block_file(const std::string &path) {
    fs::create_directories(rooted(path));
  }
  void drop_dir(const std::string &path) { fs::remove_all(rooted(path)); }
  void preset(uint32_t key, int value) { set_int(key, value); }
  int signal() { return get_3g_signal_strength(handle(), 0, 60000); }
  int registration() {
    char status[2] = {};
    return get_register_status(handle(), status);
  }
};

int imsi_call() {
  char imsi[LIB3G_IMSI_SIZE] = {};
  const int rc = get_imsi(imsi);
  return rc == 0 && std::strcmp(imsi, "262011234567890") != 0 ? -100 : rc;
}

TEST_P(CallFaultTest, RightResultAndNothingLeftBehind) {
  const CallFault &c = GetParam();
  pty().on("AT+CSQ\r", kCsqReply);
  pty().on("AT+CREG?\r", kCregReply);
  pty().on("AT+CIMI\r", kCimiReply);
  pty().on("AT+CPIN?\r", "\r\n+CPIN: READY\r\n\r\nOK\r\n");
  c.arrange(*this);
  const auto call = [this, &c] { return c.call(*this); };
  const Outcome out =
      c.unprivileged ? observe_unprivileged(call) : observe(call);
  expect_clean(out, c.result, true);
  EXPECT_EQ(pty().command_texts(), c.modem_heard);
  if (c.check) c.check(*this);
}

CallFaultTest &as_call(FaultTest &t) { return static_cast<CallFaultTest &>(t); }

INSTANTIATE_TEST_SUITE_P(
    Faults, CallFaultTest,
    ::testing::Values(
        // The voice registration file cannot be created: the figure is
        // still returned and published.
        CallFault{"RegistrationFileBlocked",
                  [](FaultTest &t) {
                    as_call(t).block_file(
                        "/var/config/3g_voice_register_status");
                  },
                  [](FaultTest &t) { return as_call(t).registration(); },
                  false,
                  1,
                  {"AT+CREG?\r"},
                  [](FaultTest &t) {
                    EXPECT_EQ(as_call(t).stored(KEY_VOICE_REG_STATUS), 1);
                    EXPECT_TRUE(as_call(t).is_dir(
                        "/var/config/3g_voice_register_status"));
                  }},
        // No /var/config at all: the IMSI cannot be cached, but is read.
        CallFault{"ImsiCacheDirectoryMissing",
                  [](FaultTest &t) { as_call(t).drop_dir("/var/config"); },
                  [](FaultTest &) { return imsi_call(); },
                  false,
                  0,
                  {"AT+CIMI\r"},
                  {}},
        // A read-only store cannot be opened by the exchange: the modem is
        // left alone and the last published figure is the answer.
        CallFault{"SignalWithReadOnlyStore",
                  [](FaultTest &t) {
                    as_call(t).preset(KEY_SIGNAL_STRENGTH, 7);
                    t.make_store_read_only();
                  },
                  [](FaultTest &t) { return as_call(t).signal(); },
                  true,
                  7,
                  {},
                  [](FaultTest &t) {
                    EXPECT_EQ(as_call(t).stored(KEY_SIGNAL_STRENGTH), 7);
                  }},
        // The functions that open their own store give up before the modem;
        // a SIM that cannot be asked on either port is undetermined.
        CallFault{"PinStatusWithoutStore",
                  [](FaultTest &t) { t.lose_store(); },
                  [](FaultTest &) { return get_pin_status(); },
                  false,
                  -1,
                  {},
                  {}},
        CallFault{"ImsiWithoutStore",
                  [](FaultTest &t) { t.lose_store(); },
                  [](FaultTest &) { return imsi_call(); },
                  false,
                  -1,
                  {},
                  {}},
        CallFault{"PinStatusWithUnreadablePort",
                  [](FaultTest &t) { t.refuse_port(); },
                  [](FaultTest &) { return get_pin_status(); },
                  true,
                  -99,
                  {},
                  {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(FaultTest, SignalStormOnStatusQueries) {
  // Each answer arrives in lines 30 ms apart under SIGALRM every 3 ms.
  const std::pair<const char *, std::string> answers[] = {
      {"AT+CSQ\r", kCsqReply}, {"AT+CREG?\r", kCregReply}};
  for (const auto &[line, answer] : answers) {
    PtyReply r;
    r.chunks = {answer.substr(0, answer.size() - 6), "\r\n", "OK\r\n"};
    r.gap_ms = 30;
    pty().on(line, r);
  }
  pty().on("AT+CIMI\r", kCimiReply);
  SignalStorm storm(3000);
  const Outcome signal =
      observe([this] { return get_3g_signal_strength(handle(), 0, 100000); });
  expect_clean(signal, 100, true);
  const Outcome registration = observe([this] {
    char status[2] = {};
    return get_register_status(handle(), status);
  });
  expect_clean(registration, 1, true);
  const Outcome imsi = observe(imsi_call);
  expect_clean(imsi, 0, true);
  g_signals += storm.delivered();
  EXPECT_GT(storm.delivered(), 50);
  EXPECT_EQ(get_int(KEY_SIGNAL_STRENGTH), 100);
  EXPECT_EQ(pty().command_texts(),
            (std::vector<std::string>{"AT+CSQ\r", "AT+CREG?\r", "AT+CIMI\r"}));
}

// The figures of the run, for docs/reliability.md.
class Figures : public ::testing::Environment {
 public:
  void TearDown() override {
    std::printf("[figures] faults injected: %ld, SIGALRM delivered: %ld\n",
                g_faults, g_signals);
  }
};
const auto *const kFigures = ::testing::AddGlobalTestEnvironment(new Figures);

}  // namespace
}  // namespace l3gtest
