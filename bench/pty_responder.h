// A modem that answers at once, on a pseudo-terminal, in a child process of
// its own (so that its CPU time is not the library's). It answers every
// command ending in "\r" with a fixed reply and checks that exchanges never
// overlap: a command of another exchange that arrives less than
// `min_gap_us` after the last reply was written means another process
// wrote to the port while a reply was still being collected.
#ifndef LIB3G_BENCH_PTY_RESPONDER_H
#define LIB3G_BENCH_PTY_RESPONDER_H

#include <sys/types.h>

#include <string>

namespace l3gbench {

// A command may name its exchange with this, "AT+CSQ;+SENDER=3.17\r"
// (sender 3, its 17th exchange), so that the modem tells a second command
// of the same exchange (the library sends it again when a first pass heard
// nothing, as it will when this process runs late) from another exchange.
constexpr char kSenderTag[] = "+SENDER=";

struct ResponderStats {
  long commands = 0;     // complete commands answered
  long resent = 0;       // of those, a tagged exchange's command again
  long overlaps = 0;     // another exchange's command too soon after a reply
  long min_gap_us = -1;  // smallest gap seen between reply and next command
  long killed = 0;       // lock holders killed after their reply
  // The first overlap: the two exchanges' tags, the gap, and how many
  // commands had been answered then.
  char overlap_before[64] = {};
  char overlap_after[64] = {};
  long overlap_gap_us = -1;
  long overlap_at = -1;
};

class PtyResponder {
 public:
  // min_gap_us: 0 disables the overlap check.
  PtyResponder(std::string reply, long min_gap_us);
  ~PtyResponder();
  bool ok() const { return child_ > 0; }
  const std::string &slave_path() const { return slave_path_; }
  // From now on, right after every `every`-th reply (at most `most` times),
  // kills the process that the lock file `lock` names, with SIGKILL: a
  // holder dies in the middle of its exchange, with its reply written and
  // the lock held. Only a sibling (a child of this responder's parent) is
  // killed. The command after such a reply is not taken for an overlap: its
  // sender came early because the holder died, which is the lock's job.
  void kill_holders(const std::string &lock, int every, int most);
  // Stops the child and returns what it saw.
  ResponderStats stop();

 private:
  pid_t child_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int report_ = -1;   // read end of the child's report pipe
  int control_ = -1;  // write end of the child's control pipe
  std::string slave_path_;
};

// A temporary router root with "/dev/modem" and "/dev/modem2" linked to a
// port, a store directory, and LIB3G_ROOT / VARSTORE_DIR set to them.
class BenchRoot {
 public:
  explicit BenchRoot(const std::string &port);
  ~BenchRoot();
  const std::string &path() const { return root_; }

 private:
  std::string root_;
};

double now_seconds();
// CPU time (user + system) of the calling thread, in seconds.
double thread_cpu_seconds();

}  // namespace l3gbench

#endif  // LIB3G_BENCH_PTY_RESPONDER_H
