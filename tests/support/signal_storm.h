// A storm of signals for the fault tests and the soak: every blocking call
// of an exchange meets EINTR. Needs nothing but the C library, so that a
// program linking the shared library alone can use it.
#ifndef LIB3G_TESTS_SUPPORT_SIGNAL_STORM_H
#define LIB3G_TESTS_SUPPORT_SIGNAL_STORM_H

namespace l3gtest {

// SIGALRM every `every_us` microseconds while alive, to this process, with
// a handler installed without SA_RESTART: every blocking call of the
// exchange meets EINTR. Threads that block signals are spared.
class SignalStorm {
 public:
  explicit SignalStorm(long every_us);
  ~SignalStorm();
  SignalStorm(const SignalStorm &) = delete;
  SignalStorm &operator=(const SignalStorm &) = delete;
  // Signals delivered so far.
  long delivered() const;
};

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_SIGNAL_STORM_H
