// The provider table auto_apn chooses the APN from: one row per mobile
// network code (MCC and MNC) with the internet APN of its operator, sorted
// by code, its strings in one pool. make_provider_table.py writes it at
// build time from the mobile broadband provider database; it lives in
// read-only data and is searched in place, without a parser or the heap.
#ifndef LIB3G_FW_AUTO_APN_PROVIDER_TABLE_H
#define LIB3G_FW_AUTO_APN_PROVIDER_TABLE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace auto_apn {

struct ProviderEntry {
  // The code's digits behind a leading 1, so that a two-digit MNC and a
  // three-digit one never compare equal: 123415 is MCC 234 MNC 15, 1310410
  // is MCC 310 MNC 410.
  uint32_t network;
  // Offsets in the string pool; 0 is the empty string.
  uint16_t name;  // the operator
  uint16_t apn;
  uint16_t user;
  uint16_t password;
};

struct ProviderTable {
  const ProviderEntry *entries;  // sorted by network, each code once
  size_t count;
  const char *strings;  // NUL-terminated strings, one after the other
  size_t strings_size;
  const char *source;  // what the table was made from
};

// The table the program was built with.
extern const ProviderTable kProviderTable;

// The operator of one network, found in a table.
struct ProviderChoice {
  char network[8];  // "23415", "310410": the MCC and MNC that matched
  const char *name;
  const char *apn;
  const char *user;
  const char *password;
};

// The row of the network an IMSI belongs to ("234159876543210": MCC 234,
// MNC 15). The six-digit code (a three-digit MNC) is tried before the
// five-digit one. imsi is the IMSI's digits; false when fewer than five or
// when neither code is in the table.
bool find_provider(const ProviderTable &table, std::string_view imsi,
                   ProviderChoice &choice);

// The table's footprint in read-only data: its rows and its strings.
constexpr size_t table_bytes(const ProviderTable &table) {
  return table.count * sizeof(ProviderEntry) + table.strings_size;
}

}  // namespace auto_apn

#endif  // LIB3G_FW_AUTO_APN_PROVIDER_TABLE_H
