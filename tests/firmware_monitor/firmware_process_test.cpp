// The firmware tools as processes under a test root: 3g-action with
// stand-ins for Debian's chat and pppd (this machine has no PPP, and the
// real pppd never runs here), get_3g_status once per router and stopped by
// SIGTERM, send_ATcmd against a modem on a pseudo-terminal. Each test
// checks what the modem, pppd and the router's /var/run are left with.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fakes.h"
#include "found_process.h"
#include "fw_tool.h"
#include "lib_3g.h"
#include "pty_modem.h"

namespace {

namespace fs = std::filesystem;
using l3gtest::ProcessResult;

// pppd's stand-in: counts its runs, records its arguments, the options file it was given
// and that file's mode, then holds the link until SIGTERM (as pppd hangs
// up), on which it ends its process group, its child with it. It says "ready" through a FIFO once it has recorded everything.
// A file "/pppd.fail" under the root ends it at once instead (status 8,
// as pppd ends when the connect script fails); "/pppd.deaf" makes it
// ignore SIGTERM; "/pppd.orphan" makes its child ignore it.
constexpr const char *kPppdStandIn = R"(#!/bin/sh
out=ROOT/pppd
echo run >> $out.runs
printf '%s\n' "$@" > $out.args
cp "$2" $out.options
stat -c %a "$2" > $out.mode
ls ROOT/var/run > $out.run
if [ -f ROOT/pppd.fail ]; then echo ready > $out.ready; exit 8; fi
if [ -f ROOT/pppd.deaf ]; then
  trap '' TERM
else
  trap 'echo TERM >> '$out'.log; trap - TERM; kill 0' TERM
fi
if [ -f ROOT/pppd.orphan ]; then
  (trap '' TERM; exec sleep 600) &
else
  sleep 600 &
fi
echo $! > $out.child
echo ready > $out.ready
wait $!
)";

struct Stopped {
  ProcessResult stop;
  int child = -1;  // the stand-in pppd's child
};

// What 3g-action stop waits before it kills: the link's pppd, and the
// status monitor.
constexpr long long kLinkStopMs = 10000;
constexpr long long kMonitorStopMs = 8000;

class FirmwareProcess : public l3gtest::LibTest {
 protected:
  void SetUp() override {
    LibTest::SetUp();
    root_ = fakes_->root();
  }
  void TearDown() override {
    // Nothing a test started may outlive it.
    run({L3G_3G_ACTION, "stop"});
    if (ready_ >= 0) close(ready_);
    LibTest::TearDown();
  }

  ProcessResult run(std::vector<std::string> argv) {
    std::vector<std::string> command = l3gtest::tool_command(argv[0]);
    command.insert(command.end(), argv.begin() + 1, argv.end());
    return l3gtest::run_process(command, {"LIB3G_ROOT=" + root_});
  }

  // The modem's data port, as the hot-plug handler links it.
  void plug_data_port() {
    write_file("/dev/ttyUSB0", "");
    make_symlink(rooted("/dev/ttyUSB0"), "/dev/modem");
  }

  void install_pppd() {
    std::string text = kPppdStandIn;
    for (size_t at; (at = text.find("ROOT")) != std::string::npos;)
      text.replace(at, 4, root_);
    write_file("/usr/sbin/pppd", text);
    fs::permissions(rooted("/usr/sbin/pppd"), fs::perms::owner_all);
    ASSERT_EQ(mkfifo(rooted("/pppd.ready").c_str(), 0600), 0);
    ready_ = open(rooted("/pppd.ready").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(ready_, 0);
  }

  // Waits (at most 10 s, for an event, not a time) until the stand-in has
  // recorded what it was given.
  bool pppd_ready() {
    pollfd p{ready_, POLLIN, 0};
    return poll(&p, 1, 10000) == 1 && (p.revents & POLLIN) != 0;
  }

  void set_link(const std::string &apn, const std::string &user,
                const std::string &password) {
    set_str(KEY_3G_APN, apn);
    set_str(KEY_3G_APN_USER, user);
    set_str(KEY_3G_APN_PASSWORD, password);
  }

  std::vector<std::string> lines(const std::string &path) {
    std::vector<std::string> out;
    std::ifstream f(rooted(path));
    for (std::string line; std::getline(f, line);) out.push_back(line);
    return out;
  }

  // Whether the service of a record still holds it.
  bool held(const std::string &record) {
    return fw::record_is_held(rooted(record).c_str());
  }

  std::vector<std::string> var_run() {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(rooted("/var/run")))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Starts the link with the stand-in pppd behaving as `mode` (the file it
  // looks for), then stops it.
  Stopped start_then_stop(const std::string &mode) {
    Stopped s;
    plug_data_port();
    install_pppd();
    write_file(mode, "");
    set_link("internet", "", "");
    if (run({L3G_3G_ACTION, "start", "-w", "0"}).exit_code != 0 ||
        !pppd_ready())
      return s;
    s.child = std::stoi(lines("/pppd.child").at(0));
    s.stop = run({L3G_3G_ACTION, "stop"});
    return s;
  }

  // How long a stop with nothing to stop takes on this machine now: a
  // slow machine (qemu, a build beside the test) stretches every run of
  // the tool alike, so bounds on a stop's waits are on what it takes more.
  long long idle_stop_ms() { return run({L3G_3G_ACTION, "stop"}).ms; }

  std::string root_;
  int ready_ = -1;
};

// Whether a process has ended (gone, or a zombie nobody has reaped yet).
// A process killed a moment ago may still be on its way out: its end is
// awaited (an event on its pidfd, at most 5 s) where the kernel has them.
bool ended(int pid) {
#ifdef SYS_pidfd_open
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    const bool gone = poll(&p, 1, 5000) == 1;
    close(fd);
    return gone;
  }
  if (errno == ESRCH) return true;
#endif
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() &&
         line[close + 2] == 'Z';
}

// What the kernel says of a process that should have ended: its state,
// parent and signal masks.
std::string process_state(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string out, line;
  while (std::getline(status, line))
    if (line.rfind("State", 0) == 0 || line.rfind("PPid", 0) == 0 ||
        line.rfind("Sig", 0) == 0 || line.rfind("Name", 0) == 0)
      out += line + "; ";
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::getline(stat, line);
  return out + line;
}

TEST_F(FirmwareProcess, StartGivesPppdOnlyItsOptionsFileWithTheSecretsInside) {
  plug_data_port();
  install_pppd();
  set_link("internet.vodafone.es", "vodafone", "s3cr@t");
  // -w 0: start returns once pppd runs (the stand-in never brings the
  // link up).
  const ProcessResult r = run({L3G_3G_ACTION, "start", "-w", "0"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(pppd_ready());
  const std::string options = rooted("/var/run/3g-action.options");
  // The command line others can read holds no user name or password.
  EXPECT_EQ(lines("/pppd.args"), (std::vector<std::string>{"file", options}));
  EXPECT_EQ(lines("/pppd.mode"), (std::vector<std::string>{"600"}));
  const std::vector<std::string> given = lines("/pppd.options");
  ASSERT_GE(given.size(), 4u);
  EXPECT_EQ(given[1], rooted("/dev/modem"));
  // The connect command: 3g-action itself, which runs chat and records how
  // it ended.
  EXPECT_EQ(given[3], "connect \"" + std::string(fs::canonical(L3G_3G_ACTION)) +
                          " dial " + rooted("/usr/sbin/chat") + " " +
                          rooted("/var/run/3g-action.chat") + " " +
                          rooted("/var/run/3g-action.dial") + "\"");
  EXPECT_EQ(given[given.size() - 2], "user vodafone");
  EXPECT_EQ(given.back(), "password s3cr\\@t");
  const std::vector<std::string> script = lines("/var/run/3g-action.chat");
  EXPECT_NE(std::find(script.begin(), script.end(),
                      "'' 'AT+CGDCONT=1,\"IP\",\"internet.vodafone.es\"'"),
            script.end());
  EXPECT_NE(std::find(script.begin(), script.end(), "OK 'ATD*99#'"),
            script.end());
  EXPECT_TRUE(held("/var/run/3g-action.pid"));
  struct stat st;
  ASSERT_EQ(stat(options.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const ProcessResult stop = run({L3G_3G_ACTION, "stop"});
  EXPECT_EQ(stop.exit_code, 0) << stop.err;
  // pppd was asked to hang up, and the link left nothing behind: neither
  // the record nor the file holding the password.
  EXPECT_EQ(lines("/pppd.log"), (std::vector<std::string>{"TERM"}));
  const int child = std::stoi(lines("/pppd.child").at(0));
  EXPECT_TRUE(ended(child)) << process_state(child);
  EXPECT_TRUE(var_run().empty());
}

TEST_F(FirmwareProcess, SecondStartSaysTheLinkIsUp) {
  plug_data_port();
  install_pppd();
  set_link("internet", "", "");
  ASSERT_EQ(run({L3G_3G_ACTION, "start", "-w", "0"}).exit_code, 0);
  ASSERT_TRUE(pppd_ready());
  const std::string pid = lines("/var/run/3g-action.pid").at(0);
  const ProcessResult again = run({L3G_3G_ACTION, "start"});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "3g-action: the link is already up (pid " + pid + ")\n");
  // pppd ran once, without credentials to give.
  const std::vector<std::string> given = lines("/pppd.options");
  EXPECT_EQ(std::count_if(given.begin(), given.end(),
                          [](const std::string &l) {
                            return l.rfind("user", 0) == 0 ||
                                   l.rfind("password", 0) == 0;
                          }),
            0);
}

// A query of the status monitor on the data port (it holds the port's
// guard for it) ends before a start dials: pppd runs only once the guard
// is given back.
TEST_F(FirmwareProcess, StartDialsOnlyOnceTheMonitorsQueryHasEnded) {
  plug_data_port();
  install_pppd();
  set_link("internet", "", "");
  const int guard = fw::guard_try_take(rooted(fw::kDataPortGuard).c_str());
  ASSERT_GE(guard, 0);
  ProcessResult started;
  std::thread start([&] {
    started = run({L3G_3G_ACTION, "start", "-w", "0"});
  });
  pollfd p{ready_, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 500), 0) << "pppd ran while the guard was held";
  close(guard);
  EXPECT_TRUE(pppd_ready());
  start.join();
  EXPECT_EQ(started.exit_code, 0) << started.err;
}

// A start that must not dial: exit status 1, the reason on standard error,
// pppd never run and nothing left in /var/run.
struct RefusedStart {
  const char *name;
  bool modem;  // the data port is plugged
  bool pppd;   // the stand-in pppd is installed
  const char *apn, *user, *password;
  const char *reason;  // in standard error
  bool whole;          // the reason is the whole of standard error
  int exit_code;       // 1 not started, 4 given up (retrying cannot help)
};
void PrintTo(const RefusedStart &c, std::ostream *os) { *os << c.name; }

class RefusedStartTest : public FirmwareProcess,
                         public ::testing::WithParamInterface<RefusedStart> {};

TEST_P(RefusedStartTest, SaysWhyAndLeavesNothing) {
  const RefusedStart &c = GetParam();
  if (c.modem) plug_data_port();
  if (c.pppd) install_pppd();
  set_link(c.apn, c.user, c.password);
  const ProcessResult r = run({L3G_3G_ACTION, "start"});
  EXPECT_EQ(r.exit_code, c.exit_code);
  if (c.whole) {
    EXPECT_EQ(r.err, c.reason);
  } else {
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  EXPECT_FALSE(exists("/pppd.args"));
  EXPECT_TRUE(var_run().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Link, RefusedStartTest,
    ::testing::Values(
        RefusedStart{"AnApnThatWouldChangeTheCommand", true, true,
                     "x\",\"IP\",\"y", "", "",
                     "3g-action: KEY_3G_APN \"x\",\"IP\",\"y\" is refused: "
                     "'\"' "
                     "(character 2) is not a letter, digit, '.', '-' or '_'",
                     false, 4},
        RefusedStart{"APasswordWithALineBreak", true, true, "internet", "web",
                     "web\nconnect /bin/evil",
                     "3g-action: KEY_3G_APN_PASSWORD is refused: '\\x0a' "
                     "(character 4) is not a printable ASCII character",
                     false, 4},
        RefusedStart{"NoModem", false, true, "internet", "", "",
                     "3g-action: no modem at /dev/modem\n", true, 1},
        RefusedStart{"MissingPppd", true, false, "internet", "", "",
                     "pppd could not be started", false, 1}),
    [](const ::testing::TestParamInfo<RefusedStart> &info) {
      return std::string(info.param.name);
    });

TEST_F(FirmwareProcess, ALinkThatEndsByItselfTakesItsFilesWithIt) {
  plug_data_port();
  install_pppd();
  write_file("/pppd.fail", "");
  set_link("internet", "web", "web");
  // Not kept: the link ends with the first pppd, and start says the dial
  // failed.
  set_int(KEY_LINK_KEEP, 0);
  ASSERT_EQ(run({L3G_3G_ACTION, "start"}).exit_code, 3);
  ASSERT_TRUE(pppd_ready());
  // While pppd ran, the link's record and files were there.
  EXPECT_EQ(lines("/pppd.run"),
            (std::vector<std::string>{"3g-action.chat", "3g-action.options",
                                      "3g-action.pid"}));
  EXPECT_TRUE(
      fw::record_wait_free(rooted("/var/run/3g-action.pid").c_str(), 10));
  EXPECT_TRUE(var_run().empty());
}

TEST_F(FirmwareProcess, APppdThatWillNotHangUpIsKilledWithWhatItRuns) {
  const Stopped s = start_then_stop("/pppd.deaf");
  ASSERT_GT(s.child, 0);
  EXPECT_EQ(s.stop.exit_code, 0);
  // Ten seconds to hang up, then the kill.
  EXPECT_GE(s.stop.ms, kLinkStopMs - 500);
  EXPECT_TRUE(ended(s.child));
  EXPECT_TRUE(var_run().empty());
}

TEST_F(FirmwareProcess, WhatPppdLeavesRunningGoesWithTheLink) {
  // pppd hangs up at once, but something it ran stays deaf to the TERM.
  const Stopped s = start_then_stop("/pppd.orphan");
  ASSERT_GT(s.child, 0);
  EXPECT_EQ(s.stop.exit_code, 0);
  EXPECT_EQ(lines("/pppd.log"), (std::vector<std::string>{"TERM"}));
  // Not the wait for a pppd that will not hang up.
  EXPECT_LT(s.stop.ms - idle_stop_ms(), kLinkStopMs / 2);
  EXPECT_TRUE(ended(s.child)) << process_state(s.child);
  EXPECT_TRUE(var_run().empty());
}

// ---- The keeper ----

TEST_F(FirmwareProcess, AFailedDialIsReportedByStartAndDialledAgain) {
  plug_data_port();
  install_pppd();
  write_file("/pppd.fail", "");
  set_link("internet", "", "");
  set_int(KEY_LINK_PAUSE_FIRST, 1);
  set_int(KEY_LINK_PAUSE_MAX, 1);
  set_int(KEY_LINK_REDIALS, 100);
  const ProcessResult r = run({L3G_3G_ACTION, "start"});
  EXPECT_EQ(r.exit_code, 3) << r.err;
  EXPECT_NE(r.err.find("the first dial failed; the keeper dials again"),
            std::string::npos)
      << r.err;
  // pppd ends with 8 at once, and runs again after each 1 s pause (and
  // the half second of the hang-up): three runs within 10 s.
  for (int i = 0; i < 200 && lines("/pppd.runs").size() < 3; ++i) usleep(50000);
  EXPECT_GE(lines("/pppd.runs").size(), 3u);
  EXPECT_TRUE(held("/var/run/3g-action.pid"));
  EXPECT_GE(get_int(KEY_LINK_ATTEMPTS).value_or(0), 2);
  // Between two dials the keeper waits with the failed dial's reason; a
  // status read while it dials again shows "dialling". The keeper takes
  // its settings at each decision: a long pause from now on holds it in
  // the wait, where the reason must show (a busy machine may catch the
  // dial that was due).
  set_int(KEY_LINK_PAUSE_FIRST, 60);
  set_int(KEY_LINK_PAUSE_MAX, 60);
  ProcessResult shown;
  for (int i = 0; i < 100; ++i) {
    shown = run({L3G_3G_ACTION, "status"});
    if (shown.out.find("\nreason dial-error\n") != std::string::npos) break;
    usleep(100000);
  }
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_NE(shown.out.find("\nreason dial-error\n"), std::string::npos)
      << shown.out;
  const ProcessResult stop = run({L3G_3G_ACTION, "stop"});
  EXPECT_EQ(stop.exit_code, 0);
  EXPECT_EQ(get_int(KEY_LINK_STATE), LIB3G_LINK_DOWN);
  EXPECT_TRUE(var_run().empty());
}

TEST_F(FirmwareProcess, AStopDuringThePauseIsTakenAtOnce) {
  plug_data_port();
  install_pppd();
  write_file("/pppd.fail", "");
  set_link("internet", "", "");
  set_int(KEY_LINK_PAUSE_FIRST, 300);
  ASSERT_EQ(run({L3G_3G_ACTION, "start"}).exit_code, 3);
  EXPECT_EQ(get_int(KEY_LINK_STATE), LIB3G_LINK_WAITING);
  const ProcessResult stop = run({L3G_3G_ACTION, "stop"});
  EXPECT_EQ(stop.exit_code, 0);
  EXPECT_LT(stop.ms - idle_stop_ms(), kLinkStopMs / 4);
  EXPECT_EQ(lines("/pppd.runs").size(), 1u);
  EXPECT_EQ(get_int(KEY_LINK_STATE), LIB3G_LINK_DOWN);
  const ProcessResult json = run({L3G_3G_ACTION, "status", "--json"});
  EXPECT_EQ(json.out.rfind("{\"state\": 0, \"state_meaning\": ", 0), 0u)
      << json.out;
  EXPECT_NE(json.out.find("\"reason\": \"stopped\""), std::string::npos)
      << json.out;
  EXPECT_TRUE(var_run().empty());
}

TEST_F(FirmwareProcess, TheLaddersUsbResetUnbindsAndBindsTheStick) {
  plug_data_port();
  install_pppd();
  write_file("/pppd.fail", "");
  set_link("internet", "", "");
  // Straight to the top of the ladder: no redials first, the other steps
  // off.
  set_int(KEY_LINK_REDIALS, 0);
  set_int(KEY_LINK_RADIO_GAP, -1);
  set_int(KEY_LINK_RESET_GAP, -1);
  set_int(KEY_LINK_OPEN_GAP, -1);
  set_int(KEY_LINK_PAUSE_FIRST, 300);
  // The stick as the hot-plug record names it.
  write_file("/var/usbserial", "1 12d1 1001\n");
  // Another device first, and an interface of the stick, which is no
  // device.
  write_file("/sys/bus/usb/devices/usb1/idVendor", "1d6b\n");
  write_file("/sys/bus/usb/devices/usb1/idProduct", "0002\n");
  write_file("/sys/bus/usb/devices/1-1:1.0/idVendor", "12d1\n");
  write_file("/sys/bus/usb/devices/1-1:1.0/idProduct", "1001\n");
  write_file("/sys/bus/usb/devices/1-1/idVendor", "12d1\n");
  write_file("/sys/bus/usb/devices/1-1/idProduct", "1001\n");
  write_file("/sys/bus/usb/drivers/usb/unbind", "");
  write_file("/sys/bus/usb/drivers/usb/bind", "");
  ASSERT_EQ(run({L3G_3G_ACTION, "start"}).exit_code, 3);
  // The step runs before the pause: unbind, a second, bind.
  for (int i = 0;
       i < 100 && read_file("/sys/bus/usb/drivers/usb/bind") != "1-1"; ++i)
    usleep(50000);
  EXPECT_EQ(read_file("/sys/bus/usb/drivers/usb/unbind"), "1-1");
  EXPECT_EQ(read_file("/sys/bus/usb/drivers/usb/bind"), "1-1");
  EXPECT_EQ(get_str(KEY_LINK_STEP).value_or("").rfind("usb ", 0), 0u);
  EXPECT_EQ(run({L3G_3G_ACTION, "stop"}).exit_code, 0);
  ::unlink(rooted("/var/usbserial").c_str());
  EXPECT_TRUE(var_run().empty());
}

TEST_F(FirmwareProcess, ASimThatWantsItsPukIsGivenUpOnWithoutADial) {
  plug_data_port();
  install_pppd();
  set_link("internet", "", "");
  // What the last open published: the SIM waits for its PUK. The modem
  // (a plain file here) cannot be asked, so the keys stand.
  set_int(KEY_SIM_LOCK, LIB3G_SIM_LOCK_PUK);
  set_int(KEY_SIM_PIN_WITHHELD, LIB3G_PIN_WITHHELD_PUK);
  const ProcessResult r = run({L3G_3G_ACTION, "start"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_NE(r.err.find("(puk)"), std::string::npos) << r.err;
  EXPECT_FALSE(exists("/pppd.args"));
  EXPECT_EQ(get_int(KEY_LINK_STATE), LIB3G_LINK_GIVEN_UP);
  EXPECT_TRUE(var_run().empty());
}

TEST_F(FirmwareProcess, IpUpAndIpDownPublishTheLinkAndWriteResolvConf) {
  mkdir(rooted("/etc").c_str(), 0755);
  write_file("/sys/class/net/ppp0/statistics/rx_bytes", "12345\n");
  write_file("/sys/class/net/ppp0/statistics/tx_bytes", "678\n");
  auto script = [&](std::vector<std::string> env) {
    std::vector<std::string> command = l3gtest::tool_command(L3G_3G_ACTION);
    for (const char *a : {"ppp0", "/dev/modem", "115200", "10.64.64.64",
                          "10.64.0.1", "3g-action"})
      command.push_back(a);
    env.push_back("LIB3G_ROOT=" + root_);
    return l3gtest::run_process(command, env);
  };
  ProcessResult up = script({"DNS1=10.64.0.53", "DNS2=10.64.0.54"});
  EXPECT_EQ(up.exit_code, 0) << up.err;
  EXPECT_EQ(get_int(KEY_LINK_STATE), LIB3G_LINK_UP);
  EXPECT_EQ(get_str(KEY_LINK_ADDRESS), "10.64.64.64");
  EXPECT_EQ(get_str(KEY_LINK_DNS1), "10.64.0.53");
  EXPECT_EQ(get_str(KEY_LINK_DNS2), "10.64.0.54");
  EXPECT_EQ(lines("/etc/resolv.conf"),
            (std::vector<std::string>{"# the 3G link's DNS servers (3g-action)",
                                      "nameserver 10.64.0.53",
                                      "nameserver 10.64.0.54"}));
  EXPECT_EQ(lines("/var/run/3g_ifname"), (std::vector<std::string>{"ppp0"}));
  // A DNS server that is no address is left out, never written.
  up = script({"DNS1=1.2.3.4\nnameserver 6.6.6.6", "DNS2=10.64.0.54"});
  EXPECT_EQ(lines("/etc/resolv.conf"),
            (std::vector<std::string>{"# the 3G link's DNS servers (3g-action)",
                                      "nameserver 10.64.0.54"}));
  const ProcessResult down =
      script({"CONNECT_TIME=30", "BYTES_SENT=1", "BYTES_RCVD=2"});
  EXPECT_EQ(down.exit_code, 0) << down.err;
  EXPECT_EQ(get_str(KEY_LINK_ADDRESS), "");
  EXPECT_EQ(get_str(KEY_LINK_RX_BYTES), "12345");
  EXPECT_EQ(get_str(KEY_LINK_TX_BYTES), "678");
  EXPECT_FALSE(exists("/var/run/3g_ifname"));
}

// 3g-action dial, pppd's connect command: chat's exit status and the
// modem's last words recorded for the keeper. A stand-in chat reports on
// standard error as chat -V does ("\n" for each "\r") and stops where
// the real one stops: at the ABORT answer. The rest of the modem's line
// is still on the port (here a pipe).
struct DialCase {
  const char *report;  // chat's account on standard error
  int status;          // chat's exit status
  const char *rest;    // what the modem sends after chat stopped
  const char *record;  // the record's two lines
};

TEST_F(FirmwareProcess, DialRecordsHowChatEnded) {
  const DialCase cases[] = {
      {"\n\nOK\n\n+CME ERROR", 8, ": 30\r\n", "8\n+CME ERROR: 30\n"},
      {"\n\nOK\n\n+CME ERROR", 8, ": 33\r\nOK", "8\n+CME ERROR: 33\n"},
      {"\n\nOK\n\nERROR", 8, "\r\n", "8\nERROR\n"},
      {"\n\nOK\n\nNO CARRIER", 5, "", "5\nNO CARRIER\n"},
      {"\n\nOK\n\n", 3, "", "3\n\n"},
  };
  for (const DialCase &c : cases) {
    std::string chat = "#!/bin/sh\nprintf '";
    for (const char *r = c.report; *r != '\0'; ++r)
      chat += *r == '\n' ? std::string("\\n") : std::string(1, *r);
    chat += "' >&2\nexit " + std::to_string(c.status) + "\n";
    write_file("/usr/sbin/chat", chat);
    fs::permissions(rooted("/usr/sbin/chat"), fs::perms::owner_all);
    std::string command;
    for (const std::string &part : l3gtest::tool_command(L3G_3G_ACTION))
      command += part + " ";
    command = "printf '" + std::string(c.rest) + "' | " + command + "dial " +
              rooted("/usr/sbin/chat") + " " + rooted("/var/run/x.chat") + " " +
              rooted("/var/run/3g-action.dial");
    const ProcessResult r = l3gtest::run_process({"sh", "-c", command});
    EXPECT_EQ(r.exit_code, c.status) << r.err;
    EXPECT_EQ(read_file("/var/run/3g-action.dial").value_or("none"), c.record)
        << c.report;
  }
  // Paths that are not plain are refused before anything runs.
  const ProcessResult bad =
      run({L3G_3G_ACTION, "dial", "/usr/sbin/chat;x", "/a", "/b"});
  EXPECT_EQ(bad.exit_code, 2);
}

TEST_F(FirmwareProcess, StopWithNothingRunningIsDoneAtOnce) {
  const ProcessResult r = run({L3G_3G_ACTION, "stop"});
  EXPECT_EQ(r.exit_code, 0);
  // None of the waits for something to end, as long as the tool's help.
  const ProcessResult help = run({L3G_3G_ACTION, "--help"});
  EXPECT_LT(r.ms - help.ms, kMonitorStopMs / 4);
}

TEST_F(FirmwareProcess, BadCommandLines) {
  EXPECT_EQ(run({L3G_3G_ACTION}).exit_code, 2);
  EXPECT_EQ(run({L3G_3G_ACTION, "restart"}).exit_code, 2);
  const ProcessResult help = run({L3G_3G_ACTION, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("start"), std::string::npos);
  EXPECT_EQ(run({L3G_GET_3G_STATUS, "-i", "0"}).exit_code, 2);
  EXPECT_EQ(run({L3G_GET_3G_STATUS, "-d", "--once"}).exit_code, 2);
  EXPECT_EQ(run({L3G_GET_3G_STATUS, "--help"}).exit_code, 0);
  EXPECT_EQ(run({L3G_SEND_ATCMD, "/dev/modem2"}).exit_code, 2);
  EXPECT_EQ(run({L3G_SEND_ATCMD, "modem2", "AT"}).exit_code, 2);
  EXPECT_EQ(run({L3G_SEND_ATCMD, "/dev/../etc/x", "AT"}).exit_code, 2);
  EXPECT_EQ(run({L3G_SEND_ATCMD, "-w", "x", "/dev/modem2", "AT"}).exit_code, 2);
}

// ---- get_3g_status ----

TEST_F(FirmwareProcess, MonitorRunsOncePerRouterAndStopsOnSigterm) {
  // No modem plugged in: the monitor waits for one, sending nothing.
  const ProcessResult first = run({L3G_GET_3G_STATUS, "-d"});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_TRUE(held("/var/run/get_3g_status.pid"));
  const std::string pid = lines("/var/run/get_3g_status.pid").at(0);
  const ProcessResult second = run({L3G_GET_3G_STATUS, "-d"});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "get_3g_status: already running (pid " + pid + ")\n");
  ASSERT_EQ(kill(std::stoi(pid), SIGTERM), 0);
  EXPECT_TRUE(
      fw::record_wait_free(rooted("/var/run/get_3g_status.pid").c_str(), 10));
  EXPECT_TRUE(var_run().empty());
  EXPECT_FALSE(exists("/tmp/atcmd_lock"));
}

TEST_F(FirmwareProcess, LinkStopEndsTheMonitorToo) {
  ASSERT_EQ(run({L3G_GET_3G_STATUS, "-d", "-i", "60"}).exit_code, 0);
  ASSERT_TRUE(held("/var/run/get_3g_status.pid"));
  const ProcessResult stop = run({L3G_3G_ACTION, "stop"});
  EXPECT_EQ(stop.exit_code, 0);
  // Its wait ends at the signal, not at the interval's end, and nothing
  // is killed after the monitor's time to stop.
  EXPECT_LT(stop.ms - idle_stop_ms(), kMonitorStopMs / 2);
  EXPECT_FALSE(held("/var/run/get_3g_status.pid"));
  EXPECT_TRUE(var_run().empty());
}

TEST_F(FirmwareProcess, MonitorOnceWithoutModemSaysSo) {
  const ProcessResult r = run({L3G_GET_3G_STATUS, "--once"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(var_run().empty());
}

// ---- send_ATcmd ----

class SendAtCommand : public FirmwareProcess {
 protected:
  void SetUp() override {
    FirmwareProcess::SetUp();
    pty_ = l3gtest::plug_pty_modem(*fakes_, {"/dev/modem2"});
    ASSERT_NE(pty_, nullptr);
  }
  void TearDown() override {
    pty_.reset();
    FirmwareProcess::TearDown();
  }
  std::unique_ptr<l3gtest::PtyModem> pty_;
};

TEST_F(SendAtCommand, SendsTheCommandWithItsReturnAndPrintsTheReply) {
  pty_->on("AT+CSQ\r", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
  const ProcessResult r = run({L3G_SEND_ATCMD, "/dev/modem2", "AT+CSQ"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The reply's lines, without the CRs and the blank lines.
  EXPECT_EQ(r.out, "+CSQ: 20,99\nOK\n");
  EXPECT_EQ(pty_->command_texts(), (std::vector<std::string>{"AT+CSQ\r"}));
  // The shared port's lock was taken and given back.
  EXPECT_FALSE(held("/tmp/atcmd_lock"));
}

TEST_F(SendAtCommand, SilentModemIsExitStatusFour) {
  const ProcessResult r =
      run({L3G_SEND_ATCMD, "-w", "0.1", "/dev/modem2", "ATI"});
  EXPECT_EQ(r.exit_code, 4);
  EXPECT_EQ(r.err, "send_ATcmd: no reply from /dev/modem2\n");
  // Heard at the first speed and again at 115200, as the library does.
  EXPECT_EQ(pty_->command_texts(),
            (std::vector<std::string>{"ATI\r", "ATI\r"}));
}

// An error reply is told apart from an answer as 3gctl at tells it: exit 3,
// the reply printed and its final code named; a report after an OK does
// not make it an error.
TEST_F(SendAtCommand, ErrorReplyIsExitStatusThree) {
  pty_->on("AT+CIMI\r", "\r\n+CME ERROR: SIM not inserted\r\n");
  pty_->on("AT+CSQ\r", "\r\n+CSQ: 20,99\r\n\r\nOK\r\n\r\n^BOOT:1,0,0,0,6\r\n");
  const ProcessResult r =
      run({L3G_SEND_ATCMD, "-w", "0.1", "/dev/modem2", "AT+CIMI"});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(r.out, "+CME ERROR: SIM not inserted\n");
  EXPECT_EQ(r.err,
            "send_ATcmd: the modem answered +CME ERROR: SIM not inserted to "
            "AT+CIMI\n");
  const ProcessResult ok =
      run({L3G_SEND_ATCMD, "-w", "0.1", "/dev/modem2", "AT+CSQ"});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  EXPECT_EQ(ok.out, "+CSQ: 20,99\nOK\n^BOOT:1,0,0,0,6\n");
}

TEST_F(SendAtCommand, InTheBackgroundTheCallerGoesOnBeforeTheModemAnswers) {
  std::mutex m;
  std::condition_variable cv;
  bool caller_back = false, answered = false;
  pty_->on_fn("AT*E2RESET\r", [&](const l3gtest::PtyCommand &) {
    std::unique_lock<std::mutex> lock(m);
    // The modem holds its answer until the caller has returned.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return caller_back; });
    answered = true;
    cv.notify_all();
    l3gtest::PtyReply reply;
    reply.chunks = {"\r\nOK\r\n"};
    return reply;
  });
  const ProcessResult r =
      run({L3G_SEND_ATCMD, "-b", "/dev/modem2", "AT*E2RESET"});
  // In the foreground the modem's silence would have been exit status 4.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  std::unique_lock<std::mutex> lock(m);
  EXPECT_FALSE(answered);
  caller_back = true;
  cv.notify_all();
  EXPECT_TRUE(
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return answered; }));
  lock.unlock();
  EXPECT_EQ(pty_->command_texts(), (std::vector<std::string>{"AT*E2RESET\r"}));
  // The background exchange ends a second after the answer and gives the
  // shared port back.
  EXPECT_TRUE(fw::record_wait_free(rooted("/tmp/atcmd_lock").c_str(), 10));
}

}  // namespace
