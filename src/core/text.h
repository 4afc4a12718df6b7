// Bounded text helpers. Replies are parsed by narrowing std::string_views;
// the caller's buffers are written only through copy_out / BoundedWriter.
#ifndef LIB3G_CORE_TEXT_H
#define LIB3G_CORE_TEXT_H

#include <cstddef>
#include <cstring>
#include <string_view>

namespace lib3g {

// A view of a NUL-terminated buffer of `capacity` bytes that never reads past
// the capacity, even when the buffer holds no terminator.
inline std::string_view view_of(const char *buffer, size_t capacity) {
  if (buffer == nullptr) return {};
  const void *end = std::memchr(buffer, '\0', capacity);
  return {buffer,
          end ? static_cast<size_t>(static_cast<const char *>(end) - buffer)
              : capacity};
}

inline bool contains(std::string_view text, std::string_view needle) {
  return text.find(needle) != std::string_view::npos;
}

inline bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Drops `prefix` from the front of text when it is there.
inline bool consume_front(std::string_view &text, std::string_view prefix) {
  if (!starts_with(text, prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// Sets rest to the text after the first occurrence of marker; false when
// the marker is absent (rest untouched).
inline bool after(std::string_view text, std::string_view marker,
                  std::string_view &rest) {
  const size_t at = text.find(marker);
  if (at == std::string_view::npos) return false;
  rest = text.substr(at + marker.size());
  return true;
}

// Text up to (not including) the first of any character in `stops`.
inline std::string_view take_until(std::string_view text,
                                   std::string_view stops) {
  return text.substr(0, text.find_first_of(stops));
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}
inline bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Case-insensitive compares, ASCII only: modems take and give AT commands
// in either case ("at+cpin=" works like "AT+CPIN=").
inline char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}
inline bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equal_nocase(text.substr(0, prefix.size()), prefix);
}
// Where needle first stands in text, compared without regard to case.
inline size_t find_nocase(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i)
    if (equal_nocase(text.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// Reads a decimal int as scanf's "%d" does: optional white space, an
// optional sign, at least one digit. Advances text past the number. Values
// beyond int's range saturate instead of overflowing.
bool scan_int(std::string_view &text, int &out);
// Reads a hex number as scanf's "%x" does (optional "0x"). Advances text.
bool scan_hex(std::string_view &text, int &out);
// Drops leading white space, as a blank in a scanf format does.
void skip_space(std::string_view &text);
// One blank-separated word, as "%s" reads it; advances text past it.
std::string_view scan_word(std::string_view &text);

// Copies src into dst[capacity], always terminated when capacity > 0.
// Returns false when src had to be cut.
bool copy_out(char *dst, size_t capacity, std::string_view src);

// Writes a text into a caller buffer of fixed capacity; always terminated,
// never past the end; remembers whether anything was cut. It starts from an
// empty text: appending to what the buffer already holds is the rare case
// and says so (appending_to).
class BoundedWriter {
 public:
  BoundedWriter(char *buffer, size_t capacity)
      : buffer_(buffer), capacity_(capacity) {
    if (capacity_ > 0) buffer_[0] = '\0';
  }
  // A writer that goes on after the text buffer[capacity] already holds.
  static BoundedWriter appending_to(char *buffer, size_t capacity) {
    BoundedWriter w(buffer, capacity, kKeepText);
    return w;
  }
  BoundedWriter &append(std::string_view text);
  BoundedWriter &append_format(const char *format, ...)
      __attribute__((format(printf, 2, 3)));
  std::string_view view() const { return {buffer_, size_}; }
  bool truncated() const { return truncated_; }

 private:
  enum KeepText { kKeepText };
  BoundedWriter(char *buffer, size_t capacity, KeepText)
      : buffer_(buffer), capacity_(capacity) {
    if (capacity_ == 0) return;
    size_ = view_of(buffer_, capacity_).size();
    if (size_ == capacity_) size_ = capacity_ - 1;
    buffer_[size_] = '\0';
  }

  char *buffer_;
  size_t capacity_;
  size_t size_ = 0;
  bool truncated_ = false;
};

// A small fixed-size string on the stack.
template <size_t N>
class FixedString {
 public:
  FixedString() { data_[0] = '\0'; }
  explicit FixedString(std::string_view text) { assign(text); }
  FixedString &assign(std::string_view text) {
    truncated_ = !copy_out(data_, N, text);
    return *this;
  }
  BoundedWriter writer() { return BoundedWriter(data_, N); }
  const char *c_str() const { return data_; }
  char *data() { return data_; }
  static constexpr size_t capacity() { return N; }
  std::string_view view() const { return view_of(data_, N); }
  bool truncated() const { return truncated_; }

 private:
  char data_[N];
  bool truncated_ = false;
};

}  // namespace lib3g

#endif  // LIB3G_CORE_TEXT_H
