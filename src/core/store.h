// Typed access to the configuration store. A read of an empty key leaves
// the default. A write tells whether the store took it: the open checks the
// writes a caller would otherwise be misled by (a full or read-only store).
#ifndef LIB3G_CORE_STORE_H
#define LIB3G_CORE_STORE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lib3g {

// The flag every read passes, but for the two keys that have their own.
constexpr int kReadFlag = 1;
constexpr int kWriteFlag = 0;

int store_read_int(int handle, uint32_t key, int fallback,
                   int flag = kReadFlag);
// Reads a string into buffer[capacity]; buffer keeps its content (the
// caller's default) when the key holds nothing. Always terminated.
void store_read_str(int handle, uint32_t key, char *buffer, size_t capacity);
// True when the store took the value (errno tells why not).
bool store_write_int(int handle, uint32_t key, int value,
                     int flag = kWriteFlag);
// Writes text with its terminator (length plus one).
bool store_write_str(int handle, uint32_t key, std::string_view text);

// A handle opened for the duration of one library call.
class OwnStore {
 public:
  OwnStore();
  ~OwnStore();
  OwnStore(const OwnStore &) = delete;
  OwnStore &operator=(const OwnStore &) = delete;
  bool ok() const { return handle_ >= 0; }
  int handle() const { return handle_; }

 private:
  int handle_;
};

}  // namespace lib3g

#endif  // LIB3G_CORE_STORE_H
