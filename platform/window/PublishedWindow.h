#pragma once

// Internal to platform/window: the record of a top-level window that its
// process publishes in the window-service folder (WindowService.h). Other
// processes of the user read it, so decoding takes any bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/thread/Message.h"

namespace zo::window_internal {

// What other processes know of a top-level window.
struct PublishedWindow {
    WindowHandle handle;
    std::string socketName;  // File name of the owning thread's socket in the folder.
    std::string className;
    std::string title;
    bool visible = false;
    bool minimized = false;
    std::uint64_t stamp = 0;  // Monotonic creation time: orders windows of the session.
};

// Turns a record into its file contents and back. Decoding refuses (nothing)
// bytes that are not one whole record.
std::string EncodeWindowRecord(const PublishedWindow& window);
std::optional<PublishedWindow> DecodeWindowRecord(std::string_view bytes);

}  // namespace zo::window_internal
