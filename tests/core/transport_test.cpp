// The AT transport against a modem on a pseudo-terminal: what the library
// writes to the port, at which line speed, how it collects the reply, the
// lock file and the debug line. Lock retries run on the virtual clock; only
// the reply waits are real, and they are kept short.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iterator>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "case_names.h"
#include "core/transport.h"
#include "fakes.h"
#include "found_process.h"
#include "lib_3g.h"
#include "pty_modem.h"
#include "syscall_trace.h"

namespace l3gtest {
namespace {

using Clock = std::chrono::steady_clock;
using l3gtest::TracedCall;

long long ms_since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                               start)
      .count();
}

// Turns the recorded termios speed constants into plain figures, so that expectations can be
// written as 57600 or 115200.
std::vector<long> values(const std::vector<speed_t> &speeds) {
  std::vector<long> out;
  for (speed_t s : speeds) out.push_back(speed_value(s));
  return out;
}

// The path as the library knows it. Direct system calls in these tests must pass it through
// rooted() first, or they would look at the real /tmp.
constexpr const char *kLockFile = "/tmp/atcmd_lock";
// The default wait is 60 ms per pass, so a silent exchange with two passes costs about 120 ms of
// real time.
constexpr int kShortWaitUs = 60000;

class TransportTest : public LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    pty_ =
        plug_pty_modem(*fakes_, {"/dev/modem", "/dev/modem2", "/dev/ttyIPWp8"});
    ASSERT_NE(pty_, nullptr);
    std::memset(reply_, 0, sizeof reply_);
  }
  void TearDown() override {
    pty_.reset();
    LibTest::TearDown();
  }

  PtyModem &pty() { return *pty_; }

  int send(const char *port, const std::string &command, int us = kShortWaitUs,
           int seconds = 0) {
    std::memset(reply_, 0, sizeof reply_);
    return send_AT_command(port, command.c_str(), reply_, seconds, us);
  }
  int send_msg(const char *port, const std::string &command,
               const char *message, int us = kShortWaitUs) {
    std::memset(reply_, 0, sizeof reply_);
    return send_AT_command_msg(port, command.c_str(), reply_, 0, us, message);
  }
  std::string reply() const { return std::string(reply_); }
  termios port_settings() {
    termios t;
    EXPECT_EQ(tcgetattr(pty().slave_fd(), &t), 0);
    return t;
  }

  char reply_[LIB3G_REPLY_SIZE];

 private:
  std::unique_ptr<PtyModem> pty_;
};

// ---- The lock file ----

struct LockedPortCase {
  const char *name;
  const char *port;
  bool sms;
  // Expected number of one-second sleeps before the exchange gives up.
  int tries;
};

void PrintTo(const LockedPortCase &c, std::ostream *os) { *os << c.name; }

class LockedPortTest : public TransportTest,
                       public ::testing::WithParamInterface<LockedPortCase> {};

TEST_P(LockedPortTest, HeldLockGivesUpAfterItsTriesWithoutTouchingThePort) {
  const LockedPortCase &c = GetParam();
  set_int(KEY_AT_DEBUG_LOG, 1);
  write_file(kLockFile, "");
  pty().on("AT+CSQ\r", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  const int n =
      c.sms ? send_msg(c.port, "AT+CSQ\r", "") : send(c.port, "AT+CSQ\r");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(fakes_->sleeps_us, std::vector<long long>(c.tries, 1000000));
  EXPECT_EQ(pty().written(), "");
  EXPECT_FALSE(exists(kLockFile));
  EXPECT_EQ(reply(), "");
  // The debug line of the plain exchange still reports the empty buffer.
  if (c.sms) {
    EXPECT_TRUE(fakes_->logs.empty());
  } else {
    ASSERT_EQ(fakes_->logs.size(), 1u);
    EXPECT_EQ(fakes_->logs[0].line, "send_ATcmd [AT+CSQ] and get result []");
  }
}

// An SMS exchange waits twice as long for the lock as a plain one: 10 tries against 5.
INSTANTIATE_TEST_SUITE_P(
    Ports, LockedPortTest,
    ::testing::Values(LockedPortCase{"modem2", "/dev/modem2", false, 5},
                      LockedPortCase{"ttyIPWp8", "/dev/ttyIPWp8", false, 5},
                      LockedPortCase{"modem2 sms", "/dev/modem2", true, 10}),
    CaseName());

struct LockUseCase {
  const char *name;
  const char *port;
  bool sms;
  bool locked;
};

void PrintTo(const LockUseCase &c, std::ostream *os) { *os << c.name; }

class LockUseTest : public TransportTest,
                    public ::testing::WithParamInterface<LockUseCase> {};

// The modem's handler looks for the lock file while the command is being answered, which is the
// one moment a test can see it; before and after the call the file is absent in either case.
TEST_P(LockUseTest, LockIsHeldExactlyAroundExchangesOnSharedPorts) {
  const LockUseCase &c = GetParam();
  std::vector<bool> lock_seen;
  const std::string lock_path = rooted(kLockFile);
  pty().on_fn("ATI\r", [&](const PtyCommand &) {
    lock_seen.push_back(access(lock_path.c_str(), F_OK) == 0);
    PtyReply r;
    r.chunks = {"\r\nOK\r\n"};
    return r;
  });
  const int n = c.sms ? send_msg(c.port, "ATI\r", "") : send(c.port, "ATI\r");
  EXPECT_EQ(n, 6);
  // Comparing the whole vector also proves that the handler ran once, so the command was not sent
  // twice.
  EXPECT_EQ(lock_seen, std::vector<bool>{c.locked});
  EXPECT_FALSE(exists(kLockFile));
  EXPECT_TRUE(fakes_->sleeps_us.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ports, LockUseTest,
    ::testing::Values(LockUseCase{"modem2", "/dev/modem2", false, true},
                      LockUseCase{"ttyIPWp8", "/dev/ttyIPWp8", false, true},
                      LockUseCase{"modem", "/dev/modem", false, false},
                      LockUseCase{"modem2 sms", "/dev/modem2", true, true},
                      LockUseCase{"ttyIPWp8 sms", "/dev/ttyIPWp8", true, false},
                      LockUseCase{"modem sms", "/dev/modem", true, false}),
    CaseName());

struct UnlockedPortCase {
  const char *name;
  const char *port;
  bool sms;
};

void PrintTo(const UnlockedPortCase &c, std::ostream *os) { *os << c.name; }

class UnlockedPortTest
    : public TransportTest,
      public ::testing::WithParamInterface<UnlockedPortCase> {};

// The counterpart of the held-lock test: on these ports and calls the file is neither waited for
// nor deleted, and the exchange goes through.
TEST_P(UnlockedPortTest, UnlockedPortsIgnoreSomeoneElsesLock) {
  const UnlockedPortCase &c = GetParam();
  write_file(kLockFile, "");
  pty().on("ATI\r", "\r\nOK\r\n");
  const int n = c.sms ? send_msg(c.port, "ATI\r", "") : send(c.port, "ATI\r");
  EXPECT_EQ(n, 6);
  EXPECT_TRUE(exists(kLockFile));
  EXPECT_TRUE(fakes_->sleeps_us.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Ports, UnlockedPortTest,
    ::testing::Values(UnlockedPortCase{"modem", "/dev/modem", false},
                      UnlockedPortCase{"modem sms", "/dev/modem", true},
                      UnlockedPortCase{"ttyIPWp8 sms", "/dev/ttyIPWp8", true}),
    CaseName());

// atcmd_lock gives 0 when the lock was taken and 1 when it is held already; atcmd_unlock gives -1
// when there is nothing to remove. The file has to be unlocked before /tmp is removed, since rmdir
// works on an empty directory.
TEST_F(TransportTest, LockFileIsTakenOnceAndRemovedByAnyone) {
  EXPECT_EQ(atcmd_lock(), 0);
  EXPECT_TRUE(exists(kLockFile));
  EXPECT_EQ(atcmd_lock(), 1);
  EXPECT_EQ(atcmd_unlock(), 0);
  EXPECT_FALSE(exists(kLockFile));
  EXPECT_EQ(atcmd_unlock(), -1);
  // A lock that cannot be created at all (no /tmp) lets the exchange go on.
  ASSERT_EQ(rmdir(rooted("/tmp").c_str()), 0);
  // The 0 here means "go on", not "locked": no file can have been created.
  EXPECT_EQ(atcmd_lock(), 0);
}

// ---- Line speed of the two passes ----

struct SpeedCase {
  const char *name;  // the modem
  int vendor;        // 0: KEY_MODEM_VID/PID unset
  int product;
  std::vector<speed_t> answers_at;  // empty: any speed
  std::vector<long> expected;       // speed of every command written
  bool answered;
};

void PrintTo(const SpeedCase &c, std::ostream *os) { *os << c.name; }

class SpeedTest : public TransportTest,
                  public ::testing::WithParamInterface<SpeedCase> {};

// Each speed in the expected list stands for one command written, so the list also tells how many
// passes were made. A second pass follows when the first met silence.
TEST_P(SpeedTest, FirstPassFromUsbIdSecondAt115200) {
  const SpeedCase &c = GetParam();
  // Vendor 0 leaves the stored USB ID unset, which selects the 57600 default.
  if (c.vendor != 0) set_usb_id(c.vendor, c.product);
  const std::string version = "\r\n11.608.12.00.00\r\n\r\nOK\r\n";
  pty().on("AT+CGMR\r", version, c.answers_at);
  EXPECT_EQ(send("/dev/modem2", "AT+CGMR\r"),
            c.answered ? static_cast<int>(version.size()) : 0);
  EXPECT_EQ(values(pty().speeds()), c.expected);
  EXPECT_EQ(pty().command_texts(),
            std::vector<std::string>(c.expected.size(), "AT+CGMR\r"));
  EXPECT_EQ(reply(), c.answered ? version : "");
}

INSTANTIATE_TEST_SUITE_P(
    Modems, SpeedTest,
    ::testing::Values(
        SpeedCase{"no USB ID", 0, 0, {}, {57600}, true},
        SpeedCase{"CP210x bridge", 0x10c4, 0xea60, {}, {230400}, true},
        SpeedCase{"0408:ea05", 0x0408, 0xea05, {}, {115200}, true},
        SpeedCase{"0bfb:190d", 0x0bfb, 0x190d, {}, {115200}, true},
        SpeedCase{"0bfb:1910", 0x0bfb, 0x1910, {}, {115200}, true},
        SpeedCase{"Huawei E1550", 0x12d1, 0x1001, {}, {57600}, true},
        SpeedCase{"Huawei at 115200 only",
                  0x12d1,
                  0x1001,
                  {B115200},
                  {57600, 115200},
                  true},
        SpeedCase{"CP210x at 115200 only",
                  0x10c4,
                  0xea60,
                  {B115200},
                  {230400, 115200},
                  true},
        SpeedCase{"no third pass",
                  0x12d1,
                  0x1001,
                  {B230400},
                  {57600, 115200},
                  false}),
    CaseName());

// ---- Collecting the reply ----

struct CollectCase {
  const char *name;
  std::vector<std::string> chunks;
  int gap_ms;
  int wait_us;
  std::string expected;
};

void PrintTo(const CollectCase &c, std::ostream *os) { *os << c.name; }

class CollectTest : public TransportTest,
                    public ::testing::WithParamInterface<CollectCase> {};

// gap_ms is the pause between the modem's chunks and wait_us the patience of the exchange; which
// of them is longer decides whether a later chunk belongs to the reply.
TEST_P(CollectTest, ReplyRunsUntilAWholeWaitPassesInSilence) {
  const CollectCase &c = GetParam();
  PtyReply r;
  r.chunks = c.chunks;
  r.gap_ms = c.gap_ms;
  pty().on("AT*", r);
  EXPECT_EQ(send("/dev/modem", "AT^SYSINFO\r", c.wait_us),
            static_cast<int>(c.expected.size()));
  EXPECT_EQ(reply(), c.expected);
  // One command in each case: a reply that came in part is still a reply and does not start the
  // second pass.
  EXPECT_EQ(pty().command_texts(), std::vector<std::string>{"AT^SYSINFO\r"});
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CollectTest,
    ::testing::Values(
        CollectCase{"lines at once",
                    {"\r\n^SYSINFO:2,3,0,5,1,,4\r\n\r\nOK\r\n"},
                    0,
                    100000,
                    "\r\n^SYSINFO:2,3,0,5,1,,4\r\n\r\nOK\r\n"},
        CollectCase{"lines within the wait",
                    {"\r\n^SYSINFO:2,3,0,5,1,,4\r\n", "\r\n", "OK\r\n"},
                    120,
                    500000,
                    "\r\n^SYSINFO:2,3,0,5,1,,4\r\n\r\nOK\r\n"},
        CollectCase{"late line missed",
                    {"\r\n^SYSINFO:2,3,0,5,1,,4\r\n", "\r\nOK\r\n"},
                    600,
                    100000,
                    "\r\n^SYSINFO:2,3,0,5,1,,4\r\n"},
        // Canonical mode: a line the modem has not finished is not taken.
        CollectCase{
            "unfinished line", {"\r\nOK\r\n+CSQ: 2"}, 0, 100000, "\r\nOK\r\n"}),
    CaseName());

TEST_F(TransportTest, FullBufferStopsAt4095BytesAndKeepsTheLastByte) {
  set_int(KEY_AT_DEBUG_LOG, 1);
  std::string listing;
  for (int i = 0; listing.size() < 5000; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "+CLAC: AT+COMMAND%04d%s\r\n", i,
                  "..........................");
    listing += line;
  }
  pty().on("AT+CLAC\r", listing);
  std::memset(reply_, 0, sizeof reply_);
  // A marker in the last byte shows whether the library writes there. The call below bypasses
  // send(), which would clear the marker.
  reply_[4095] = 'Z';
  EXPECT_EQ(send_AT_command("/dev/modem", "AT+CLAC\r", reply_, 0, 200000),
            4095);
  // The length is given because no zero byte follows the 4095 bytes; reply() would run on past the
  // array.
  EXPECT_EQ(std::string(reply_, 4095), listing.substr(0, 4095));
  EXPECT_EQ(reply_[4095], 'Z');
  EXPECT_EQ(pty().command_texts().size(), 1u);
  // The whole reply reaches the debug line.
  ASSERT_EQ(fakes_->logs.size(), 1u);
  EXPECT_EQ(fakes_->logs[0].line, "send_ATcmd [AT+CLAC] and get result [" +
                                      listing.substr(0, 4095) + "]");
}

// Two passes of 150 ms each must take at least 300 ms, which shows that the second pass gets a
// full wait of its own. The lock is released although nothing was heard.
TEST_F(TransportTest, SilentModemGetsBothPassesAndReturnsZero) {
  const auto start = Clock::now();
  EXPECT_EQ(send("/dev/modem2", "AT+CSQ\r", 150000), 0);
  EXPECT_GE(ms_since(start), 300);
  EXPECT_EQ(pty().command_texts(),
            (std::vector<std::string>{"AT+CSQ\r", "AT+CSQ\r"}));
  EXPECT_EQ(values(pty().speeds()), (std::vector<long>{57600, 115200}));
  EXPECT_FALSE(exists(kLockFile));
}

struct VanishCase {
  const char *name;
  std::vector<std::string> chunks;
  int result;
  std::string expected;
};

void PrintTo(const VanishCase &c, std::ostream *os) { *os << c.name; }

class VanishTest : public TransportTest,
                   public ::testing::WithParamInterface<VanishCase> {};

TEST_P(VanishTest, UnpluggedModemEndsTheExchangeAtOnce) {
  const VanishCase &c = GetParam();
  PtyReply r;
  r.chunks = c.chunks;
  r.hang_up = true;
  pty().on("AT+CSQ\r", r);
  const auto start = Clock::now();
  // A four-second wait: only an exchange that ends on the hang-up takes
  // less than half of it, however slowly the machine runs.
  EXPECT_EQ(send("/dev/modem2", "AT+CSQ\r", 0, 4), c.result);
  EXPECT_LT(ms_since(start), 2000);
  EXPECT_TRUE(pty().hung_up());
  EXPECT_EQ(reply(), c.expected);
  EXPECT_EQ(pty().command_texts(), std::vector<std::string>{"AT+CSQ\r"});
  EXPECT_FALSE(exists(kLockFile));
}

// The first line has 15 bytes and the next "\r\n" adds 2, which gives 17. The "O" has no line end
// and is lost with the modem.
INSTANTIATE_TEST_SUITE_P(
    Modems, VanishTest,
    ::testing::Values(
        VanishCase{"MidReply",
                   {"\r\n+CSQ: 23,99\r\n", "\r\nO"},
                   17,
                   "\r\n+CSQ: 23,99\r\n\r\n"},
        // Nothing read on the first pass, and the second pass cannot write.
        VanishCase{"OnTheCommand", {}, -1, ""}),
    CaseName());

// ---- The port's settings ----

TEST_F(TransportTest, PortIsDrivenCanonical8N1AndGivenBackAsItWas) {
  const termios before = port_settings();
  // Filled in by the handler below, which runs while the exchange has the port open; after the
  // call the settings are already restored.
  termios during{};
  const std::string answer = "\r\n+CFUN: 1\r\n\r\nOK\r\n";
  pty().on_fn("AT+CFUN?\r", [&](const PtyCommand &) {
    tcgetattr(pty().slave_fd(), &during);
    PtyReply r;
    r.chunks = {answer};
    return r;
  });
  EXPECT_EQ(send("/dev/modem", "AT+CFUN?\r"), static_cast<int>(answer.size()));
  EXPECT_EQ(during.c_iflag, static_cast<tcflag_t>(IGNPAR));
  EXPECT_EQ(during.c_oflag, 0u);
  // On Linux the speed bits share c_cflag with the frame format, so they are masked out here; the
  // speed has its own tests.
  EXPECT_EQ(during.c_cflag & ~CBAUD,
            static_cast<tcflag_t>(CS8 | CREAD | CLOCAL | CRTSCTS));
  // ICANON alone means line-wise reading with no echo and no signal characters, so modem text is
  // not sent back to the modem.
  EXPECT_EQ(during.c_lflag, static_cast<tcflag_t>(ICANON));
  // Zero disables a control character on Linux, so no byte in a reply is taken for an erase,
  // end-of-file or similar key.
  for (cc_t c : during.c_cc) EXPECT_EQ(c, 0);

  // The fields are compared one by one, the speed included, since the exchange changes all of them
  // for its own use.
  const termios after = port_settings();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));

  // And after a silent exchange with two passes.
  EXPECT_EQ(send("/dev/modem", "AT+CGSN\r"), 0);
  // The second pass changes the speed once more, so this checks that the settings from before the
  // first pass come back, not those between the passes.
  const termios silent = port_settings();
  EXPECT_EQ(silent.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&silent), cfgetospeed(&before));
}

// ---- Exact waits ----

// A poll as the kernel ends it: at its timeout when something else wakes
// the processor then (`late` false), or at the end of its timer slack: a
// thousandth of the timeout (a two-hundredth when niced), 100 ms at most,
// and at least the thread's 50 us.
long long poll_end_us(long long timeout_us, bool niced, bool late) {
  long long slack = timeout_us / (niced ? 200 : 1000);
  if (slack > 100000) slack = 100000;
  if (slack < 50) slack = 50;
  return timeout_us + (late ? slack : 0);
}

long long us_of(const timespec &t) {
  return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

struct StagedWait {
  long long end_us = 0;  // when the silence wait ended
  int polls = 0;
};

// A silence wait of `wait_us` polled in the transport's stages on that
// kernel, every poll ending early or late as `late(poll)` says.
StagedWait staged_wait(long long wait_us, bool niced,
                       const std::function<bool(int)> &late) {
  StagedWait w;
  long long left = wait_us;
  for (; w.polls < 10;) {
    const timespec remaining{static_cast<time_t>(left / 1000000),
                             static_cast<long>(left % 1000000) * 1000};
    const timespec stage = lib3g::wait_stage(remaining);
    const long long stage_us = us_of(stage);
    EXPECT_GE(stage.tv_nsec, 0);
    EXPECT_LT(stage.tv_nsec, 1000000000L);
    w.end_us += poll_end_us(stage_us, niced, late(w.polls));
    ++w.polls;
    if (stage_us == left) break;
    left = wait_us - w.end_us;
    if (left <= 0) break;
  }
  return w;
}

struct ExactWaitCase {
  const char *name;
  long long wait_us;
  int most_polls;
};

void PrintTo(const ExactWaitCase &c, std::ostream *os) { *os << c.name; }

class ExactWaitTest : public ::testing::TestWithParam<ExactWaitCase> {};

TEST_P(ExactWaitTest, SilenceWaitEndsWithinTheThreadsSlackOfItsDueTime) {
  const ExactWaitCase &c = GetParam();
  const std::function<bool(int)> patterns[] = {
      [](int) { return false; },  // every poll ends at its timeout
      [](int) { return true; },   // every poll ends at its slack's end
      [](int poll) { return poll % 2 == 0; },
      [](int poll) { return poll % 2 == 1; },
  };
  for (bool niced : {false, true}) {
    for (size_t p = 0; p < std::size(patterns); ++p) {
      const StagedWait w = staged_wait(c.wait_us, niced, patterns[p]);
      SCOPED_TRACE(testing::Message()
                   << (niced ? "nice 10" : "nice 0") << ", pattern " << p);
      // Never before the wait is over (that would cut a reply short), and
      // at most the thread's own 50 us after it.
      EXPECT_GE(w.end_us, c.wait_us);
      EXPECT_LE(w.end_us, c.wait_us + 50);
      EXPECT_LE(w.polls, c.most_polls);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Waits, ExactWaitTest,
    ::testing::Values(ExactWaitCase{"Zero", 0, 1},
                      ExactWaitCase{"OneMillisecond", 1000, 1},
                      ExactWaitCase{"TenMilliseconds", 10000, 1},
                      ExactWaitCase{"JustOverTen", 10050, 2},
                      ExactWaitCase{"Short60ms", 60000, 2},
                      ExactWaitCase{"CsqWait", 300000, 2},
                      ExactWaitCase{"OneSecond", 1000000, 2},
                      ExactWaitCase{"SmsFourSeconds", 4000000, 3},
                      ExactWaitCase{"PastTheSlackCap", 25000000, 3},
                      ExactWaitCase{"HundredSeconds", 100000000, 3}),
    CaseName());

TEST(WaitStage, NegativeRemainderPollsNotAtAll) {
  const timespec stage = lib3g::wait_stage(timespec{-1, 999999000});
  EXPECT_EQ(stage.tv_sec, 0);
  EXPECT_EQ(stage.tv_nsec, 0);
}

// ---- The system calls of an exchange ----

// The ioctl calls among `calls` with request `request`.
int ioctls(const std::vector<TracedCall> &calls, unsigned long request) {
  int n = 0;
  for (const TracedCall &c : calls)
    if (c.nr == SYS_ioctl && c.args[1] == request) ++n;
  return n;
}

// The reads of the modem's port (the descriptor opened O_NOCTTY).
int port_reads(const std::vector<TracedCall> &calls) {
  long long port = -1;
  int n = 0;
  for (const TracedCall &c : calls) {
    if (c.nr == SYS_openat && (c.args[2] & O_NOCTTY) != 0) port = c.ret;
    if (c.nr == SYS_read && port >= 0 &&
        static_cast<long long>(c.args[0]) == port)
      ++n;
  }
  return n;
}

// Long enough that the tracer's pause at each call (a fraction of a
// millisecond) does not swallow the silence wait's short last stage.
constexpr int kTracedWaitUs = 400000;

TEST_F(TransportTest, ExchangeMakesOnlyTheCallsThatDoSomething) {
  attach_modem(0x12d1, 0x1001);
  pty().on("AT+CSQ\r", "\r\n+CSQ: 17,99\r\n\r\nOK\r\n");
  // The store was opened (and swept) before, as in any daemon.
  bool skipped = false;
  const std::vector<TracedCall> calls = trace_calls(
      [this] {
        return send("/dev/modem", "AT+CSQ\r", kTracedWaitUs) == 23 ? 0 : 1;
      },
      &skipped);
  if (skipped) GTEST_SKIP() << "no ptrace here, or under valgrind";
  ASSERT_FALSE(calls.empty());
  // The port is opened non-blocking: its status flags are never touched.
  EXPECT_EQ(count_calls(calls, SYS_fcntl), 0);
  // Settings saved once; one pass sets the mode once and the restore once,
  // without reading them back; pending input discarded once.
  EXPECT_EQ(ioctls(calls, TCGETS), 1);
  EXPECT_EQ(ioctls(calls, TCSETS), 2);
  EXPECT_EQ(ioctls(calls, TCFLSH), 1);
  // The store's directory is not listed again.
  EXPECT_EQ(count_calls(calls, SYS_getdents64), 0);
  EXPECT_EQ(count_calls(calls, SYS_write), 1);
  // Four lines, taken one after another once the first is there, then
  // the silence: the first poll, and the silence wait in its two stages.
  // On a loaded machine the first stage can end past the wait's end (its
  // slack is 2 ms here); the wait then ends without polling its last one.
  EXPECT_EQ(port_reads(calls), 5);
  EXPECT_GE(count_calls(calls, SYS_ppoll), 2);
  EXPECT_LE(count_calls(calls, SYS_ppoll), 3);
  // The store's directory and three keys, the port and the exchange.
  EXPECT_LE(calls.size(), 23u);
}

TEST_F(TransportTest, PortNeverBecomesTheCallersControllingTerminal) {
  // Firmware daemons are session leaders without a terminal; had the modem's
  // tty become theirs, unplugging the stick would send them SIGHUP.
  pty().on("ATI\r", "\r\nOK\r\n");
  // The check needs a process of its own, because setsid() would detach the test program from its
  // terminal. The child reports through its exit status: 1 for a terminal gained, 2 for a failed
  // setsid and 3 for a failed exchange.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A session leader without a terminal is the case at risk: opening a tty without O_NOCTTY
    // would make that tty its controlling terminal.
    if (setsid() < 0) _exit(2);
    if (send("/dev/modem", "ATI\r") != 6) _exit(3);
    // /dev/tty stands for the controlling terminal of the process, so failing to open it is the
    // wanted outcome.
    const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
    // _exit skips the exit handlers and destructors that belong to the parent's copy of the test.
    _exit(tty < 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct BadPortCase {
  const char *name;
  bool regular_file;  // else missing
};

void PrintTo(const BadPortCase &c, std::ostream *os) { *os << c.name; }

class BadPortTest : public TransportTest,
                    public ::testing::WithParamInterface<BadPortCase> {};

// Uses a port that takes the lock, so an early return on the failed open or on the settings of a
// non-terminal must still release it.
TEST_P(BadPortTest, FailsAndReleasesTheLock) {
  // The modem was plugged in under this name by SetUp, so the name has to be freed first.
  std::remove(rooted("/dev/modem2").c_str());
  if (GetParam().regular_file) write_file("/dev/modem2", "not a modem");
  EXPECT_EQ(send("/dev/modem2", "ATI\r"), -1);
  EXPECT_FALSE(exists(kLockFile));
  if (GetParam().regular_file) {
    // The file's content is unchanged: the port is checked before the command is written.
    EXPECT_EQ(read_file("/dev/modem2"), "not a modem");
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, BadPortTest,
                         ::testing::Values(BadPortCase{"RegularFile", true},
                                           BadPortCase{"Missing", false}),
                         CaseName());

TEST_F(TransportTest, NoStoreMeansNoExchange) {
  // A regular file in the place of a directory makes the store path impossible to create, whatever
  // rights the test runs with.
  write_file("/not-a-dir", "");
  setenv("VARSTORE_DIR", rooted("/not-a-dir/store").c_str(), 1);
  EXPECT_EQ(send("/dev/modem2", "ATI\r"), -1);
  EXPECT_EQ(pty().written(), "");
  EXPECT_FALSE(exists(kLockFile));
  EXPECT_TRUE(fakes_->sleeps_us.empty());
}

// ---- The debug line ----

struct DebugCase {
  const char *name;
  int debug;  // -1: unset
  std::string command;
  std::string answer;  // what the modem sends back
  std::string line;    // expected debug line, empty: none
};

void PrintTo(const DebugCase &c, std::ostream *os) { *os << c.name; }

class DebugLineTest : public TransportTest,
                      public ::testing::WithParamInterface<DebugCase> {};

// The log is switched by the value 1 and no other: 0, 2 and an unset key all leave it silent.
TEST_P(DebugLineTest, LogsTheExchangeWhenSwitchedOn) {
  const DebugCase &c = GetParam();
  if (c.debug >= 0) set_int(KEY_AT_DEBUG_LOG, c.debug);
  // Without an answer the modem stays silent and two passes are made, yet one line is logged for
  // the whole exchange.
  if (!c.answer.empty()) pty().on("AT*", c.answer);
  send("/dev/modem", c.command);
  if (c.line.empty()) {
    EXPECT_TRUE(fakes_->logs.empty());
    return;
  }
  ASSERT_EQ(fakes_->logs.size(), 1u);
  EXPECT_EQ(fakes_->logs[0].priority, LOG_USER | LOG_INFO);
  EXPECT_EQ(show(fakes_->logs[0].line), show(c.line));
}

const std::string kLong =
    "AT+CGDCONT=1,\"IP\",\"" + std::string(270, 'a') + "\"\r";

INSTANTIATE_TEST_SUITE_P(
    Lines, DebugLineTest,
    ::testing::Values(
        DebugCase{"On", 1, "AT+CSQ\r", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n",
                  "send_ATcmd [AT+CSQ] and get result "
                  "[\r\n+CSQ: 20,99\r\n\r\nOK\r\n]"},
        DebugCase{"Off", 0, "AT+CSQ\r", "\r\nOK\r\n", ""},
        DebugCase{"Unset", -1, "AT+CSQ\r", "\r\nOK\r\n", ""},
        DebugCase{"NotOne", 2, "AT+CSQ\r", "\r\nOK\r\n", ""},
        DebugCase{"LongCommandCutTo99", 1, kLong, "",
                  "send_ATcmd [" + kLong.substr(0, 99) + "] and get result []"},
        DebugCase{"EmptyCommand", 1, "", "", "send_ATcmd [] and get result []"},
        DebugCase{"PinMaskedInCommandAndEcho", 1, "AT+CPIN=\"1234\"\r",
                  "AT+CPIN=\"1234\"\r\r\nOK\r\n",
                  "send_ATcmd [AT+CPIN=****] and get result "
                  "[AT+CPIN=****\r\r\nOK\r\n]"},
        DebugCase{"SimLockPinMasked", 1, "AT+CLCK=\"SC\",0,\"1234\"\r",
                  "AT+CLCK=\"SC\",0,\"1234\"\r\r\nOK\r\n",
                  "send_ATcmd [AT+CLCK=****] and get result "
                  "[AT+CLCK=****\r\r\nOK\r\n]"},
        // The reply is text to the log, never a format.
        DebugCase{"PercentSignsAreText", 1, "AT+COPS?\r",
                  "\r\n+COPS: 0,0,\"%s%n%d\"\r\n\r\nOK\r\n",
                  "send_ATcmd [AT+COPS?] and get result "
                  "[\r\n+COPS: 0,0,\"%s%n%d\"\r\n\r\nOK\r\n]"},
        DebugCase{"FourEchoedPinsAndTheRest", 1, "AT+CPIN=\"1234\"\r",
                  "AT+CPIN=\"1\"\r\nat+cpin=\"2\"\r\nAT^CPIN=\"3\"\r\n"
                  "AT+CPIN2=\"4\"\r\n\r\nOK\r\n",
                  "send_ATcmd [AT+CPIN=****] and get result [AT+CPIN=****\r\n"
                  "at+cpin=****\r\nAT^CPIN=****\r\nAT+CPIN2=****"
                  "\r\n\r\nOK\r\n]"},
        // No modem echoes five: the fifth secret ends the line.
        DebugCase{"FifthEchoedPinEndsTheLine", 1, "AT+CPIN=\"1234\"\r",
                  "AT+CPIN=\"1\"\r\nAT+CPIN=\"2\"\r\nAT+CPIN=\"3\"\r\n"
                  "AT+CPIN=\"4\"\r\nAT+CPIN=\"5\"\r\nAT+CPIN=\"6\"\r\nOK\r\n",
                  "send_ATcmd [AT+CPIN=****] and get result [AT+CPIN=****\r\n"
                  "AT+CPIN=****\r\nAT+CPIN=****\r\nAT+CPIN=****\r\n"
                  "AT+CPIN=****]"}),
    CaseName());

struct MaskCase {
  const char *name;
  const char *text;
  const char *shown;
};

void PrintTo(const MaskCase &c, std::ostream *os) { *os << c.name; }

class MaskPinTest : public ::testing::TestWithParam<MaskCase> {};

// mask_pin writes to a separate buffer, so the text that goes to the modem keeps its PIN.
TEST_P(MaskPinTest, HidesTheSecretOfEveryPinCommand) {
  const MaskCase &c = GetParam();
  char out[128];
  lib3g::mask_pin(c.text, out, sizeof out);
  EXPECT_EQ(show(out), show(c.shown)) << show(c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, MaskPinTest,
    ::testing::Values(
        MaskCase{"plain", "AT+CPIN=1234", "AT+CPIN=****"},
        MaskCase{"quoted", "AT+CPIN=\"1234\"", "AT+CPIN=****"},
        MaskCase{"lower case", "at+cpin=\"1234\"", "at+cpin=****"},
        MaskCase{"PUK and new PIN", "AT+CPIN=\"12345678\",\"4321\"",
                 "AT+CPIN=****"},
        MaskCase{"CHV1", "AT$$CHV1=0000", "AT$$CHV1=****"},
        MaskCase{"SKT PIN", "AT*SKT*PIN=1234", "AT*SKT*PIN=****"},
        MaskCase{"RWPIN", "AT$RWPIN=5678", "AT$RWPIN=****"},
        // The SIM lock, the password change, PIN2 and Huawei's PUK entry
        // carry a PIN or a PUK too.
        MaskCase{"SIM lock off", "AT+CLCK=\"SC\",0,\"1234\"", "AT+CLCK=****"},
        MaskCase{"PIN change", "AT+CPWD=\"SC\",\"1234\",\"4321\"",
                 "AT+CPWD=****"},
        MaskCase{"PIN2", "AT+CPIN2=\"5678\"", "AT+CPIN2=****"},
        MaskCase{"Huawei PUK", "AT^CPIN=\"12345678\",\"1234\"", "AT^CPIN=****"},
        MaskCase{"lock echo with answer",
                 "AT+CLCK=\"SC\",1,\"1234\"\r\r\nOK\r\n",
                 "AT+CLCK=****\r\r\nOK\r\n"},
        MaskCase{"echo with answer", "AT+CPIN=1234\r\r\nOK\r\n",
                 "AT+CPIN=****\r\r\nOK\r\n"},
        MaskCase{"answer without PIN", "\r\n+CPIN: READY\r\n\r\nOK\r\n",
                 "\r\n+CPIN: READY\r\n\r\nOK\r\n"},
        MaskCase{"query", "AT+CPIN?", "AT+CPIN?"}, MaskCase{"empty", "", ""}),
    CaseName());

// A tiny buffer is cut, never overrun.
TEST(MaskPin, TinyBufferIsCutNeverOverrun) {
  char small[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
  // The array has 6 bytes but 5 are announced: four characters and the zero byte fit, and the
  // sixth byte serves as the marker.
  lib3g::mask_pin("AT+CPIN=1234", small, 5);
  EXPECT_STREQ(small, "AT+C");
  EXPECT_EQ(small[5], 'x');
}

// ---- SMS ----

const std::string kCmgs = "AT+CMGS=\"+4915112345678\"\r";
const std::string kSent = "\r\n+CMGS: 42\r\n\r\nOK\r\n";

struct SmsCase {
  const char *name;
  std::string echo;
  bool body_sent;
  // The reply after the body: the modem's "> " prompt, an unfinished line
  // when the echo was taken, is completed by its answer to the body.
  std::string answer;
};

void PrintTo(const SmsCase &c, std::ostream *os) { *os << c.name; }

class SmsTest : public TransportTest,
                public ::testing::WithParamInterface<SmsCase> {};

// The exchange decides on the echo of the send command whether to write the body. An echo in lower
// case counts too; without one the first reply is handed back and no body leaves the port.
TEST_P(SmsTest, BodyFollowsAnEchoedSendCommandInAnyCase) {
  const SmsCase &c = GetParam();
  pty().on(kCmgs, c.echo);
  PtyReply sent;
  sent.chunks = {kSent};
  // Hanging up after the answer spares the test the three extra seconds of
  // silence the exchange waits for after a body.
  sent.hang_up = true;
  // The body is matched with the Ctrl-Z that the library appends to end the message.
  pty().on("Hello from the router\x1a", sent);
  const int n = send_msg("/dev/modem2", kCmgs, "Hello from the router");
  if (!c.body_sent) {
    EXPECT_EQ(n, static_cast<int>(c.echo.size()));
    EXPECT_EQ(reply(), c.echo);
    EXPECT_EQ(pty().written(), kCmgs);
    EXPECT_TRUE(fakes_->sleeps_us.empty());
    return;
  }
  EXPECT_EQ(n, static_cast<int>(c.answer.size()));
  EXPECT_EQ(show(reply()), show(c.answer));
  // The library writes a zero byte after the Ctrl-Z. The explicit length 2 keeps that byte in the
  // expected text, where a plain literal would stop before it.
  EXPECT_EQ(show(pty().written()),
            show(kCmgs + "Hello from the router" + std::string("\x1a\0", 2)));
  // Two pauses of 200 ms belong to sending a body; the case without an echo returns with none.
  EXPECT_EQ(fakes_->sleeps_us, (std::vector<long long>{200000, 200000}));
  EXPECT_FALSE(exists(kLockFile));
}

INSTANTIATE_TEST_SUITE_P(
    Echoes, SmsTest,
    ::testing::Values(SmsCase{"UpperCase", "AT+CMGS=\"+4915112345678\"\r\r\n> ",
                              true, "> " + kSent},
                      SmsCase{"LowerCase", "at+cmgs=\"+4915112345678\"\r\r\n",
                              true, kSent},
                      SmsCase{"NoEcho", "\r\n+CMS ERROR: 330\r\n", false, ""}),
    CaseName());

TEST_F(TransportTest, ModemThatEchoesEveryBodyGetsThreeBodies) {
  // Each answer fills the buffer to the byte, so that no wait is needed to
  // end its collection, and begins with the echo again.
  std::string full = "AT+CMGS=\"+4915112345678\"\r\r\n";
  while (full.size() + 20 < 4095) full += "+CMTI: \"SM\",12345\r\n";
  // Pads to exactly 4095. The loop adds 19 bytes while the size is at most 4074, so it ends at
  // 4093 or less and this subtraction cannot go below zero.
  full += std::string(4095 - full.size() - 2, '.') + "\r\n";
  ASSERT_EQ(full.size(), 4095u);
  pty().on(kCmgs, full);
  pty().on("Hi\x1a", full);
  EXPECT_EQ(send_msg("/dev/modem2", kCmgs, "Hi"), 4095);
  // Each answer starts with the echo and so asks for the body again; the limit of three bodies
  // ends what would otherwise go on without end.
  std::vector<std::string> expected{kCmgs, "Hi\x1a", "Hi\x1a", "Hi\x1a"};
  EXPECT_EQ(pty().command_texts(), expected);
}

// ---- Signals ----

// Sends SIGALRM to this thread (and no other) after `first_ms`, then every
// `every_ms` (0: once). The handler is installed without SA_RESTART, so the
// waits of the exchange see EINTR.
class ScopedAlarm {
 public:
  ScopedAlarm(int first_ms, int every_ms) {
    struct sigaction sa {};
    // An empty handler is enough: the default action would end the process, and ignoring the
    // signal would not interrupt a wait.
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGALRM, &sa, &old_);
    sigevent ev{};
    // Linux delivers the signal to the one thread named here. A signal sent to the whole process
    // could land on another thread and leave the exchange undisturbed.
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SIGALRM;
    ev._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    timer_create(CLOCK_MONOTONIC, &ev, &timer_);
    itimerspec spec{};
    // The value goes into the nanosecond field alone, which must stay below one second, so both
    // arguments have to be under 1000 ms.
    spec.it_value.tv_nsec = first_ms * 1000000L;
    spec.it_interval.tv_nsec = every_ms * 1000000L;
    timer_settime(timer_, 0, &spec, nullptr);
  }
  ~ScopedAlarm() {
    // The timer goes first; a signal after the old action is back could end the process.
    timer_delete(timer_);
    sigaction(SIGALRM, &old_, nullptr);
  }

 private:
  struct sigaction old_ {};
  timer_t timer_{};
};

TEST_F(TransportTest, SignalDuringTheWaitIsNotSilence) {
  PtyReply late;
  // The empty first chunk is there for its gap: the real answer starts 150 ms after the command,
  // well behind the alarm at 30 ms and within the 400 ms wait.
  late.chunks = {"", "\r\n+CREG: 0,1\r\n\r\nOK\r\n"};
  late.gap_ms = 150;
  pty().on("AT+CREG?\r", late);
  {
    ScopedAlarm alarm(30, 0);
    EXPECT_EQ(send("/dev/modem", "AT+CREG?\r", 400000), 20);
  }
  EXPECT_EQ(reply(), "\r\n+CREG: 0,1\r\n\r\nOK\r\n");
  // Had the interrupted wait counted as silence, the second pass would have sent the command
  // again.
  EXPECT_EQ(pty().command_texts(), std::vector<std::string>{"AT+CREG?\r"});
}

// A signal every 10 ms hits each wait many times. Ending on a signal would fall short of the two
// full waits of 150 ms, and restarting the wait on each signal would run past the upper limit.
TEST_F(TransportTest, SignalStormNeitherCutsNorStretchesTheWait) {
  const auto start = Clock::now();
  {
    ScopedAlarm alarm(10, 10);
    EXPECT_EQ(send("/dev/modem", "AT+CREG?\r", 150000), 0);
  }
  const long long ms = ms_since(start);
  EXPECT_GE(ms, 300);
  EXPECT_LT(ms, 1500);
  EXPECT_EQ(pty().command_texts().size(), 2u);
}

// ---- 3gctl at ----

struct CtlCase {
  const char *name;
  std::vector<std::string> args;
  int exit_code;
  std::string out;
  int commands;  // commands the modem heard
  int min_ms;    // the run took at least this long
  int max_ms;    // and at most this much longer than the tool's start
};

void PrintTo(const CtlCase &c, std::ostream *os) { *os << c.name; }

class CtlAtTest : public TransportTest,
                  public ::testing::WithParamInterface<CtlCase> {};

TEST_P(CtlAtTest, ExitStatusTellsSuccessSilenceAndFailureApart) {
  const CtlCase &c = GetParam();
  const std::string info =
      "\r\nManufacturer: huawei\r\nModel: E1550\r\nRevision: "
      "11.608.12.00.00\r\n\r\nOK\r\n";
  pty().on("ATI\r", info);
  std::vector<std::string> argv = tool_command(L3G_3GCTL);
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  // The tool runs the production platform: the real root prefix, the store
  // of this test (VARSTORE_DIR is already set), real sleeps.
  const ProcessResult r = run_process(argv, {"LIB3G_ROOT=" + fakes_->root()});
  // What starting and ending the tool costs on this machine now (a slow
  // one, qemu or a loaded one, stretches it): the bound is on the rest.
  std::vector<std::string> version = tool_command(L3G_3GCTL);
  version.push_back("--version");
  const ProcessResult start =
      run_process(version, {"LIB3G_ROOT=" + fakes_->root()});
  ASSERT_EQ(start.exit_code, 0) << start.err;
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  // The reply's lines as they came, without the CRs and blank lines.
  const std::string info_lines =
      "Manufacturer: huawei\nModel: E1550\nRevision: 11.608.12.00.00\nOK\n";
  EXPECT_EQ(show(r.out), show(c.out == "INFO" ? info_lines : c.out));
  EXPECT_EQ(pty().command_texts().size(), static_cast<size_t>(c.commands));
  for (const std::string &command : pty().command_texts())
    EXPECT_EQ(command, c.args[2] + "\r");  // the tool adds the "\r"
  EXPECT_GE(r.ms, c.min_ms);
  EXPECT_LT(r.ms - start.ms, c.max_ms)
      << "the tool's start took " << start.ms << " ms";
  EXPECT_FALSE(exists(kLockFile));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CtlAtTest,
    ::testing::Values(
        CtlCase{"Answer",
                {"at", "/dev/modem2", "ATI", "--wait", "0.1"},
                0,
                "INFO",
                1,
                0,
                3000},
        // Two passes of a quarter second each.
        CtlCase{"SilenceWithFractionalWait",
                {"at", "/dev/modem2", "AT+CSQ", "--wait", "0.25"},
                4,
                "",
                2,
                500,
                1500},
        CtlCase{"NoSuchPort", {"at", "/dev/ttyUSB7", "ATI"}, 1, "", 0, 0, 3000},
        CtlCase{"BadWait",
                {"at", "/dev/modem2", "ATI", "--wait", "soon"},
                2,
                "",
                0,
                0,
                3000},
        CtlCase{"NegativeWait",
                {"at", "/dev/modem2", "ATI", "--wait", "-1"},
                2,
                "",
                0,
                0,
                3000},
        CtlCase{"NoCommand", {"at", "/dev/modem2"}, 2, "", 0, 0, 3000}),
    CaseName());

class CtlAtReplyTest : public TransportTest {
 protected:
  // Starts the tool with the root of this test, as the table test does, for checks that need more
  // than its columns.
  ProcessResult ctl(const std::vector<std::string> &args) {
    std::vector<std::string> argv = tool_command(L3G_3GCTL);
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, {"LIB3G_ROOT=" + fakes_->root()});
  }
};

// An error reply is told apart from an answer: exit 3, the final result
// code in the JSON form and in the message.
TEST_F(CtlAtReplyTest, ErrorReplyExitsThreeWithItsResultCode) {
  pty().on("AT+CPIN?\r", "\r\n+CME ERROR: SIM not inserted\r\n");
  const ProcessResult r =
      ctl({"--json", "at", "/dev/modem2", "AT+CPIN?", "--wait", "0.1"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_EQ(r.out,
            "{\"port\": \"/dev/modem2\", \"command\": \"AT+CPIN?\", "
            "\"lines\": [], \"result\": \"+CME ERROR: SIM not inserted\", "
            "\"after\": [], \"outcome\": \"error\"}\n");
  EXPECT_NE(r.err.find("answered +CME ERROR: SIM not inserted to AT+CPIN?"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(pty().command_texts(), std::vector<std::string>{"AT+CPIN?\r"});
}

// --baud sends once, at that speed: no second pass at another, and the
// shared port's lock is gone afterwards.
TEST_F(CtlAtReplyTest, BaudSendsOnceAtThatSpeed) {
  pty().on("AT+CSQ\r", "\r\n+CSQ: 25,99\r\n\r\nOK\r\n", {B115200});
  ProcessResult r =
      ctl({"at", "/dev/modem2", "AT+CSQ", "--baud", "115200", "--wait", "0.1"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "+CSQ: 25,99\nOK\n");
  EXPECT_EQ(pty().speeds(), std::vector<speed_t>{B115200});
  EXPECT_FALSE(exists(kLockFile));

  r = ctl({"at", "/dev/modem2", "AT+CSQ", "--baud", "57600", "--wait", "0.1"});
  EXPECT_EQ(r.exit_code, 4) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(pty().speeds(), (std::vector<speed_t>{B115200, B57600}));
  EXPECT_FALSE(exists(kLockFile));
}

}  // namespace
}  // namespace l3gtest
