/*
 * Parses and formats GUID text as 8-4-4-4-12 hex groups. Parsing accepts the text with or without
 * braces and fills data1, data2, data3 and the eight data4 bytes. Formatting always writes braces
 * and upper-case digits.
 */
#include "platform/com/Guid.h"

#include <cstdio>

namespace zo {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Callers have already checked the length, so the indexes stay in range; for example, "1A" gives
// 1*16 + 10 = 26.
bool ReadHex(std::string_view text, std::size_t at, std::size_t digits, std::uint32_t& value) {
    value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        int digit = HexValue(text[at + i]);
        if (digit < 0)
            return false;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

}  // namespace

std::optional<Guid> ParseGuid(std::string_view text) {
    // Text of 38 characters must be braced; the 36 inside are then checked like unbraced text.
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        return std::nullopt;
    }
    Guid guid;
    std::uint32_t part = 0;
    if (!ReadHex(text, 0, 8, guid.data1))
        return std::nullopt;
    if (!ReadHex(text, 9, 4, part))
        return std::nullopt;
    guid.data2 = static_cast<std::uint16_t>(part);
    if (!ReadHex(text, 14, 4, part))
        return std::nullopt;
    guid.data3 = static_cast<std::uint16_t>(part);
    // Two data4 bytes sit before the dash at 23 and six after it, two digits each.
    static constexpr std::size_t kByteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (std::size_t i = 0; i < 8; ++i) {
        if (!ReadHex(text, kByteAt[i], 2, part))
            return std::nullopt;
        guid.data4[i] = static_cast<std::uint8_t>(part);
    }
    return guid;
}

std::string FormatGuid(const Guid& guid) {
    // 38 characters plus the terminating null.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2],
                  guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

}  // namespace zo
