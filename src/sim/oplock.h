// The operator lock's comparison of an IMSI with one allowed operator.
#ifndef LIB3G_SIM_OPLOCK_H
#define LIB3G_SIM_OPLOCK_H

#include <string_view>

namespace lib3g {

// Whether imsi ("510101234567890") begins with mcc ("510") followed by mnc
// ("10"). An entry with an empty MCC or MNC allows nothing.
bool imsi_allowed(std::string_view imsi, std::string_view mcc,
                  std::string_view mnc);

}  // namespace lib3g

#endif  // LIB3G_SIM_OPLOCK_H
