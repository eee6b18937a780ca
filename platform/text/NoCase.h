#pragma once

#include <algorithm>
#include <string_view>

namespace zo {

// Names the system matches without regard to case (device names, package
// tags, file extensions, registry keys, filter names) compare their ASCII
// letters case-blind and every other byte as it is, whatever the locale.

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return AsciiLower(x) == AsciiLower(y);
           });
}

constexpr bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The order of an ordered container keyed case-blind; bytes compare unsigned.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) {
                                                return static_cast<unsigned char>(AsciiLower(x)) <
                                                       static_cast<unsigned char>(AsciiLower(y));
                                            });
    }
};

}  // namespace zo
