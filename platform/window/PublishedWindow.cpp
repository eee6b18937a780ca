/*
 * Turns a published window into one text header line and back. The header holds seven numbers, and
 * the socket name, class name and title follow it back to back. Because the header carries the
 * string lengths, the strings may hold any bytes, spaces and newlines included. Decoding checks
 * every field and length before it fills in the record.
 */
#include "platform/window/PublishedWindow.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace zo::window_internal {
namespace {

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, value);
    // The field must be a number of the type and nothing else: an empty field, trailing text or a
    // value out of range fails.
    return error == std::errc() && stop == end;
}

}  // namespace

std::string EncodeWindowRecord(const PublishedWindow& window) {
    std::ostringstream out;
    // Handle 5, visible, not minimized, stamp 100, socket "s1", class "C" and an empty title give
    // "ZOW1 5 1 0 100 2 1 0\ns1C".
    out << "ZOW1 " << window.handle.value() << ' ' << (window.visible ? 1 : 0) << ' '
        << (window.minimized ? 1 : 0) << ' ' << window.stamp << ' ' << window.socketName.size()
        << ' ' << window.className.size() << ' ' << window.title.size() << '\n'
        << window.socketName << window.className << window.title;
    return out.str();
}

std::optional<PublishedWindow> DecodeWindowRecord(std::string_view bytes) {
    const std::size_t newline = bytes.find('\n');
    if (newline == std::string_view::npos || !bytes.starts_with("ZOW1 ")) {
        return std::nullopt;
    }
    std::string_view header = bytes.substr(5, newline - 5);
    std::vector<std::string_view> fields;
    while (!header.empty()) {
        const std::size_t space = header.find(' ');
        fields.push_back(header.substr(0, space));
        // A doubled space leaves an empty field, which then fails to parse.
        header = space == std::string_view::npos ? std::string_view() : header.substr(space + 1);
    }
    std::uint32_t handle = 0;
    int visible = 0;
    int minimized = 0;
    PublishedWindow window;
    std::size_t lengths[3] = {};
    if (fields.size() != 7 || !ParseNumber(fields[0], handle) || handle == 0 ||
        !ParseNumber(fields[1], visible) || !ParseNumber(fields[2], minimized) ||
        !ParseNumber(fields[3], window.stamp) || !ParseNumber(fields[4], lengths[0]) ||
        !ParseNumber(fields[5], lengths[1]) || !ParseNumber(fields[6], lengths[2])) {
        return std::nullopt;
    }
    std::string_view body = bytes.substr(newline + 1);
    // The lengths are compared with what remains rather than added up, so huge values cannot wrap.
    // The title must take exactly the rest, so trailing bytes are refused.
    if (lengths[0] > body.size() || lengths[1] > body.size() - lengths[0] ||
        lengths[2] != body.size() - lengths[0] - lengths[1]) {
        return std::nullopt;
    }
    window.handle = WindowHandle(handle);
    window.visible = visible != 0;
    window.minimized = minimized != 0;
    window.socketName = std::string(body.substr(0, lengths[0]));
    window.className = std::string(body.substr(lengths[0], lengths[1]));
    window.title = std::string(body.substr(lengths[0] + lengths[1]));
    return window;
}

}  // namespace zo::window_internal
