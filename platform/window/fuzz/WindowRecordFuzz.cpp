// Fuzz target for window records as another process may leave them in the
// window-service folder: any bytes decode into one window or are refused, and
// a decoded window survives encoding and decoding again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/window/PublishedWindow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using namespace zo::window_internal;
    const auto window = DecodeWindowRecord(bytes);
    if (!window) {
        return 0;
    }
    const auto again = DecodeWindowRecord(EncodeWindowRecord(*window));
    if (!again || again->handle != window->handle || again->socketName != window->socketName ||
        again->className != window->className || again->title != window->title ||
        again->visible != window->visible || again->minimized != window->minimized ||
        again->stamp != window->stamp) {
        std::abort();
    }
    return 0;
}
