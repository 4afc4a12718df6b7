/*
 * Finds what a call leaves open by listing the process's descriptors and probing the store's next
 * handle before and after it. The check runs either in place or in a forked child that first gives
 * up root's power to bypass file modes. The child sends its findings through a pipe as one
 * fixed-size record, which the parent turns back into an Outcome.
 */
#include "fire_faults.h"

#include <dirent.h>
#include <linux/capability.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "varstore.h"

namespace l3gtest {
namespace {

// The store handle the next open_varstore would give (-1: none).
int next_store_handle() {
  const int h = open_varstore(0, 0);
  if (h >= 0) close_varstore(h);
  return h;
}

bool drop_dac_capabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  const unsigned drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) |
                        (1u << CAP_FOWNER);
  // The kernel refuses an effective capability that is not permitted, so both sets lose the bits
  // together, and without the permitted bit the process cannot raise it again. All three numbers
  // are below 32, so they sit in data[0].
  data[0].effective &= ~drop;
  data[0].permitted &= ~drop;
  data[0].inheritable &= ~drop;
  return syscall(SYS_capset, &header, data) == 0;
}

// What a child reports through its pipe.
struct Report {
  int result;
  // Counts every leak, even those beyond the 16 that fit in the array, so a reader must bound its
  // loop by both.
  int leaked_count;
  std::array<int, 16> leaked;
  bool store_handle_leaked;
};

bool write_all(int fd, const void *data, size_t size) {
  const char *p = static_cast<const char *>(data);
  while (size > 0) {
    const ssize_t w = ::write(fd, p, size);
    if (w <= 0) return false;
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

std::vector<int> open_fds() {
  std::vector<int> fds;
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr) return fds;
  // Listing the directory needs a descriptor of its own, which appears in the listing and is left
  // out.
  const int own = dirfd(dir);
  while (const dirent *entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd != own) fds.push_back(fd);
  }
  closedir(dir);
  // observe looks descriptors up with a binary search, which needs ascending order.
  std::sort(fds.begin(), fds.end());
  return fds;
}

Outcome observe(const std::function<int()> &call) {
  const std::vector<int> before = open_fds();
  const int handle_before = next_store_handle();
  Outcome out;
  out.result = call();
  for (int fd : open_fds())
    if (!std::binary_search(before.begin(), before.end(), fd))
      out.leaked_fds.push_back(fd);
  out.store_handle_leaked = next_store_handle() != handle_before;
  return out;
}

Outcome observe_unprivileged(const std::function<int()> &call) {
  Outcome out;
  out.ran = false;
  int pipefd[2];
  if (pipe(pipefd) != 0) return out;
  // Text still buffered would be copied into the child and printed twice if the call flushed
  // stdout there.
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) {
    ::close(pipefd[0]);
    ::close(pipefd[1]);
    return out;
  }
  if (child == 0) {
    ::close(pipefd[0]);
    if (!drop_dac_capabilities()) _exit(2);
    const Outcome seen = observe(call);
    Report r{};
    r.result = seen.result;
    r.leaked_count = static_cast<int>(seen.leaked_fds.size());
    for (size_t i = 0; i < seen.leaked_fds.size() && i < r.leaked.size(); ++i)
      r.leaked[i] = seen.leaked_fds[i];
    r.store_handle_leaked = seen.store_handle_leaked;
    // _exit skips the exit handlers and static destructors inherited from the parent, which belong
    // to the test program.
    _exit(write_all(pipefd[1], &r, sizeof r) ? 0 : 3);
  }
  ::close(pipefd[1]);
  Report r{};
  size_t got = 0;
  // A read may return only part of the record. With the parent's write end closed, a child that
  // dies early shows as end of file.
  while (got < sizeof r) {
    const ssize_t n =
        ::read(pipefd[0], reinterpret_cast<char *>(&r) + got, sizeof r - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(pipefd[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A short record or a nonzero status (2: capabilities kept, 3: write failed) leaves ran false.
  if (got != sizeof r || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return out;
  out.ran = true;
  out.result = r.result;
  for (int i = 0; i < r.leaked_count && i < static_cast<int>(r.leaked.size());
       ++i)
    out.leaked_fds.push_back(r.leaked[i]);
  out.store_handle_leaked = r.store_handle_leaked;
  return out;
}

}  // namespace l3gtest
