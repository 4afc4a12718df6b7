// A short list held inside a table row: up to a few items, counted by the
// compiler from the row's braces. The items stand in the row itself (no
// pointer to a list elsewhere, so no relocation in the library), and a row
// with more items than the list holds does not compile.
#ifndef LIB3G_CORE_SHORT_LIST_H
#define LIB3G_CORE_SHORT_LIST_H

#include <cstddef>
#include <initializer_list>
#include <span>

namespace lib3g {

namespace short_list_detail {
// Not constexpr: reached while a constant row is built, it stops the
// compile.
void row_holds_too_many_items();
}  // namespace short_list_detail

template <typename T, size_t Capacity>
class ShortList {
 public:
  constexpr ShortList() = default;
  constexpr ShortList(std::initializer_list<T> items) {
    if (items.size() > Capacity) short_list_detail::row_holds_too_many_items();
    for (const T &item : items) {
      if (size_ == Capacity) break;
      items_[size_++] = item;
    }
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
