#pragma once

#include <cstdint>
#include <string_view>

namespace zo {

// A message number for a name, in 0xC000-0xFFFF: the same name (compared
// without regard to ASCII case) always gives the same number. Returns 0 for an
// empty name or when the range is used up. Any thread. Numbers agree within
// this process.
std::uint32_t RegisterWindowMessage(std::string_view name);

}  // namespace zo
