// Shared ground of the fuzz harnesses: a sandbox root and store made once
// per process on a RAM file system and brought back to what each input
// describes, the scripted modem answering from the input, and the
// invariants checked after every run.
//
// Speed: an input costs a few hundred microseconds, not the ~12 ms of a
// sandbox rebuilt on the disk. The store's writes are fsynced, which on a
// RAM file system costs little; neither the root nor the store is emptied
// but each is made to match the input (files and settings whose bytes
// already match stay, the rest is rewritten or removed). Whatever the
// previous input left, the sandbox an input runs in is the same, so one
// input still reproduces its crash.
#ifndef LIB3G_TESTS_FUZZ_HARNESS_H
#define LIB3G_TESTS_FUZZ_HARNESS_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes.h"

namespace l3gfuzz {

// The PIN configured in every run. Replies never carry it (it is cut out of
// the input), so a log line or a file that shows it leaked it.
inline constexpr const char kPin[] = "73914";

// text with every occurrence of kPin cut out.
std::string cut_pin(std::string text);

// Splits the input into fields at NUL bytes.
class Fields {
 public:
  Fields(const uint8_t *data, size_t size)
      : text_(reinterpret_cast<const char *>(data), size) {}
  // The next field (empty once the input is used up).
  std::string next();
  uint8_t byte();  // the next single byte (0 when used up)
  bool done() const { return at_ >= text_.size(); }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;
  // Starts an input: forgets the planned files and settings, installs
  // fresh fakes.
  l3gtest::Fakes &reset();
  // Plans a file of the root (a router path); the root gets it in lay_out.
  // A later plan for the same path replaces an earlier one.
  void write_file(const std::string &path, const std::string &content);
  // Makes the root hold the planned files and the bare directories, and
  // the store the planned settings, and nothing else.
  void lay_out();
  // Plan a setting of the store; the store gets it in lay_out.
  void set_int(uint32_t key, int value);
  void set_str(uint32_t key, const std::string &value);
  int handle() const { return handle_; }
  const std::string &root() const { return root_; }
  // Every exchange answered with the next field of `fields`; silence once
  // they are used up. Aborts when a call makes an absurd number of
  // exchanges (a loop the modem can keep going).
  void modem_from(Fields &fields);
  // Store setup common to the harnesses: USB ID, market profile, PIN,
  // operator lock, all picked by bytes of the input.
  void configure(Fields &fields);
  // The invariants; aborts with a message on a breach.
  void check();

 private:
  // A file whose bytes the harness knows, and its state when it did.
  struct Known {
    std::string content;
    struct stat state;
  };
  void walk(const std::string &dir, int depth, bool check_pin);
  bool remember(const std::string &path, const std::string &content,
                std::map<std::string, Known> &known) const;
  void check_store() const;
  void sync_store();

  std::string root_;
  std::string store_;
  int handle_ = -1;
  std::unique_ptr<l3gtest::Fakes> fakes_;
  std::map<std::string, std::string> planned_;
  std::map<uint32_t, std::string> planned_keys_;
  std::map<std::string, struct stat> seen_;  // the root at the last walk
  bool seen_current_ = false;  // nothing changed the root since that walk
  std::map<std::string, Known> known_;  // files lay_out wrote or kept
};

Sandbox &sandbox();

// Aborts the run with a message.
[[noreturn]] void breach(const std::string &what);

// A caller buffer with guard bytes on both sides.
class Guarded {
 public:
  explicit Guarded(size_t size);
  char *data() { return buf_.data() + kGuard; }
  size_t size() const { return size_; }
  void check(const char *what) const;  // guards intact, terminated inside

 private:
  static constexpr size_t kGuard = 64;
  size_t size_;
  std::vector<char> buf_;
};

}  // namespace l3gfuzz

#endif  // LIB3G_TESTS_FUZZ_HARNESS_H
