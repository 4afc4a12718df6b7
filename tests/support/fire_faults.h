// Helpers of the fault tests: the process's open descriptors, a storm of
// SIGALRM (signal_storm.h), and a child process that meets file modes as an unprivileged
// firmware daemon does (the tests run as root, who would pass every mode).
#ifndef LIB3G_TESTS_SUPPORT_FIRE_FAULTS_H
#define LIB3G_TESTS_SUPPORT_FIRE_FAULTS_H

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fakes.h"
#include "pty_modem.h"
#include "signal_storm.h"

namespace l3gtest {

// Descriptor numbers this process holds open, ascending.
std::vector<int> open_fds();

// What one library call left behind.
struct Outcome {
  int result = 0;
  std::vector<int> leaked_fds;  // open after the call, not before
  bool store_handle_leaked = false;
  bool ran = true;  // false: the child process died or could not start
};

// Runs `call` and notes the descriptors and store handles it left open.
Outcome observe(const std::function<int()> &call);
// The same in a child process without CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH
// and CAP_FOWNER, so that a mode of 000 or 0555 refuses even root.
Outcome observe_unprivileged(const std::function<int()> &call);

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_FIRE_FAULTS_H
