// SHA-256 over a few short texts, on the stack: the digest the library
// keeps of a refused PIN instead of the PIN.
#ifndef LIB3G_CORE_DIGEST_H
#define LIB3G_CORE_DIGEST_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lib3g {

constexpr size_t kSha256Size = 32;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256 &) = delete;
  Sha256 &operator=(const Sha256 &) = delete;

  Sha256 &add(std::string_view text);
  // The digest; the object is spent afterwards (and wiped).
  void finish(uint8_t (&out)[kSha256Size]);

 private:
  void block();

  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t used_ = 0;
  uint64_t bits_ = 0;
};

}  // namespace lib3g

#endif  // LIB3G_CORE_DIGEST_H
