// Daemons run the library in threads with small stacks. Every exported call
// runs here on a thread whose stack is painted first, over a modem on a
// pseudo-terminal and the real transport (the debug line on, the deepest
// path of an exchange); afterwards the untouched paint tells how much of
// the stack the call used, the thread's own control block and storage
// included. Where the C library allows it the thread gets a stack of
// exactly 16 KiB with a guard page below it, so that going past it
// crashes the test instead of passing unseen.
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "case_names.h"
#include "e173_modem.h"
#include "fakes.h"
#include "lib_3g.h"
#include "pty_modem.h"
#include "stack_probe.h"

namespace {

using l3gtest::PtyCommand;
using l3gtest::PtyModem;
using l3gtest::PtyReply;

// glibc's smallest thread stack, PTHREAD_STACK_MIN on x86-64. It holds
// with the symbols bound at load (-z now, as every program here is
// linked): lazy binding runs the dynamic linker's lookup on the stack at a
// C library call's first use, 1 to 3 KiB more at the deepest point.
constexpr size_t kBudget = 16 * 1024;
// What the library itself may use of it, below the caller's frame; the
// rest is glibc's thread control block and static TLS, which it puts at
// the stack's top (4.3 KiB in this program).
constexpr size_t kOwnBudget = 12 * 1024;

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif
#ifndef RUNNING_ON_VALGRIND
#define RUNNING_ON_VALGRIND 0
#endif

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // AddressSanitizer widens every frame
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
struct StackCase {
  const char *name;
  std::function<int(int handle)> call;
  int result;
};

void PrintTo(const StackCase &c, std::ostream *os) { *os << c.name; }

class StackTest : public l3gtest::E173PtyTest,
                  public ::testing::WithParamInterface<StackCase> {
 protected:
  void SetUp() override {
    // A Huawei stick whose SIM wants its PIN once; the status queries
    // and the IMSI answered too.
    E173PtyTest::SetUp();
    if (HasFatalFailure()) return;
    PtyModem &pty = *pty_;
    pty.on("AT+CGMM\r", "\r\nE173\r\n\r\nOK\r\n");
    pty.on("AT+CREG?\r", "\r\n+CREG: 0,1\r\n\r\nOK\r\n");
    pty.on("AT+CIMI\r", "\r\n510101234567890\r\n\r\nOK\r\n");
  }
};

TEST_P(StackTest, RunsWithin16KiBOfStack) {
  if (kSanitized) GTEST_SKIP() << "frames are not a router's under a sanitizer";
  // memcheck runs the code on its own idea of the stack and counts the
  // read of the paint below a finished thread's stack pointer as an error.
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "the stack is valgrind's";
  const StackCase &c = GetParam();
  const int h = handle();
  auto call = [&c, h] { return c.call(h); };
  const l3gbench::StackRun run = l3gbench::on_painted_stack(call, kBudget);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.result, c.result);
  std::printf(
      "[figures] stack: %s used %zu of %zu bytes, %zu below the "
      "call\n",
      c.name, run.used, run.size, run.own);
  std::fflush(stdout);
  EXPECT_LE(run.used, kBudget);
  EXPECT_LE(run.own, kOwnBudget);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, StackTest,
    ::testing::Values(
        StackCase{"open_3g_connection",
                  [](int h) { return open_3g_connection(h); }, 0},
        StackCase{"check_modem_info", [](int h) { return check_modem_info(h); },
                  9},
        StackCase{"get_3g_signal_strength",
                  [](int h) { return get_3g_signal_strength(h, 0, 300000); },
                  54},
        StackCase{"get_3g_network_name",
                  [](int h) {
                    char name[LIB3G_NAME_SIZE] = {};
                    int service = 0;
                    return get_3g_network_name(h, name, &service);
                  },
                  0},
        StackCase{"get_register_status",
                  [](int h) {
                    char status[2] = {};
                    return get_register_status(h, status);
                  },
                  1},
        StackCase{"get_imsi",
                  [](int) {
                    char imsi[LIB3G_IMSI_SIZE] = {};
                    return get_imsi(imsi);
                  },
                  0},
        StackCase{"get_pin_status", [](int) { return get_pin_status(); }, 0},
        StackCase{"get_sim_status",
                  [](int) { return get_sim_status("AT+CPIN?"); }, 0},
        StackCase{"send_AT_command",
                  [](int) {
                    char reply[LIB3G_REPLY_SIZE] = {};
                    const int n = send_AT_command("/dev/modem2", "AT+CSQ\r",
                                                  reply, 0, 300000);
                    return n > 0 ? 0 : n;
                  },
                  0}),
    l3gtest::CaseName());

}  // namespace
