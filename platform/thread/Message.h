#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zo {

// The parameter types of a message. They are 64 bits wide so that a pointer or
// a window handle fits either parameter; values that cross a process boundary
// must not be pointers.
using WParam = std::uint64_t;
using LParam = std::int64_t;
using LResult = std::int64_t;

// A thread's identity as other threads address it (the kernel's thread id).
using ThreadId = std::uint32_t;

// Names a window anywhere in the user's session. A handle is a non-zero 32-bit
// value; the queue layer only carries it and compares it, the window layer
// gives it meaning. Handle 0 means "no window": a message with it is a thread
// message.
class WindowHandle {
public:
    constexpr WindowHandle() = default;
    constexpr explicit WindowHandle(std::uint32_t value) : value_(value) {}

    constexpr std::uint32_t value() const { return value_; }
    constexpr explicit operator bool() const { return value_ != 0; }
    friend constexpr bool operator==(WindowHandle, WindowHandle) = default;

private:
    std::uint32_t value_ = 0;
};

// One message: the window it is for (none for a thread message), its number,
// its two parameters, and the tick count (milliseconds, see GetTickCount) at
// which it was posted or, for a timer message, at which the tick fell due.
struct Message {
    WindowHandle hwnd;
    std::uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    std::uint32_t time = 0;
};

// Message numbers the queue itself knows. They keep their Windows values; the
// window messages are in platform/window/WindowMessages.h.
inline constexpr std::uint32_t WM_NULL = 0x0000;
inline constexpr std::uint32_t WM_QUIT = 0x0012;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_APP = 0x8000;

// PeekMessage flags.
inline constexpr std::uint32_t PM_NOREMOVE = 0x0000;
inline constexpr std::uint32_t PM_REMOVE = 0x0001;

// GetQueueStatus flags.
inline constexpr std::uint32_t QS_POSTMESSAGE = 0x0008;
inline constexpr std::uint32_t QS_TIMER = 0x0010;
inline constexpr std::uint32_t QS_SENDMESSAGE = 0x0040;

// A time-out that never ends.
inline constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

}  // namespace zo

template <>
struct std::hash<zo::WindowHandle> {
    std::size_t operator()(zo::WindowHandle handle) const noexcept {
        return std::hash<std::uint32_t>()(handle.value());
    }
};
