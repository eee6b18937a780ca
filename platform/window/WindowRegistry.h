#pragma once

// Internal to platform/window: the process's table of windows.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/thread/MessageQueue.h"
#include "platform/window/Window.h"

namespace zo::window_internal {

// How a handle is built: the process tag in the upper 12 bits (never 0, so no
// handle is 0 or HWND_BROADCAST), the window number in the lower 20 bits.
inline constexpr int kWindowNumberBits = 20;
inline constexpr std::uint32_t kWindowNumberMask = (1u << kWindowNumberBits) - 1;
inline constexpr std::uint32_t kProcessTagLimit = 1u << (32 - kWindowNumberBits);

// This process's tag. FIXME: derived from the process id for now; once handles
// travel between processes, the tag must be claimed in the user's runtime
// folder so that no two live processes share one.
std::uint32_t LocalProcessTag();
inline std::uint32_t ProcessTagOf(WindowHandle hwnd) {
    return hwnd.value() >> kWindowNumberBits;
}

struct WindowRecord {
    WindowHandle handle;
    std::shared_ptr<MessageQueue> owner;
    WindowProcedure procedure;
    std::string className;
    WindowHandle parent;
    int id = 0;
    std::uint64_t creationOrder = 0;

    // Guarded by WindowRegistry::mutex().
    std::string title;
    bool visible = false;
    bool minimized = false;
    bool destroying = false;
    std::vector<WindowHandle> children;
    LResult endResult = 0;

    // Also read by a waiting modal loop without the registry lock; written
    // with it held.
    std::atomic<bool> destroyed{false};
    std::atomic<bool> endRequested{false};
};

class WindowRegistry {
public:
    static WindowRegistry& Instance();

    std::mutex& mutex() { return mutex_; }

    // Enters a new window owned by the calling thread; fails (null) when no
    // window number is free.
    std::shared_ptr<WindowRecord> Add(const WindowOptions& options, WindowProcedure procedure);
    // The live window with that handle, or null. A window whose thread has
    // ended counts as gone.
    std::shared_ptr<WindowRecord> Find(WindowHandle hwnd);
    // Same, for callers that hold mutex().
    std::shared_ptr<WindowRecord> FindLocked(WindowHandle hwnd);
    // Takes the window out of the table and marks it destroyed.
    void Remove(WindowHandle hwnd);
    // Live top-level windows in creation order.
    std::vector<std::shared_ptr<WindowRecord>> TopLevel();

private:
    WindowRegistry() = default;
    void RemoveLocked(WindowHandle hwnd);

    std::mutex mutex_;
    std::unordered_map<std::uint32_t, std::shared_ptr<WindowRecord>> windows_;
    std::uint32_t nextNumber_ = 1;
    std::uint64_t nextCreationOrder_ = 1;
};

// Calls the procedure (DefWindowProc when it has none) unless the window is
// already destroyed. Owning thread only.
LResult CallProcedure(const std::shared_ptr<WindowRecord>& window, std::uint32_t message,
                      WParam wParam, LParam lParam);

}  // namespace zo::window_internal
