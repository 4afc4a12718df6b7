// The simulated modem's calls and faults: after "CONNECT" the port carries
// bytes to and from a network side; the call ends with "NO CARRIER" when
// the network side ends, when the router drops DTR and when the network
// hangs up; each fault is played by the Session API, a profile line and
// the control FIFO.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fault.h"
#include "modem_profile.h"
#include "sandbox.h"
#include "session.h"

namespace {

// A stick that connects, and a network side that echoes every byte and
// records its pid, so that the test can see it is gone afterwards.
constexpr char kDataStick[] = R"(about a stick that connects
tools   stand-in
usb     12d1 1001
port    ttyUSB0 as /dev/modem
port    ttyUSB2 as /dev/modem2
state   echo=0
on AT         reply OK
on AT+CPIN?   reply +CPIN: READY | OK
on AT+CREG?   reply +CREG: 0,1 | OK
on ATD*99#    reply CONNECT 7200000
)";

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)),
                     std::istreambuf_iterator<char>());
}

class Call : public ::testing::Test {
 protected:
  // `network` is the profile's network line; `extra` more profile lines.
  void start(const std::string &network, const std::string &extra = "") {
    dir = std::filesystem::temp_directory_path() /
          ("simnet-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/echo.sh")
        << "echo $$ > \"$LIB3G_ROOT/3gsim/network.pid\"\n"
           "exec cat\n";
    std::ofstream(dir + "/five.sh")
        << "echo $$ > \"$LIB3G_ROOT/3gsim/network.pid\"\n"
           "exec head -c 5\n";
    profile = sim3g::parse_modem_profile(std::string(kDataStick) + "network " +
                                             network + "\n" + extra,
                                         "data", dir, error);
    ASSERT_TRUE(profile) << error;
    ASSERT_TRUE(sandbox.ok()) << error;
    session = std::make_unique<sim3g::Session>(*profile, sandbox);
    ASSERT_TRUE(session->open_ports(error) &&
                sandbox.build(*profile, session->ptys(), error))
        << error;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  // The router's side: a shell script with the helpers dial (ATD and its
  // CONNECT), take N (N bytes of the port into a file) and at (a command
  // and its 6-byte "\r\nOK\r\n").
  int router(const std::string &body) {
    const std::string script = R"(
      sim=$LIB3G_ROOT/3gsim
      port=$LIB3G_ROOT/dev/ttyUSB0
      open_port() { exec 3<>"$port" && stty -F "$port" raw -echo 115200; }
      take() { head -c "$1" <&3 > "$sim/$2"; }
      dial() { printf 'ATD*99#\r' >&3 && take 19 connect; }
      open_port || exit 9
    )" + body;
    return session->run({"sh", "-c", script}, std::getenv("PATH"), 20, error);
  }
  std::string heard(const std::string &name) const {
    return read_file(sandbox.root() + "/3gsim/" + name);
  }
  std::vector<std::string> notes(char kind) const {
    std::vector<std::string> out;
    for (const sim3g::Event &e : session->events())
      if (e.kind == kind) out.push_back(e.text);
    return out;
  }
  bool noted(char kind, const std::string &part) const {
    for (const std::string &n : notes(kind))
      if (n.find(part) != std::string::npos) return true;
    return false;
  }
  // The network side's process is gone once the run is over.
  void network_gone() const {
    const int pid = std::atoi(heard("network.pid").c_str());
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "network side " << pid << " still runs";
  }

  std::string dir;
  std::string error;
  std::optional<sim3g::ModemProfile> profile;
  sim3g::Sandbox sandbox{error};
  std::unique_ptr<sim3g::Session> session;
};

constexpr char kConnect[] = "\r\nCONNECT 7200000\r\n";
constexpr char kNoCarrier[] = "\r\nNO CARRIER\r\n";

TEST_F(Call, BytesCrossBothWaysAndDtrDropEndsTheCall) {
  start("sh ./echo.sh");
  // Bytes of every value cross as they stand, also "+++" and "AT".
  EXPECT_EQ(router(R"(
    dial
    printf '\176\377\000+++ATH\r\175\176' >&3
    take 12 echoed
    stty -F "$port" 0 2>/dev/null
    take 14 after-b0
    stty -F "$port" 115200
    printf 'AT\r' >&3
    take 6 ok
  )"),
            0)
      << error;
  EXPECT_EQ(heard("connect"), kConnect);
  EXPECT_EQ(heard("echoed"), std::string("\x7e\xff\0+++ATH\r\x7d\x7e", 12));
  EXPECT_EQ(heard("after-b0"), kNoCarrier);
  EXPECT_EQ(heard("ok"), "\r\nOK\r\n");
  EXPECT_TRUE(noted('~', "data mode: the call goes to sh " + dir + "/echo.sh"));
  EXPECT_TRUE(noted('~', "call ends: the router dropped DTR (line speed 0)"));
  EXPECT_TRUE(noted('~', "12 bytes from the router, 12 to it"));
  EXPECT_EQ(session->calls(), 1);
  network_gone();
}

TEST_F(Call, TheNetworkSideEndingGivesNoCarrier) {
  start("sh ./five.sh");
  EXPECT_EQ(router(R"(
    dial
    printf 'hello' >&3
    take 19 rest
    printf 'AT\r' >&3
    take 6 ok
  )"),
            0)
      << error;
  EXPECT_EQ(heard("rest"), std::string("hello") + kNoCarrier);
  EXPECT_EQ(heard("ok"), "\r\nOK\r\n");
  EXPECT_TRUE(noted('~', "call ends: the network side ended"));
  EXPECT_FALSE(session->in_call("ttyUSB0"));
  network_gone();
}

TEST_F(Call, ANetworkSideThatCannotRunEndsTheCallAtOnce) {
  start("/nonexistent/operator");
  EXPECT_EQ(router("dial; take 14 rest"), 0) << error;
  EXPECT_EQ(heard("rest"), kNoCarrier);
  EXPECT_TRUE(noted('~', "cannot run the network side /nonexistent/operator"));
}

TEST_F(Call, NoNetworkLineKeepsThePortInCommandMode) {
  start("sh ./echo.sh");
  profile->network.clear();
  EXPECT_EQ(router("dial; printf 'AT\\r' >&3; take 6 ok"), 0) << error;
  EXPECT_EQ(heard("ok"), "\r\nOK\r\n");
  EXPECT_EQ(session->calls(), 0);
}

TEST_F(Call, HangupFromTheControlFifoHangsUpTheLine) {
  start("sh ./echo.sh");
  // The router's end reads NO CARRIER, then the hang-up (end of file on
  // the old line); the port opened again is a fresh line in command mode.
  EXPECT_EQ(router(R"(
    dial
    while [ ! -s "$sim/network.pid" ]; do sleep 0.05; done
    echo 'fault hangup' > "$sim/control"
    cat <&3 > "$sim/last-words" 2>/dev/null
    exec 3>&-
    open_port || exit 8
    printf 'AT\r' >&3
    take 6 ok
  )"),
            0)
      << error;
  EXPECT_EQ(heard("last-words"), kNoCarrier);
  EXPECT_EQ(heard("ok"), "\r\nOK\r\n");
  EXPECT_TRUE(noted('!', "fault hangup starts (control)"));
  EXPECT_TRUE(noted('~', "call ends: the network hung up"));
  EXPECT_TRUE(noted('!', "line hung up; a fresh line behind /dev/ttyUSB0"));
  network_gone();
  // The FIFO goes with the run.
  EXPECT_FALSE(std::filesystem::exists(session->control_path()));
}

TEST_F(Call, LcpSilentDropsTheBytesBothWaysUntilCleared) {
  start("sh ./echo.sh");
  EXPECT_EQ(router(R"(
    dial
    echo 'fault lcp-silent' > "$sim/control"
    sleep 0.3
    printf 'lost' >&3
    sleep 0.3
    echo 'clear lcp-silent' > "$sim/control"
    sleep 0.3
    printf 'found' >&3
    take 5 echoed
  )"),
            0)
      << error;
  EXPECT_EQ(heard("echoed"), "found");
  EXPECT_TRUE(noted('!', "fault lcp-silent starts (control)"));
  EXPECT_TRUE(noted('!', "fault lcp-silent clears after"));
  EXPECT_TRUE(session->in_call("ttyUSB0") == false);
}

// Each refusal as the router's chat sees it, played by a profile line.
TEST_F(Call, DialRefusedByAProfileLineUntilItsTimeIsUp) {
  start("sh ./echo.sh", "fault dial-refused +CME ERROR: 33 at 0 for 0.6\n");
  EXPECT_EQ(router(R"(
    printf 'ATD*99#\r' >&3
    take 18 refused
    sleep 0.8
    dial
  )"),
            0)
      << error;
  EXPECT_EQ(heard("refused"), "\r\n+CME ERROR: 33\r\n");
  EXPECT_EQ(heard("connect"), kConnect);
  EXPECT_TRUE(noted('!',
                    "fault dial-refused +CME ERROR: 33 starts for 0.6 s "
                    "(profile line 12)"));
  EXPECT_TRUE(
      noted('!', "fault dial-refused clears after 0.6 s (its time is up)"));
}

TEST_F(Call, SimPulledAndRegistrationLostThroughTheSessionApi) {
  start("sh ./echo.sh");
  sim3g::Session &s = *session;
  bool pulled = false, lost = false;
  s.on_tick([&](double t) {
    if (!pulled && t > 0.2) {
      sim3g::FaultSpec f;
      f.kind = sim3g::FaultKind::kSimPulled;
      s.start_fault(f, "test");
      pulled = true;
    }
    // Registration goes too once the router has seen the SIM gone.
    bool seen = false;
    for (const sim3g::Event &e : s.events())
      seen = seen || (e.kind == '<' &&
                      e.text.find("+CME ERROR: 10") != std::string::npos);
    if (seen && !lost) {
      sim3g::FaultSpec f;
      f.kind = sim3g::FaultKind::kRegLost;
      s.start_fault(f, "test");
      lost = true;
    }
  });
  // The call in progress ends as the SIM goes: the modem drops carrier,
  // so the line hangs up and the router opens the port again; the SIM
  // commands fail.
  EXPECT_EQ(router(R"(
    dial
    take 14 sim-gone
    exec 3>&-
    sleep 0.3
    open_port || exit 9
    printf 'AT+CPIN?\r' >&3
    take 18 cpin
    take 24 creg-reports
    printf 'AT+CREG?\r' >&3
    take 20 creg
  )"),
            0)
      << error;
  EXPECT_EQ(heard("sim-gone"), kNoCarrier);
  EXPECT_EQ(heard("cpin"), "\r\n+CME ERROR: 10\r\n");
  EXPECT_EQ(heard("creg-reports"), "\r\n+CREG: 2\r\n\r\n+CREG: 0\r\n");
  EXPECT_EQ(heard("creg"), "\r\n+CREG: 0,0\r\n\r\nOK\r\n");
  EXPECT_TRUE(s.fault_on(sim3g::FaultKind::kRegLost));
  EXPECT_TRUE(noted('~', "call ends: the SIM is gone"));
  EXPECT_TRUE(noted('!', "line hung up; a fresh line behind"));
}

TEST_F(Call, AtSilentHoldsUntilTheUsbResetAndUnplugRenumbers) {
  start("sh ./echo.sh");
  const std::string usb = sandbox.root() + "/sys/bus/usb";
  EXPECT_EQ(read_file(usb + "/devices/1-1/idVendor"), "12d1\n");
  EXPECT_EQ(read_file(usb + "/devices/1-1/idProduct"), "1001\n");
  // Silent; the reset (unbind, bind) brings it back on the same nodes;
  // the unplug takes the nodes away and brings the stick back as
  // ttyUSB2 and ttyUSB4.
  EXPECT_EQ(router(R"(
    usb=$LIB3G_ROOT/sys/bus/usb
    echo 'fault at-silent' > "$sim/control"
    sleep 0.2
    printf 'AT\r' >&3
    sleep 0.3
    exec 3>&-
    echo 1-1 > "$usb/drivers/usb/unbind"
    while [ -e "$port" ]; do sleep 0.05; done
    echo 1-1 > "$usb/drivers/usb/bind"
    while [ ! -e "$port" ]; do sleep 0.05; done
    open_port || exit 8
    printf 'AT\r' >&3
    take 6 ok
    exec 3>&-
    echo 'fault unplug for 0.5' > "$sim/control"
    while [ -e "$port" ]; do sleep 0.05; done
    [ -e "$usb/devices/1-1" ] && exit 7
    port=$LIB3G_ROOT/dev/ttyUSB2
    while [ ! -e "$port" ]; do sleep 0.05; done
    [ -e "$usb/devices/1-1/idVendor" ] || exit 6
    open_port || exit 5
    printf 'AT\r' >&3
    take 6 ok-again
  )"),
            0)
      << error;
  EXPECT_EQ(heard("ok"), "\r\nOK\r\n");
  EXPECT_EQ(heard("ok-again"), "\r\nOK\r\n");
  EXPECT_TRUE(noted('!', "no answer: the AT port is hung (fault at-silent)"));
  EXPECT_TRUE(noted('!', "1-1 unbound: the stick resets"));
  EXPECT_TRUE(noted('!', "fault at-silent clears after"));
  EXPECT_TRUE(noted('!', "(the stick's USB reset)"));
  EXPECT_TRUE(noted('!', "fault unplug clears after 0.5 s (its time is up)"));
  EXPECT_EQ(session->device_of("ttyUSB0"), "/dev/ttyUSB2");
  EXPECT_EQ(session->device_of("ttyUSB2"), "/dev/ttyUSB4");
  EXPECT_FALSE(std::filesystem::exists(sandbox.root() + "/var/dev/ttyUSB0"));
}

TEST_F(Call, ControlLinesThatAreNoFaultAreSaidSo) {
  start("sh ./echo.sh");
  EXPECT_EQ(router(R"(
    printf 'fault meltdown\nclear hangup\nfault hangup now\nfault lcp-silent for -1\nfault dial-refused OK\n' > "$sim/control"
    sleep 0.3
  )"),
            0)
      << error;
  const std::vector<std::string> said = notes('!');
  const std::vector<std::string> expected = {
      "'fault meltdown': a fault is one of hangup, lcp-silent, dial-refused, "
      "reg-lost, "
      "at-silent, sim-pulled, unplug, not 'meltdown'",
      "clear hangup: the fault is not on",
      "'fault hangup now': hangup takes no argument, not 'now' (only [for "
      "SECONDS])",
      "'fault lcp-silent for -1': for takes the seconds the fault lasts (more "
      "than 0, at most "
      "86400), not '-1'",
      "'fault dial-refused OK': dial-refused takes ERROR, NO CARRIER, BUSY, NO "
      "ANSWER, NO "
      "DIALTONE or +CME ERROR: N, not 'OK'"};
  EXPECT_EQ(said, expected);
}

// On a host without PPP in its kernel the operator's pppd cannot start:
// the call ends at once, and the transcript says why in pppd's words.
TEST_F(Call, TheOperatorsPppdWithoutPppInTheKernelSaysSo) {
  if (::access("/usr/sbin/pppd", X_OK) != 0 ||
      ::access("/usr/bin/unshare", X_OK) != 0 ||
      ::access("/dev/ppp", F_OK) == 0)
    GTEST_SKIP() << "needs pppd and unshare on a host without /dev/ppp";
  start("pppd");
  EXPECT_EQ(router("dial; take 14 rest"), 0) << error;
  EXPECT_EQ(heard("rest"), kNoCarrier);
  EXPECT_TRUE(noted('~', "the network side's last words: "));
  EXPECT_TRUE(noted('~', "/dev/ppp"));
}

#ifdef SIM3G_HOTPLUG_DIR
// 3gsim plays udev: lib3g-hotplug keeps the router's record as the stick
// comes at the start, goes, and comes back under other numbers.
TEST(Udev, TheHotplugRecordFollowsTheStickAndItsNewNumbers) {
  std::string error;
  auto profile = sim3g::parse_modem_profile(
      "tools stand-in\nusb 12d1 1001\nudev\nport ttyUSB0\nport ttyUSB1\nport "
      "ttyUSB2\n"
      "on AT reply OK\n",
      "udev", ".", error);
  ASSERT_TRUE(profile) << error;
  sim3g::Sandbox sandbox(error);
  ASSERT_TRUE(sandbox.ok()) << error;
  sandbox.set_firmware_dirs({SIM3G_HOTPLUG_DIR});
  sim3g::Session session(*profile, sandbox);
  ASSERT_TRUE(session.open_ports(error) &&
              sandbox.build(*profile, session.ptys(), error))
      << error;
  // The record is lib3g-hotplug's to write, not the sandbox's.
  EXPECT_FALSE(std::filesystem::exists(sandbox.at("/var/usbserial")));
  const std::string script = R"(
    r=$LIB3G_ROOT
    readlink "$r/var/dev/modem" > "$r/3gsim/modem-before"
    cat "$r/var/usbserial" > "$r/3gsim/record-before"
    echo 'fault unplug' > "$r/3gsim/control"
    while [ -e "$r/var/usbserial" ]; do sleep 0.05; done
    [ -e "$r/var/dev/modem" ] && exit 3
    echo 'clear unplug' > "$r/3gsim/control"
    # The status port's link comes with the last interface's run.
    while [ ! -L "$r/var/dev/modem2" ]; do sleep 0.05; done
    readlink "$r/var/dev/modem" > "$r/3gsim/modem-after"
    readlink "$r/var/dev/modem2" > "$r/3gsim/modem2-after"
    exec 3<>"$r/dev/modem"
    printf 'AT\r' >&3
    head -c 6 <&3 > "$r/3gsim/ok"
  )";
  EXPECT_EQ(session.run({"sh", "-c", script}, std::getenv("PATH"), 20, error),
            0)
      << error;
  EXPECT_EQ(read_file(sandbox.at("/3gsim/record-before")), "1 12d1 1001\n");
  EXPECT_EQ(read_file(sandbox.at("/3gsim/modem-before")), ".//ttyUSB0\n");
  EXPECT_EQ(read_file(sandbox.at("/3gsim/modem-after")), ".//ttyUSB3\n");
  EXPECT_EQ(read_file(sandbox.at("/3gsim/modem2-after")), ".//ttyUSB5\n");
  EXPECT_EQ(read_file(sandbox.at("/3gsim/ok")), "\r\nOK\r\n");
  // udev's runs: three adds, three removes (the last interface first),
  // three adds under the new numbers.
  std::vector<std::string> runs;
  for (const sim3g::Event &e : session.events())
    if (e.kind == '$') runs.push_back(e.text);
  ASSERT_EQ(runs.size(), 9u);
  for (const std::string &r : runs) EXPECT_EQ(r, "lib3g-hotplug");
}
#endif

TEST(FaultText, ProfileLinesAndTheirMistakes) {
  std::string error;
  auto p = sim3g::parse_modem_profile(
      "port ttyUSB0\nfault reg-lost at 30 for 20\nfault dial-refused NO "
      "CARRIER at 5\n"
      "fault hangup at 12.5\nnetwork pppd lcp-echo-interval 5\n",
      "f", ".", error);
  ASSERT_TRUE(p) << error;
  ASSERT_EQ(p->faults.size(), 3u);
  EXPECT_EQ(p->faults[0].spec.kind, sim3g::FaultKind::kDialRefused);
  EXPECT_EQ(p->faults[0].spec.reply, "NO CARRIER");
  EXPECT_EQ(p->faults[0].at, 5);
  EXPECT_EQ(p->faults[1].at, 12.5);
  EXPECT_EQ(p->faults[2].spec.lasts, 20);
  EXPECT_EQ(p->faults[2].line, 2);
  // The operator's pppd: in a namespace of its own, the router's addresses
  // and DNS servers, its log on stderr, and the options given after it.
  const std::vector<std::string> pppd = {"unshare",
                                         "-n",
                                         "/usr/sbin/pppd",
                                         "notty",
                                         "10.64.0.1:10.64.64.64",
                                         "ms-dns",
                                         "10.64.0.53",
                                         "ms-dns",
                                         "10.64.0.54",
                                         "noauth",
                                         "nodetach",
                                         "passive",
                                         "local",
                                         "logfd",
                                         "2",
                                         "lcp-echo-interval",
                                         "5"};
  EXPECT_EQ(p->network, pppd);

  struct Bad {
    const char *text;
    const char *error;
  };
  const Bad bad[] = {
      {"port ttyUSB0\nfault hangup\n",
       "2: fault takes KIND [REPLY] at SECONDS [for SECONDS]"},
      {"port ttyUSB0\nfault hangup at soon\n",
       "2: fault takes KIND [REPLY] at SECONDS [for SECONDS]"},
      {"port ttyUSB0\nfault unplug at 3 for 0\n",
       "2: for takes the seconds the fault lasts (more than 0, at most 86400), "
       "not '0'"},
      {"port ttyUSB0\nnetwork\n",
       "2: network takes a command (or pppd, the operator's pppd)"},
      {"port ttyUSB0\nnetwork cat\nnetwork cat\n", "3: network twice"},
      {"port ttyUSB0\nudev\n",
       "2: udev needs the stick's USB ID: a usb VID PID line"},
  };
  for (const Bad &b : bad) {
    EXPECT_FALSE(sim3g::parse_modem_profile(b.text, "f", ".", error)) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }
}

}  // namespace
