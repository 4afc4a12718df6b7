// Whether a secret outlives the call that held it on its stack: the call
// runs on a thread whose stack is a mapping of the test's own, painted
// first, and the whole stack is searched once the thread has ended.
#ifndef L3G_TESTS_SUPPORT_STACK_SCAN_H
#define L3G_TESTS_SUPPORT_STACK_SCAN_H

#include <cstddef>
#include <functional>
#include <string_view>

namespace l3gtest {

// True when `needle` is found anywhere on the stack `call` ran on (or the
// thread could not be run). The stack is read through the kernel
// (process_vm_readv): memcheck takes a finished thread's stack for
// unaddressable and would report the search itself.
bool left_on_stack(const std::function<void()> &call, std::string_view needle,
                   size_t stack_size = 256 * 1024);

}  // namespace l3gtest

#endif  // L3G_TESTS_SUPPORT_STACK_SCAN_H
