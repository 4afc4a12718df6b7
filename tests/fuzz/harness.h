// Shared ground of the fuzz harnesses: a sandbox root and store made once
// per process and emptied before every input, the scripted modem answering
// from the input, and the invariants checked after every run.
#ifndef LIB3G_TESTS_FUZZ_HARNESS_H
#define LIB3G_TESTS_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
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
  // Empties root and store, installs fresh fakes.
  l3gtest::Fakes &reset();
  void write_file(const std::string &path, const std::string &content);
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
  void check() const;

 private:
  std::string root_;
  std::string store_;
  int handle_ = -1;
  std::unique_ptr<l3gtest::Fakes> fakes_;
};

Sandbox &sandbox();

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
