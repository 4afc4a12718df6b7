/*
 * Finds an operator's row from the leading digits of an IMSI by binary search in a table sorted by
 * network key. The digits become a key, lower_bound gives its position, and the row's offsets are
 * turned into pointers into the table's string pool. A choice therefore stays usable only as long
 * as its table.
 */
#include "provider_table.h"

#include <cstdio>

namespace auto_apn {
namespace {

// An offset outside the pool yields "", so callers never get a null pointer.
const char *string_at(const ProviderTable &table, uint16_t offset) {
  return offset < table.strings_size ? table.strings + offset : "";
}

bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The first row whose network is not below key (binary search).
size_t lower_bound(const ProviderTable &table, uint32_t key) {
  size_t low = 0;
  size_t high = table.count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (table.entries[middle].network < key)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

}  // namespace

bool find_provider(const ProviderTable &table, std::string_view imsi,
                   ProviderChoice &choice) {
  for (const size_t digits : {size_t{6}, size_t{5}}) {
    if (imsi.size() < digits || !all_digits(imsi.substr(0, digits))) continue;
    // For 234159876543210 the keys tried are 1234159, then 123415.
    uint32_t key = 1;
    for (size_t i = 0; i < digits; ++i)
      key = key * 10 + static_cast<uint32_t>(imsi[i] - '0');
    const size_t at = lower_bound(table, key);
    // The end test comes first because entries[count] is not a row.
    if (at == table.count || table.entries[at].network != key) continue;
    const ProviderEntry &row = table.entries[at];
    std::snprintf(choice.network, sizeof choice.network, "%.*s",
                  static_cast<int>(digits), imsi.data());
    choice.name = string_at(table, row.name);
    choice.apn = string_at(table, row.apn);
    choice.user = string_at(table, row.user);
    choice.password = string_at(table, row.password);
    return true;
  }
  return false;
}

}  // namespace auto_apn
