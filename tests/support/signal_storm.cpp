#include "signal_storm.h"

#include <signal.h>
#include <sys/time.h>

#include <atomic>

namespace l3gtest {
namespace {

std::atomic<long> g_delivered{0};
struct sigaction g_old_action {};

}  // namespace

SignalStorm::SignalStorm(long every_us) {
  g_delivered = 0;
  struct sigaction sa {};
  sa.sa_handler = [](int) { g_delivered.fetch_add(1); };
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART
  sigaction(SIGALRM, &sa, &g_old_action);
  itimerval every{};
  every.it_interval.tv_sec = every_us / 1000000;
  every.it_interval.tv_usec = every_us % 1000000;
  every.it_value = every.it_interval;
  setitimer(ITIMER_REAL, &every, nullptr);
}

SignalStorm::~SignalStorm() {
  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  // A signal already on its way must not meet the old (default: fatal)
  // action: take it while blocked, then put the old action back.
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigset_t old_mask;
  sigprocmask(SIG_BLOCK, &alarm, &old_mask);
  const timespec now{0, 0};
  for (int i = 0; i < 64; ++i)
    if (sigtimedwait(&alarm, nullptr, &now) != SIGALRM) break;
  sigaction(SIGALRM, &g_old_action, nullptr);
  sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

long SignalStorm::delivered() const { return g_delivered.load(); }

}  // namespace l3gtest
