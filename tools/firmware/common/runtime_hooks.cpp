// The firmware programs are built without exceptions and link without the
// C++ runtime, but std::string_view reports a position past its end
// through this libstdc++ hook. Such a position is a programming error (the
// programs narrow their views within bounds); end as an uncaught exception
// would.
#include <cstdlib>

namespace std {
void __throw_out_of_range_fmt(const char *, ...) { std::abort(); }
}  // namespace std
