// Test doubles for the platform seam: a scripted modem behind the AT
// exchange, a virtual clock behind sleeping, a shell recorder and a log
// capture, plus a temporary root and store per test (LibTest).
#ifndef LIB3G_TESTS_SUPPORT_FAKES_H
#define LIB3G_TESTS_SUPPORT_FAKES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "profile_modem.h"
#include "scripted_rules.h"

namespace l3gtest {

struct Exchange {
  std::string port;
  std::string command;
  int wait_seconds;
  int wait_microseconds;
  long long at_us;  // virtual time when the exchange started
};

// A scripted modem. Rules are tried newest first; the first that matches the
// port and command answers (scripted_rules.h). Unmatched commands get
// silence (0 bytes).
class FakeModem {
 public:
  // A reply that makes the exchange fail (-1).
  static const std::string kFail;

  // Answers `command` with `reply` every time. A command ending in '*'
  // matches every command with that prefix. An empty port matches any port.
  FakeModem &on(const std::string &command, const std::string &reply,
                const std::string &port = "");
  // Answers with the replies in turn; the last one repeats.
  FakeModem &on_seq(const std::string &command,
                    const std::vector<std::string> &replies,
                    const std::string &port = "");
  // Full control: return the reply (kFail to fail).
  using Handler = std::function<std::string(const Exchange &)>;
  FakeModem &on_fn(const std::string &command, Handler handler,
                   const std::string &port = "");
  // Plays a 3gsim modem profile's text behind `port` ("" any): every
  // command no rule added later answers goes to the profile's modem. A
  // reply the profile delays past the exchange's wait is not heard. The
  // modem returned shows its state.
  std::shared_ptr<ProfileModem> play(const std::string &profile_text,
                                     const std::string &port = "");
  void clear_rules() { rules_.clear(); }

  // The exchange itself (seam binding).
  int exchange(const std::string &port, const std::string &command, char *reply,
               int seconds, int microseconds, long long now_us);

  const std::vector<Exchange> &exchanges() const { return log_; }
  // "PORT COMMAND" per exchange, the command's "\r" shown as "\\r".
  std::vector<std::string> commands() const;
  // Number of exchanges whose command equals `command`.
  int count(const std::string &command) const;

 private:
  ScriptedRules<Handler> rules_;
  std::vector<Exchange> log_;
};

struct LogEntry {
  int priority;
  std::string line;
};

// The fakes of one test, installed into the seam while alive.
class Fakes {
 public:
  explicit Fakes(const std::string &root);
  ~Fakes();

  FakeModem modem;
  // Shell commands as the library would run them on the router (the test
  // root taken out again).
  std::vector<std::string> shell_commands;
  // Decides a shell command's status (default 0). Gets the router text.
  std::function<int(const std::string &)> shell_handler;
  // Runs the rooted command for real through /bin/sh (for tests whose
  // commands only touch files under the test root, e.g. "echo 1 > ...").
  bool shell_runs_for_real = false;
  std::vector<long long> sleeps_us;  // every sleep, in microseconds
  // A wait for a descriptor (the lock's waiters) is a sleep of at most its
  // time: by default nothing comes and the whole time passes. on_wait,
  // given the wait's time, may change files and says after how many
  // microseconds the awaited change came (-1: none came).
  std::function<long long(long long timeout_us)> on_wait;
  std::vector<LogEntry> logs;
  // Everything in order: "AT port command", "SHELL cmd", "SLEEP n.s",
  // "LOG text".
  std::vector<std::string> events;
  long long now_us = 0;
  // When true the seam's exchange is the real transport (pty tests).
  bool real_transport = false;

  const std::string &root() const { return root_; }
  std::string unroot(const std::string &text) const;
  bool logged(const std::string &needle) const;
  long long slept_us() const;

 private:
  std::string root_;
  lib3g::Platform platform_;
};

// Base fixture: a fresh root directory, a fresh store, fakes installed.
class LibTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Files under the test root; paths are the router's ("/var/usbserial").
  void write_file(const std::string &path, const std::string &content);
  std::optional<std::string> read_file(const std::string &path) const;
  bool exists(const std::string &path) const;
  void make_symlink(const std::string &target, const std::string &path);
  std::string rooted(const std::string &path) const;

  // Store access for arranging and asserting.
  void set_int(uint32_t key, int value);
  void set_str(uint32_t key, const std::string &value);
  std::optional<int> get_int(uint32_t key) const;
  std::optional<std::string> get_str(uint32_t key) const;
  void set_usb_id(int vendor, int product);  // KEY_MODEM_VID/PID
  // Attaches a modem as the USB hot-plug handler leaves it: its USB ID in
  // KEY_MODEM_VID/PID and in "/var/usbserial" ("1 12d1 1001").
  void attach_modem(int vendor, int product);
  int handle() const { return handle_; }

  std::unique_ptr<Fakes> fakes_;
  FakeModem &modem() { return fakes_->modem; }

 private:
  std::string root_;
  std::string store_dir_;
  int handle_ = -1;
};

// The line the hot-plug handler writes to "/var/usbserial" for a modem:
// "1 VENDOR PRODUCT\n", the IDs in hex.
std::string usbserial_line(int vendor, int product);

// "AT+CSQ\r" -> "AT+CSQ\\r", for readable failure messages.
std::string show(const std::string &text);

// A firmware pipeline whose output the library keeps in a file (the
// router's path): run as "PIPELINE > DIR/.NAME.RANDOM/NAME", its output in
// a private directory beside the file, then renamed into place.
bool redirects_privately(const std::string &command,
                         const std::string &pipeline, const std::string &path);
// Where such a command's output goes (the router's path, after " > ").
std::string redirect_target(const std::string &command);

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_FAKES_H
