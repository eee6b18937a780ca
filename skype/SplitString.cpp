/*
 * Splits a text at a substring separator, trimming the six C white-space characters around each
 * part. The trim helpers narrow views without copying, and only the finished parts become strings.
 */
#include "skype/SplitString.h"

namespace zo {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view LeftTrimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view RightTrimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::vector<std::string> SplitString(std::string_view text, std::string_view separator, int limit) {
    std::vector<std::string> parts;
    std::string_view rest = text;
    for (;;) {
        // Trimming the rest each round collapses runs of a space separator: "a  b" at " " gives
        // {"a", "b"}.
        rest = RightTrimmed(LeftTrimmed(rest));
        const std::size_t at = separator.empty() ? std::string_view::npos : rest.find(separator);
        if (at == std::string_view::npos) {
            parts.emplace_back(rest);
            return parts;
        }
        parts.emplace_back(RightTrimmed(rest.substr(0, at)));
        // A separator ending the text adds no empty last part: "a," at "," gives {"a"}.
        if (at + separator.size() == rest.size()) {
            return parts;
        }
        rest = rest.substr(at + separator.size());
        // Checked after a part is added: with limit 1, "a b c" at " " gives {"a", "b c"}.
        if (limit > 0 && static_cast<int>(parts.size()) >= limit) {
            parts.emplace_back(LeftTrimmed(rest));
            return parts;
        }
    }
}

}  // namespace zo
