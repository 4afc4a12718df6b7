// The firmware tools are built without exceptions and load without the C++
// runtime, but std::string_view reports a position past its end through
// this libstdc++ hook (an unoptimised build keeps the call). Such a
// position is a programming error; end as an uncaught exception would.
#include <cstdlib>

namespace std {
void __throw_out_of_range_fmt(const char *, ...) { std::abort(); }
}  // namespace std
