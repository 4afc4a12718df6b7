// A modem on a pseudo-terminal, for tests of the real AT transport. The
// library opens the slave side (through a link such as root + "/dev/modem2");
// a responder thread on the master side records every byte the library
// writes, notes the line speed the port was set to when each command
// arrived, and answers from a script: only at some speeds, in chunks with
// gaps, not at all, or by hanging up.
#ifndef LIB3G_TESTS_SUPPORT_PTY_MODEM_H
#define LIB3G_TESTS_SUPPORT_PTY_MODEM_H

#include <termios.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "profile_modem.h"
#include "scripted_rules.h"

namespace l3gtest {

// One command as the modem received it: the bytes up to and including its
// "\r" (or the Ctrl-Z that ends an SMS body), NUL bytes left out.
struct PtyCommand {
  std::string text;
  speed_t speed;  // output speed of the port when the command arrived
};

struct PtyReply {
  std::vector<std::string> chunks;  // written in turn
  int gap_ms = 0;                   // pause before every chunk but the first
  // Line speeds at which the modem answers; empty: any. At other speeds the
  // command is heard but gets silence, as from a modem at the wrong baud.
  std::vector<speed_t> speeds;
  // Hang up (close the master) once the port has taken in every complete
  // line of the chunks: the modem is unplugged mid-reply.
  bool hang_up = false;
};

class PtyModem {
 public:
  PtyModem();
  ~PtyModem();
  PtyModem(const PtyModem &) = delete;
  PtyModem &operator=(const PtyModem &) = delete;

  // Whether the pty pair opened and the responder runs.
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  // "/dev/pts/N": link the router's port path to it.
  const std::string &slave_path() const { return slave_path_; }
  // The fixture's own hold on the slave, which keeps the pty alive between
  // exchanges; use it to read or set the port's settings from outside.
  int slave_fd() const { return slave_; }

  // Scripted answers; rules are tried newest first. A command ending in '*'
  // matches every command with that prefix. Unmatched commands: silence
  // (scripted_rules.h).
  using Handler = std::function<PtyReply(const PtyCommand &)>;
  PtyModem &on(const std::string &command, const std::string &reply,
               std::vector<speed_t> speeds = {});
  PtyModem &on(const std::string &command, const PtyReply &reply);
  // Runs in the responder thread when the command arrives.
  PtyModem &on_fn(const std::string &command, Handler handler);
  // Plays a 3gsim modem profile's text: every command no rule added later
  // answers goes to the profile's modem, at the line speed the command came
  // at; a delayed reply comes that much later. The modem returned shows its
  // state. A pty stands behind all the router's links, so the profile's
  // first port answers.
  std::shared_ptr<ProfileModem> play(const std::string &profile_text);

  std::vector<PtyCommand> commands() const;
  std::vector<std::string> command_texts() const;
  std::vector<speed_t> speeds() const;
  // Every byte the library wrote, in order.
  std::string written() const;
  bool hung_up() const;

 private:
  void run();
  void take(const char *data, size_t size);
  void answer(const PtyCommand &command);
  bool pause_ms(int ms);  // false when the modem is being stopped
  bool write_all(const std::string &bytes);
  void hang_up_when_read(bool whole_line);

  int master_ = -1;
  int slave_ = -1;
  int stop_[2] = {-1, -1};
  std::string slave_path_;
  std::string pending_;

  mutable std::mutex mutex_;
  ScriptedRules<Handler> rules_;
  std::vector<PtyCommand> commands_;
  std::string written_;
  bool hung_up_ = false;  // the master is closed
  std::thread thread_;
};

class Fakes;

// A modem on a pseudo-terminal behind the router's `ports` (links under the
// fakes' root), with the seam's exchange switched to the real transport.
// nullptr when no pty opens.
std::unique_ptr<PtyModem> plug_pty_modem(
    Fakes &fakes, std::initializer_list<const char *> ports);

// Speed constant as a number for readable failure messages (B57600 -> 57600).
long speed_value(speed_t speed);

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_PTY_MODEM_H
