// Cost of a whole bring-up: runs open_3g_connection once against the modem
// of the simulated router and sets the wall time against what the sequence
// itself asks for (its sleeps and its AT waits), and counts heap
// allocations made during it, and the stack the library takes for it and
// for the status, SIM and exchange calls after it. Run it inside 3gsim:
//   3gsim run umts-ready -- bench_open
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/resource.h>
#include <time.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/platform.h"
#include "lib_3g.h"
#include "pty_responder.h"
#include "stack_probe.h"
#include "varstore.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

namespace {

// Heap use while the bring-up runs.
bool g_counting = false;
long g_allocations = 0;
constexpr int kCallers = 8;
constexpr int kDepth = 8;
void *g_callers[kCallers][kDepth];
int g_depths[kCallers];

void note_allocation(void *) {
  if (!g_counting) return;
  g_counting = false;  // backtrace itself must not be counted
  if (g_allocations < kCallers)
    g_depths[g_allocations] = backtrace(g_callers[g_allocations], kDepth);
  ++g_allocations;
  g_counting = true;
}

struct Asked {
  double sleeps = 0;  // seconds the sequence slept
  double waits = 0;   // seconds of silence its exchanges waited for
  double tools = 0;   // seconds the firmware tools ran
  long exchanges = 0;
  long silent = 0;
} g_asked;

const lib3g::Platform &real() { return lib3g::system_platform(); }

void sleep_seconds(unsigned s) {
  g_asked.sleeps += s;
  real().sleep_seconds(s);
}

void sleep_microseconds(unsigned us) {
  g_asked.sleeps += us / 1e6;
  real().sleep_microseconds(us);
}

int shell(const char *command) {
  const double t0 = l3gbench::now_seconds();
  const int rc = real().shell(command);
  g_asked.tools += l3gbench::now_seconds() - t0;
  return rc;
}

int at(const char *port, const char *command, char *reply, int s, int us) {
  const int n = real().at(port, command, reply, s, us);
  const double wait = s + us / 1e6;
  ++g_asked.exchanges;
  // A silent modem is asked twice: at the first speed and at 115200.
  if (n == 0) ++g_asked.silent;
  g_asked.waits += n == 0 ? 2 * wait : wait;
  return n;
}

// This process's CPU time from the scheduler's own count (getrusage may
// only sample at the timer tick).
double process_cpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// Room enough to measure a call that would overrun a router's 32 KiB.
constexpr size_t kProbeStack = 128 * 1024;
constexpr size_t kOpenStackGoal = 16 * 1024;

void print_stack(const char *name, const l3gbench::StackRun &run) {
  std::printf("stack %-24s result=%-4d own=%zu bytes  thread=%zu bytes\n", name,
              run.result, run.own, run.used);
}

// The status, SIM and exchange calls a daemon makes after the open, each
// on a painted stack of its own.
void measure_other_calls(int handle) {
  struct Call {
    const char *name;
    int (*run)(int handle);
  };
  static constexpr Call kCalls[] = {
      {"check_modem_info", [](int h) { return check_modem_info(h); }},
      {"get_3g_signal_strength",
       [](int h) { return get_3g_signal_strength(h, 0, 300000); }},
      {"get_3g_network_name",
       [](int h) {
         char name[LIB3G_NAME_SIZE] = {};
         int service = 0;
         return get_3g_network_name(h, name, &service);
       }},
      {"get_register_status",
       [](int h) {
         char status[2] = {};
         return get_register_status(h, status);
       }},
      {"get_imsi",
       [](int) {
         char imsi[LIB3G_IMSI_SIZE] = {};
         return get_imsi(imsi);
       }},
      {"get_pin_status", [](int) { return get_pin_status(); }},
      {"get_sim_status", [](int) { return get_sim_status("AT+CPIN?"); }},
      {"send_AT_command",
       [](int) {
         char reply[LIB3G_REPLY_SIZE] = {};
         return send_AT_command("/dev/modem2", "AT+CSQ\r", reply, 0, 300000);
       }},
  };
  for (const Call &c : kCalls) {
    auto call = [&c, handle] { return c.run(handle); };
    print_stack(c.name, l3gbench::on_painted_stack(call, kProbeStack));
  }
}

}  // namespace

extern "C" void *malloc(size_t size) {
  note_allocation(__builtin_return_address(0));
  return __libc_malloc(size);
}

extern "C" void *calloc(size_t n, size_t size) {
  note_allocation(__builtin_return_address(0));
  return __libc_calloc(n, size);
}

extern "C" void *realloc(void *p, size_t size) {
  note_allocation(__builtin_return_address(0));
  return __libc_realloc(p, size);
}

int main(int argc, char **argv) {
  const bool cold = argc > 1 && std::strcmp(argv[1], "--cold") == 0;
  const int handle = open_varstore(0, 0);
  if (handle < 0) {
    std::fprintf(stderr, "bench_open: no store (run it inside 3gsim)\n");
    return 1;
  }
  lib3g::Platform measured = real();
  measured.sleep_seconds = sleep_seconds;
  measured.sleep_microseconds = sleep_microseconds;
  measured.shell = shell;
  measured.at = at;
  lib3g::set_platform(&measured);

  void *warm[2];
  backtrace(warm, 2);  // loads the unwinder before anything is counted
  // glibc reads the time zone on a process's first syslog line and keeps
  // it on the heap; a firmware daemon has long done that before it brings
  // the modem up. --cold leaves it to the bring-up.
  if (!cold) syslog(LOG_USER | LOG_DEBUG, "bench_open: start");
  double cpu0 = 0, t0 = 0, wall = 0, cpu = 0;
  // The bring-up runs on a painted thread stack, which also tells how much
  // of it the library took.
  auto bring_up = [&] {
    cpu0 = process_cpu();
    t0 = l3gbench::now_seconds();
    g_counting = true;
    const int rc = open_3g_connection(handle);
    g_counting = false;
    wall = l3gbench::now_seconds() - t0;
    cpu = process_cpu() - cpu0;
    return rc;
  };
  const l3gbench::StackRun open_stack =
      l3gbench::on_painted_stack(bring_up, kProbeStack);
  const int result = open_stack.result;
  lib3g::set_platform(nullptr);

  const double asked = g_asked.sleeps + g_asked.waits;
  const double own = wall - asked - g_asked.tools;
  std::printf(
      "bring-up result=%d  wall=%.3f s  asked=%.3f s (sleeps %.3f, "
      "waits %.3f over %ld exchanges, %ld silent)  tools=%.3f s\n",
      result, wall, asked, g_asked.sleeps, g_asked.waits, g_asked.exchanges,
      g_asked.silent, g_asked.tools);
  std::printf(
      "bring-up overhead=%.3f s = %.3f %% of the asked time (goal "
      "< 1 %%)  cpu=%.4f s = %.4f %% of wall (goal < 0.1 %%)\n",
      own, 100.0 * own / asked, cpu, 100.0 * cpu / wall);
  std::printf("bring-up heap allocations=%ld (goal 0)%s\n", g_allocations,
              cold ? " on a cold process" : "");
  for (long i = 0; i < g_allocations && i < kCallers; ++i) {
    std::printf("  allocation %ld:", i + 1);
    for (int f = 1; f < g_depths[i]; ++f) {
      Dl_info info;
      if (dladdr(g_callers[i][f], &info) && info.dli_sname)
        std::printf(" < %s", info.dli_sname);
    }
    std::printf("\n");
  }
  std::printf(
      "bring-up stack: own=%zu bytes (goal <= %zu)  thread=%zu "
      "bytes\n",
      open_stack.own, kOpenStackGoal, open_stack.used);
  if (!cold) measure_other_calls(handle);
  close_varstore(handle);
  return result == 0 ? 0 : 2;
}
