/*
 * Runs the call on a thread whose stack is a painted mapping, joins it, then searches a heap copy
 * for the needle.
 */
#include "stack_scan.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace l3gtest {

bool left_on_stack(const std::function<void()> &call, std::string_view needle,
                   size_t stack_size) {
  void *area = mmap(nullptr, stack_size, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (area == MAP_FAILED) return true;
  // Unpainted, stack the call never reached would read as zeros and match a needle of zero bytes.
  std::memset(area, 0xa5, stack_size);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, area, stack_size);
  pthread_t thread;
  const auto body = [](void *arg) -> void * {
    (*static_cast<const std::function<void()> *>(arg))();
    return nullptr;
  };
  // Stays true if the thread cannot start, so a test expecting false fails instead of passing on a
  // search that never ran.
  bool found = true;
  if (pthread_create(&thread, &attr, body,
                     const_cast<std::function<void()> *>(&call)) == 0) {
    pthread_join(thread, nullptr);
    std::vector<char> copy(stack_size);
    iovec local = {copy.data(), stack_size};
    iovec remote = {area, stack_size};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) !=
        static_cast<ssize_t>(stack_size))
      std::memcpy(copy.data(), area, stack_size);  // no such call (emulators)
    // An empty needle matches at the first byte and gives true.
    found = std::search(copy.begin(), copy.end(), needle.begin(),
                        needle.end()) != copy.end();
  }
  pthread_attr_destroy(&attr);
  munmap(area, stack_size);
  return found;
}

}  // namespace l3gtest
