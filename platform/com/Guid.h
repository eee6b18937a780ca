#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zo {

// A 128-bit globally unique identifier in the layout of the Windows GUID:
// one 32-bit, two 16-bit and eight single-byte fields. Class ids, interface ids,
// media types and device categories are all of this kind.
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;
    friend constexpr auto operator<=>(const Guid&, const Guid&) = default;

    // Parses the 36-character form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" at compile
    // time; a malformed literal does not compile.
    static consteval Guid FromLiteral(std::string_view text);
};

using IID = Guid;
using CLSID = Guid;

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional, hex digits in
// either case). Anything else, including surrounding spaces, gives nothing.
std::optional<Guid> ParseGuid(std::string_view text);

// The registry form: braces, upper-case hex digits.
std::string FormatGuid(const Guid& guid);

namespace guid_detail {

consteval int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw "not a hex digit";
}

consteval std::uint32_t Hex(std::string_view text, std::size_t at, std::size_t digits) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i)
        value = value * 16 + HexDigit(text[at + i]);
    return value;
}

}  // namespace guid_detail

consteval Guid Guid::FromLiteral(std::string_view text) {
    using guid_detail::Hex;
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        throw "malformed GUID literal";
    }
    Guid guid;
    guid.data1 = Hex(text, 0, 8);
    guid.data2 = static_cast<std::uint16_t>(Hex(text, 9, 4));
    guid.data3 = static_cast<std::uint16_t>(Hex(text, 14, 4));
    guid.data4[0] = static_cast<std::uint8_t>(Hex(text, 19, 2));
    guid.data4[1] = static_cast<std::uint8_t>(Hex(text, 21, 2));
    for (std::size_t i = 0; i < 6; ++i) {
        guid.data4[2 + i] = static_cast<std::uint8_t>(Hex(text, 24 + 2 * i, 2));
    }
    return guid;
}

inline constexpr Guid GUID_NULL{};

}  // namespace zo
