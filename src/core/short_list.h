// A short list held inside a constant table row: up to a few items, counted
// by the compiler from the row's braces. The items stand in the row itself
// (no pointer to a list elsewhere, so no relocation in the library). It is
// built at compile time only, and a row with more items than the list
// holds does not compile (the write past its end is no constant).
#ifndef LIB3G_CORE_SHORT_LIST_H
#define LIB3G_CORE_SHORT_LIST_H

#include <cstddef>
#include <initializer_list>
#include <span>

namespace lib3g {

template <typename T, size_t Capacity>
class ShortList {
 public:
  consteval ShortList() = default;
  consteval ShortList(std::initializer_list<T> items) {
    for (const T &item : items) items_[size_++] = item;
  }

  constexpr const T *begin() const { return items_; }
  constexpr const T *end() const { return items_ + size_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const T &operator[](size_t i) const { return items_[i]; }
  constexpr operator std::span<const T>() const { return {items_, size_}; }

 private:
  T items_[Capacity] = {};
  size_t size_ = 0;
};

}  // namespace lib3g

#endif  // LIB3G_CORE_SHORT_LIST_H
