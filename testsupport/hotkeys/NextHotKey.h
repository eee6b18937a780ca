#pragma once

// For hot-key tests: waiting for a WM_HOTKEY on the test's own thread.

#include <chrono>
#include <optional>
#include <thread>

#include "platform/thread/ThreadMessages.h"
#include "platform/window/Window.h"

namespace zo::testing {

// The next WM_HOTKEY for the window, read from this thread's queue; none when
// the limit (which only ends a broken test) passes.
inline std::optional<Message> NextHotKey(WindowHandle window) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    Message message;
    while (std::chrono::steady_clock::now() < limit) {
        if (PeekMessage(message, window, WM_HOTKEY, WM_HOTKEY, PM_REMOVE)) {
            return message;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

}  // namespace zo::testing
