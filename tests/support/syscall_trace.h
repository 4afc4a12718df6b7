// The system calls a piece of code makes: it runs in a child process that
// its parent traces with ptrace, one call after another.
#ifndef LIB3G_TESTS_SUPPORT_SYSCALL_TRACE_H
#define LIB3G_TESTS_SUPPORT_SYSCALL_TRACE_H

#include <functional>
#include <vector>

namespace l3gtest {

// One system call: its number, arguments and result.
struct TracedCall {
  long nr;
  unsigned long long args[6];
  long long ret;
};

// Runs `body` in a traced child and returns the system calls it made (not
// the child's exit), or nothing with `skipped` set where the
// child cannot be traced (under an emulator, which does not implement
// ptrace). The child exits with body's result.
std::vector<TracedCall> trace_calls(const std::function<int()> &body,
                                    bool *skipped);

// Calls among `calls` with system call number `nr`.
int count_calls(const std::vector<TracedCall> &calls, long nr);

}  // namespace l3gtest

#endif  // LIB3G_TESTS_SUPPORT_SYSCALL_TRACE_H
