#include "core/text.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

namespace lib3g {

void skip_space(std::string_view &text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
}

std::string_view scan_word(std::string_view &text) {
  skip_space(text);
  size_t n = 0;
  while (n < text.size() && !is_space(text[n])) ++n;
  const std::string_view word = text.substr(0, n);
  text.remove_prefix(n);
  return word;
}

bool scan_int(std::string_view &text, int &out) {
  // Work on a copy: on failure, as for "-x", the caller's text and out both stay unchanged, sign
  // and blanks included.
  std::string_view t = text;
  skip_space(t);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || !is_digit(t.front())) return false;
  long long value = 0;
  while (!t.empty() && is_digit(t.front())) {
    // Past this bound the value stops growing, so it cannot overflow, but the remaining digits are
    // still consumed: "99999999999" gives INT_MAX with nothing left over.
    if (value <= static_cast<long long>(INT_MAX) + 1)
      value = value * 10 + (t.front() - '0');
    t.remove_prefix(1);
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  out = static_cast<int>(value);
  text = t;
  return true;
}

bool scan_hex(std::string_view &text, int &out) {
  std::string_view t = text;
  skip_space(t);
  if (t.size() >= 3 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    const char c = t[2];
    const bool hex =
        is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hex) t.remove_prefix(2);
  }
  unsigned long long value = 0;
  size_t digits = 0;
  while (!t.empty()) {
    const char c = t.front();
    int d;
    if (is_digit(c))
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    if (value <= UINT_MAX) value = value * 16 + static_cast<unsigned>(d);
    ++digits;
    t.remove_prefix(1);
  }
  if (digits == 0) return false;
  if (value > UINT_MAX) value = UINT_MAX;
  out = static_cast<int>(static_cast<unsigned>(value));
  text = t;
  return true;
}

bool copy_out(char *dst, size_t capacity, std::string_view src) {
  if (dst == nullptr || capacity == 0) return src.empty();
  const size_t n = src.size() < capacity - 1 ? src.size() : capacity - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
  return n == src.size();
}

BoundedWriter &BoundedWriter::append(std::string_view text) {
  if (capacity_ == 0) {
    truncated_ = truncated_ || !text.empty();
    return *this;
  }
  // size_ never exceeds capacity_ - 1, so this cannot wrap below zero.
  const size_t room = capacity_ - 1 - size_;
  const size_t n = text.size() < room ? text.size() : room;
  std::memcpy(buffer_ + size_, text.data(), n);
  size_ += n;
  buffer_[size_] = '\0';
  if (n < text.size()) truncated_ = true;
  return *this;
}

BoundedWriter &BoundedWriter::append_format(const char *format, ...) {
  if (capacity_ == 0) return *this;
  va_list args;
  va_start(args, format);
  const size_t room = capacity_ - size_;
  const int n = std::vsnprintf(buffer_ + size_, room, format, args);
  va_end(args);
  if (n < 0) {
    buffer_[size_] = '\0';
    truncated_ = true;
    return *this;
  }
  // vsnprintf returns the full length wanted, without the terminator: with room 5, a 5-character
  // text keeps only 4.
  if (static_cast<size_t>(n) >= room) {
    size_ = capacity_ - 1;
    truncated_ = true;
  } else {
    size_ += static_cast<size_t>(n);
  }
  return *this;
}

}  // namespace lib3g
