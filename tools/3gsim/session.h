// One run of the simulated router: the modem's ports as pseudo-terminals,
// the command under test in its own process group, and the modem answering
// on every port until the command has ended. Records every AT exchange and
// every firmware tool run.
#ifndef SIM3G_SESSION_H
#define SIM3G_SESSION_H

#include <sys/types.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fault.h"
#include "modem.h"
#include "modem_profile.h"
#include "sandbox.h"
#include "script.h"

namespace sim3g {

struct Event {
  double at = 0;      // seconds since the command started
  std::string where;  // "/dev/ttyUSB0", or "tool"
  char kind =
      '>';  // '>' command, '<' reply, '!' no answer, '~' state, '$' tool
  std::string text;
  // For a command and its answer: the profile line of the rule that
  // answered (0: the built-in default), -1 when no rule did (a silent port,
  // a recording); and whether it was the default rule.
  int line = -1;
  bool by_default = false;
};

class Session {
 public:
  Session(const ModemProfile &modem_profile, Sandbox &sandbox);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Makes a pseudo-terminal for every port.
  bool open_ports(std::string &error);
  const std::map<std::string, std::string> &ptys() const { return pty_names_; }

  // Runs the command with the sandbox environment while the modem answers.
  // Returns its exit status (128 + signal when killed); -1 when it could
  // not start. Every process it left behind is ended before this returns.
  int run(const std::vector<std::string> &command, const std::string &path,
          int timeout_seconds, std::string &error);
  // How the command ended: the signal that killed it (0: it exited), and
  // whether 3gsim ended it because it ran past the timeout.
  // The command's standard output goes to 3gsim's standard error instead
  // (3gsim commands keeps its standard output for its table).
  void send_output_to_stderr() { output_to_stderr_ = true; }
  // The programs' syslog lines go into the transcript ('%' events, where
  // "syslog.LEVEL", text "IDENT: MESSAGE"): SHIM, a library of syslog()
  // that sends to the sandbox's /dev/log, is preloaded into every program
  // run, and 3gsim reads that socket.
  void capture_syslog(const std::string &shim) { syslog_shim_ = shim; }
  int killed_by() const { return signal_; }
  bool timed_out() const { return timed_out_; }

  const std::vector<Event> &events() const { return events_; }
  std::vector<std::string> tool_lines() const;

  // ---- Faults, for runs that play a modem misbehaving over time ----

  // Called on every turn of run()'s loop (at least every 50 ms) with the
  // seconds since the command started.
  void on_tick(std::function<void(double)> tick) { tick_ = std::move(tick); }
  Modem &modem() { return modem_; }
  // Sends bytes on a port as they stand, now: garbage, unsolicited reports.
  void inject(const std::string &port_name, const std::string &bytes);
  // The modem is pulled out while it sends its next reply: half the reply
  // goes out, then every port vanishes (pseudo-terminals closed, device
  // nodes removed), until replug().
  void unplug_mid_reply() { unplug_armed_ = true; }
  // The modem is back: fresh pseudo-terminals behind the same device nodes.
  bool replug(std::string &error);
  bool unplugged() const { return unplugged_; }

  // Starts a fault now (see fault.h); `source` says who asked, for the
  // transcript ("control", "profile line 12"). A fault already on is
  // started again, with the new duration.
  void start_fault(const FaultSpec &fault, const std::string &source = "");
  // Ends a fault that is on; false when it was not.
  bool clear_fault(FaultKind kind, const std::string &source = "");
  bool fault_on(FaultKind kind) const { return faults_.count(kind) != 0; }
  // A call is up on the port (data mode), by the profile's port name.
  bool in_call(const std::string &port_name) const;
  // Calls that began and ended, and the bytes the ended ones carried.
  long calls() const { return calls_; }
  // The device node a port is at now: after an unplug it comes back with
  // other numbers ("ttyUSB0" -> "/dev/ttyUSB3").
  std::string device_of(const std::string &port_name) const;
  // Where a program writes faults ("fault KIND [REPLY] [for SECONDS]",
  // "clear KIND"), one a line.
  std::string control_path() const {
    return sandbox_.root() + "/3gsim/control";
  }

 private:
  bool output_to_stderr_ = false;
  std::string syslog_shim_;
  int log_fd_ = -1;
  void open_log();
  void read_log();
  void close_log();
  void preload_shim() const;
  struct Pending {
    double due;
    std::string bytes;
    int line = -1;
    bool by_default = false;
  };
  struct Line {
    const Port *port = nullptr;
    std::string name;  // the device node's name now ("ttyUSB3")
    std::string device() const { return "/dev/" + name; }
    int master = -1;
    int slave = -1;  // held open so the line never hangs up between calls
    std::string input;
    std::deque<Pending> output;
    // Replay
    bool replaying = false;
    std::vector<ScriptOp> script;
    size_t next = 0;
    int fuzz = 0;
    bool out_of_sync = false;
    double last = 0;
    // A call: the network side's process and its end of the stream, and
    // what waits to go each way (bounded: a full buffer stops the reading
    // from the other side).
    bool call = false;
    pid_t network = -1;
    int network_fd = -1;
    std::string to_network, to_router;
    long long carried_up = 0, carried_down = 0;
    double hangup_due = 0;      // the line hangs up a moment after NO CARRIER
    long network_log_from = 0;  // where the call began in the network log
  };
  struct ActiveFault {
    FaultSpec spec;
    double since = 0;
    double until = 0;  // 0: until cleared
  };

  bool open_line(Line &line, std::string &error);
  void unplug();
  double now() const;
  int baud(const Line &line) const;
  void feed(Line &line, const std::string &bytes);
  void answer(Line &line, const std::string &command);
  void replay_advance(Line &line);
  void flush_output(Line &line);
  void read_tools();
  void note(const std::string &where, char kind, const std::string &text);
  // Serves the modem's lines and reads the tools' records for one round
  // (50 ms at most).
  void pump();
  void end_leftovers(pid_t group);
  void reap_orphans(pid_t command);

  // Data mode
  void start_call(Line &line);
  // A call the modem ends itself (the network side gone, registration or
  // the SIM lost) drops carrier too: `hang_up` closes the line as a real
  // stick's DCD falls, so the router's pppd sees a modem hangup at once
  // instead of sending its frames into command mode until LCP gives up.
  void end_call(Line &line, const std::string &why, bool no_carrier,
                bool hang_up);
  void end_calls(const std::string &why, bool no_carrier, bool hang_up);
  void relay(Line &line, short master_events, short network_events);
  void pass_last_bytes(Line &line);
  void hang_up_line(Line &line);
  void check_calls();
  void reap_networks(bool wait);
  // Faults
  bool fault_answer(Line &line, const std::string &command);
  void play_faults();
  void pull_stick();
  bool plug_stick(bool renumber);
  void run_hotplug(const char *action, const Line &line);
  void set_usb_device(bool present);
  void read_control();
  void control_line(const std::string &text);
  void watch_usb_driver();
  void open_control();
  void close_control();

  const ModemProfile &modem_profile_;
  Sandbox &sandbox_;
  Modem modem_;
  std::vector<std::unique_ptr<Line>> lines_;
  std::map<std::string, std::string> pty_names_;
  std::vector<Event> events_;
  double start_ = 0;
  long tools_read_ = 0;
  std::string tools_partial_;
  int signal_ = 0;
  bool timed_out_ = false;
  std::function<void(double)> tick_;
  bool unplug_armed_ = false;
  double unplug_due_ = 0;  // when the half reply is out: the pull follows
  bool unplugged_ = false;

  std::string path_;  // the command's PATH, for the programs 3gsim runs
  long calls_ = 0;
  std::vector<pid_t> ending_networks_;  // told to end, not yet reaped
  double kill_networks_at_ = 0;
  std::map<FaultKind, ActiveFault> faults_;
  size_t planned_next_ = 0;
  double creg_zero_due_ = 0;  // reg-lost: "+CREG: 0" follows "+CREG: 2"
  int creg_mode_ = 0;         // the n of the last AT+CREG=n
  int generation_ = 0;        // unplugs that renumbered the ports
  bool usb_unbound_ = false;
  int control_fd_ = -1, control_keep_ = -1;
  std::string control_partial_;
};

// Set by SIGINT, SIGTERM and SIGHUP: the run ends early and cleans up.
bool stop_requested();
void install_stop_handlers();

}  // namespace sim3g

#endif  // SIM3G_SESSION_H
