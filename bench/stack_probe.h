// Measures how much stack a call uses: the call runs on a thread of its
// own whose stack is painted first, with a guard page below it, and the
// first byte still painted afterwards marks the deepest point reached.
// `used` is the whole thread's share (the C library's thread control block
// and thread storage, at the top of the stack, included); `own` is what
// lies below the frame that makes the call: the library and everything it
// calls in turn.
#ifndef LIB3G_BENCH_STACK_PROBE_H
#define LIB3G_BENCH_STACK_PROBE_H

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace l3gbench {

struct StackRun {
  int result = INT_MIN;
  size_t used = 0;  // bytes of the thread's stack touched
  size_t own = 0;   // bytes touched below the calling frame
  size_t size = 0;  // the thread's whole stack
  bool started = false;
};

// Runs `call()` (returning int) on a painted stack of `size` bytes, or of
// the smallest the C library takes when that is more.
template <class Call>
StackRun on_painted_stack(Call &call, size_t size) {
  constexpr unsigned char kPaint = 0xa5;
  StackRun run;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
  run.size = minimum > size ? minimum : size;
  const size_t mapped = run.size + page;
  void *area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (area == MAP_FAILED) return run;
  unsigned char *guard = static_cast<unsigned char *>(area);
  unsigned char *stack = guard + page;
  mprotect(guard, page, PROT_NONE);
  std::memset(stack, kPaint, run.size);

  struct Job {
    Call *call;
    int result;
    uintptr_t caller;  // the frame that makes the call
  } job{&call, INT_MIN, 0};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, stack, run.size);
  const auto body = [](void *arg) -> void * {
    Job *j = static_cast<Job *>(arg);
    j->caller = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    j->result = (*j->call)();
    return nullptr;
  };
  pthread_t thread;
  if (pthread_create(&thread, &attr, body, &job) == 0) {
    run.started = true;
    pthread_join(thread, nullptr);
    run.result = job.result;
    size_t untouched = 0;
    while (untouched < run.size && stack[untouched] == kPaint) ++untouched;
    run.used = run.size - untouched;
    const uintptr_t deepest = reinterpret_cast<uintptr_t>(stack + untouched);
    run.own = job.caller > deepest ? job.caller - deepest : 0;
  }
  pthread_attr_destroy(&attr);
  munmap(area, mapped);
  return run;
}

}  // namespace l3gbench

#endif  // LIB3G_BENCH_STACK_PROBE_H
