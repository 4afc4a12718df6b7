#include "core/store.h"

#include <cstring>

#include "varstore.h"

namespace lib3g {

int store_read_int(int handle, uint32_t key, int fallback, int flag) {
  int value = fallback;
  read_varstore(handle, key, &value, sizeof value, flag);
  return value;
}

void store_read_str(int handle, uint32_t key, char *buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  read_varstore(handle, key, buffer, static_cast<int>(capacity), kReadFlag);
  // The store terminates strings, but a key written by another program as
  // raw bytes must not leave the caller's buffer unterminated.
  buffer[capacity - 1] = '\0';
}

bool store_write_int(int handle, uint32_t key, int value, int flag) {
  return write_varstore(handle, key, &value, sizeof value, flag) == 0;
}

namespace {

// Writes text with its terminator through a copy of `Capacity` bytes,
// cut to fit.
template <size_t Capacity>
bool write_terminated(int handle, uint32_t key, std::string_view text) {
  char value[Capacity];
  const size_t n = text.size() < Capacity - 1 ? text.size() : Capacity - 1;
  if (n > 0) std::memcpy(value, text.data(), n);
  value[n] = '\0';
  return write_varstore(handle, key, value, static_cast<int>(n + 1),
                        kWriteFlag) == 0;
}

// A long text, cut to 4095 bytes, in a frame of its own: the library's
// values never take it.
[[gnu::noinline]] bool write_long(int handle, uint32_t key,
                                  std::string_view text) {
  return write_terminated<4096>(handle, key, text);
}

}  // namespace

bool store_write_str(int handle, uint32_t key, std::string_view text) {
  // Stored with the terminator, as every reader expects. The library's
  // values are names and figures (LIB3G_NAME_SIZE bytes at most, the SIM's
  // refusal record 133): a small copy, since a status query writes while
  // its own 4 KiB reply buffer is still on the stack.
  constexpr size_t kShort = 256;
  if (text.size() < kShort) return write_terminated<kShort>(handle, key, text);
  return write_long(handle, key, text);
}

OwnStore::OwnStore() : handle_(open_varstore(0, 0)) {}
OwnStore::~OwnStore() {
  if (handle_ >= 0) close_varstore(handle_);
}

}  // namespace lib3g
