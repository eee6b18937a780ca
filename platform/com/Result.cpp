/*
 * Formats the result's bits as fixed-width hex, e.g. E_FAIL as "0x80004005".
 */
#include "platform/com/Result.h"

#include <cstdio>

namespace zo {

std::string FormatResult(HRESULT result) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(result));
    return text;
}

}  // namespace zo
