/*
 * Implements the local window calls over the shared WindowRegistry, where each window is a
 * WindowRecord whose fields are read and written under the registry's mutex and whose procedure
 * runs through CallProcedure. A new window's parent, DestroyWindow and window timers all go
 * through FindOwned, so they work only on the calling thread's windows. Destruction marks the
 * record, sends WM_DESTROY from the top down and WM_NCDESTROY from the bottom up, and removes each
 * record right after its own WM_NCDESTROY. ShowWindow turns a command into WM_SHOWWINDOW,
 * WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED, and commits the new state between the last two.
 * Window owns one handle and destroys it when it goes out of scope or is replaced.
 */
#include "platform/window/Window.h"

#include <atomic>
#include <string>
#include <utility>

#include "platform/thread/CurrentThread.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/trace/Trace.h"
#include "platform/window/WindowMessaging.h"
#include "platform/window/WindowRegistry.h"

namespace zo {

using window_internal::CallProcedure;
using window_internal::WindowRecord;
using window_internal::WindowRegistry;

namespace {

// Returns null both when no window has this handle and when another thread owns it. Only the
// second case is traced, so the result alone does not tell them apart.
std::shared_ptr<WindowRecord> FindOwned(WindowHandle hwnd, const char* caller) {
    auto window = WindowRegistry::Instance().Find(hwnd);
    if (window && !window->owner->IsCurrentThread()) {
        Trace(std::string(caller) + ": window " + std::to_string(hwnd.value()) +
              " belongs to another thread");
        return nullptr;
    }
    return window;
}

// Copies the live child records while holding the lock, so the procedures called afterwards run
// without it; child handles that are no longer in the table are skipped.
std::vector<std::shared_ptr<WindowRecord>> ChildrenOf(const std::shared_ptr<WindowRecord>& window) {
    auto& registry = WindowRegistry::Instance();
    std::vector<std::shared_ptr<WindowRecord>> children;
    std::lock_guard lock(registry.mutex());
    for (WindowHandle child : window->children) {
        if (auto record = registry.FindLocked(child)) {
            children.push_back(std::move(record));
        }
    }
    return children;
}

// WM_DESTROY goes to a window before its children.
void SendDestroy(const std::shared_ptr<WindowRecord>& window) {
    CallProcedure(window, WM_DESTROY, 0, 0);
    for (const auto& child : ChildrenOf(window)) {
        SendDestroy(child);
    }
}

// WM_NCDESTROY goes to the children first; each window leaves the table right
// after its own.
void SendNcDestroyAndRemove(const std::shared_ptr<WindowRecord>& window) {
    for (const auto& child : ChildrenOf(window)) {
        SendNcDestroyAndRemove(child);
    }
    CallProcedure(window, WM_NCDESTROY, 0, 0);
    window->owner->KillTimers(window->handle);
    // Removal comes after WM_NCDESTROY, so while the procedure handles that message its handle
    // still resolves through Find and IsWindow.
    WindowRegistry::Instance().Remove(window->handle);
}

}  // namespace

WindowHandle CreateWindow(const WindowOptions& options, WindowProcedure procedure) {
    auto& registry = WindowRegistry::Instance();
    std::shared_ptr<WindowRecord> parent;
    if (options.parent) {
        parent = FindOwned(options.parent, "CreateWindow");
        if (!parent) {
            Trace("CreateWindow: parent " + std::to_string(options.parent.value()) +
                  " is not a window of this thread");
            return {};
        }
    }
    // The record is in the table before WM_CREATE, so the procedure can already use its own
    // handle.
    auto window = registry.Add(options, std::move(procedure));
    if (!window) {
        return {};
    }
    if (parent) {
        std::lock_guard lock(registry.mutex());
        parent->children.push_back(window->handle);
    }
    // A WM_CREATE answer of -1 refuses creation: the half-made window is destroyed and the caller
    // gets a null handle.
    if (CallProcedure(window, WM_CREATE, 0, 0) == -1) {
        Trace("CreateWindow: window of class \"" + options.className + "\" refused creation");
        DestroyWindow(window->handle);
        return {};
    }
    // The procedure may destroy its own window during WM_CREATE or during the show, hence the
    // IsWindow checks before showing and before returning the handle.
    if (options.visible && IsWindow(window->handle)) {
        ShowWindow(window->handle, SW_SHOW);
    }
    return IsWindow(window->handle) ? window->handle : WindowHandle();
}

bool DestroyWindow(WindowHandle hwnd) {
    auto window = FindOwned(hwnd, "DestroyWindow");
    if (!window) {
        return false;
    }
    auto& registry = WindowRegistry::Instance();
    {
        std::lock_guard lock(registry.mutex());
        // The destroying flag makes a second DestroyWindow return false instead of sending the
        // messages again, for example one called from a procedure handling WM_DESTROY.
        if (window->destroying) {
            return false;
        }
        window->destroying = true;
        window->visible = false;
    }
    SendDestroy(window);
    SendNcDestroyAndRemove(window);
    // A modal loop for the window may be waiting for messages; it looks again.
    window->owner->Wake();
    return true;
}

LResult DefWindowProc(WindowHandle hwnd, std::uint32_t message, WParam wParam, LParam) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of a system command's wParam are masked off before it is compared
            // with SC_CLOSE.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                // Going through WM_CLOSE lets the window's own procedure decide; only the default
                // handling of WM_CLOSE destroys the window.
                SendMessage(hwnd, WM_CLOSE, 0, 0);
            }
            return 0;
        default:
            return 0;
    }
}

bool ShowWindow(WindowHandle hwnd, int command) {
    auto& registry = WindowRegistry::Instance();
    auto window = registry.Find(hwnd);
    if (!window) {
        return false;
    }
    // The old state is captured under the lock; every message below is sent with the lock
    // released.
    bool wasVisible = false;
    bool wasMinimized = false;
    {
        std::lock_guard lock(registry.mutex());
        wasVisible = window->visible;
        wasMinimized = window->minimized;
    }
    bool visible = true;
    // Example: SW_SHOW on a hidden, minimized window keeps minimized true and only turns
    // visibility on. SW_RESTORE on a visible, minimized window only clears minimized, so no
    // WM_SHOWWINDOW is sent.
    bool minimized = wasMinimized;
    switch (command) {
        case SW_HIDE:
            visible = false;
            break;
        case SW_SHOW:
        case SW_SHOWNA:
            break;
        case SW_SHOWNORMAL:
        case SW_SHOWNOACTIVATE:
        case SW_RESTORE:
        case SW_SHOWDEFAULT:
        case SW_SHOWMAXIMIZED:
            minimized = false;
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
            minimized = true;
            break;
        default:
            Trace("ShowWindow: unknown command " + std::to_string(command));
            // An unknown command changes nothing and still answers with the earlier visibility.
            return wasVisible;
    }
    if (visible == wasVisible && minimized == wasMinimized) {
        return wasVisible;
    }
    if (visible != wasVisible) {
        SendMessage(hwnd, WM_SHOWWINDOW, visible ? 1 : 0, 0);
    }
    // The procedure may change position.flags during WM_WINDOWPOSCHANGING. The visibility
    // committed below follows the flags it leaves there, while minimized follows the command.
    WINDOWPOS position;
    position.hwnd = hwnd;
    position.flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    if (visible != wasVisible) {
        position.flags |= visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
    }
    SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LParam>(&position));
    {
        std::lock_guard lock(registry.mutex());
        // If the window began or finished being destroyed while the messages above were handled,
        // its state is left alone and WM_WINDOWPOSCHANGED is not sent.
        if (window->destroyed || window->destroying) {
            return wasVisible;
        }
        window->minimized = minimized;
        if ((position.flags & SWP_SHOWWINDOW) != 0) {
            window->visible = true;
        } else if ((position.flags & SWP_HIDEWINDOW) != 0) {
            window->visible = false;
        }
    }
    SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LParam>(&position));
    return wasVisible;
}

bool IsWindow(WindowHandle hwnd) {
    auto window = WindowRegistry::Instance().Find(hwnd);
    return window != nullptr;
}

bool IsWindowVisible(WindowHandle hwnd) {
    auto& registry = WindowRegistry::Instance();
    std::lock_guard lock(registry.mutex());
    auto window = registry.FindLocked(hwnd);
    if (!window) {
        return false;
    }
    // A window counts as visible only if it and every ancestor are visible; the walk ends when a
    // parent handle finds no record.
    for (; window; window = registry.FindLocked(window->parent)) {
        if (!window->visible) {
            return false;
        }
    }
    return true;
}

bool IsIconic(WindowHandle hwnd) {
    auto& registry = WindowRegistry::Instance();
    std::lock_guard lock(registry.mutex());
    auto window = registry.FindLocked(hwnd);
    return window && window->minimized;
}

WindowHandle GetParent(WindowHandle hwnd) {
    auto window = WindowRegistry::Instance().Find(hwnd);
    return window ? window->parent : WindowHandle();
}

WindowHandle GetDlgItem(WindowHandle parent, int id) {
    auto& registry = WindowRegistry::Instance();
    std::lock_guard lock(registry.mutex());
    auto window = registry.FindLocked(parent);
    if (!window) {
        return {};
    }
    // Only direct children are searched, in the order they were added, and the first child with a
    // matching id wins.
    for (WindowHandle child : window->children) {
        auto record = registry.FindLocked(child);
        if (record && record->id == id) {
            return child;
        }
    }
    return {};
}

int GetDlgCtrlID(WindowHandle hwnd) {
    auto window = WindowRegistry::Instance().Find(hwnd);
    return window ? window->id : 0;
}

std::string GetWindowText(WindowHandle hwnd) {
    auto& registry = WindowRegistry::Instance();
    std::lock_guard lock(registry.mutex());
    auto window = registry.FindLocked(hwnd);
    return window ? window->title : std::string();
}

bool SetWindowText(WindowHandle hwnd, const std::string& text) {
    auto& registry = WindowRegistry::Instance();
    std::lock_guard lock(registry.mutex());
    auto window = registry.FindLocked(hwnd);
    if (!window) {
        return false;
    }
    window->title = text;
    return true;
}

std::string GetClassName(WindowHandle hwnd) {
    auto window = WindowRegistry::Instance().Find(hwnd);
    return window ? window->className : std::string();
}

ThreadId GetWindowThreadId(WindowHandle hwnd) {
    auto window = WindowRegistry::Instance().Find(hwnd);
    return window ? window->owner->threadId() : 0;
}

WindowHandle FindWindow(const char* className, const char* title) {
    auto& registry = WindowRegistry::Instance();
    // The lock is held for each record while its fields are compared. A null className or title
    // matches any value, and the first match in TopLevel's order is returned.
    for (const auto& window : registry.TopLevel()) {
        std::lock_guard lock(registry.mutex());
        if (window->destroyed) {
            continue;
        }
        if ((className == nullptr || window->className == className) &&
            (title == nullptr || window->title == title)) {
            return window->handle;
        }
    }
    return {};
}

namespace {
// The foreground is only a handle value remembered for the whole process; if that window is gone,
// it reads back as a null handle.
std::atomic<std::uint32_t> foreground{0};
}

bool SetForegroundWindow(WindowHandle hwnd) {
    if (!IsWindow(hwnd)) {
        return false;
    }
    foreground = hwnd.value();
    return true;
}

WindowHandle GetForegroundWindow() {
    const WindowHandle hwnd(foreground.load());
    return IsWindow(hwnd) ? hwnd : WindowHandle();
}

// A null handle makes a thread timer. A window timer needs a window owned by the caller and a
// nonzero id, and 0 means failure.
std::uint64_t SetTimer(WindowHandle hwnd, std::uint64_t id, std::uint32_t periodMs) {
    if (!hwnd) {
        return SetThreadTimer(id, periodMs);
    }
    auto window = FindOwned(hwnd, "SetTimer");
    if (!window || id == 0) {
        return 0;
    }
    return window->owner->SetTimer(hwnd, id, periodMs);
}

bool KillTimer(WindowHandle hwnd, std::uint64_t id) {
    if (!hwnd) {
        return KillThreadTimer(id);
    }
    auto window = WindowRegistry::Instance().Find(hwnd);
    return window && window->owner->KillTimer(hwnd, id);
}

Window::Window(const WindowOptions& options, WindowProcedure procedure)
    : handle_(CreateWindow(options, std::move(procedure))) {}

Window::~Window() {
    Destroy();
}

// Moving takes the other Window's handle and leaves it null, so only one Window destroys a given
// window.
Window::Window(Window&& other) noexcept : handle_(other.Release()) {}

Window& Window::operator=(Window&& other) noexcept {
    if (this != &other) {
        Destroy();
        handle_ = other.Release();
    }
    return *this;
}

void Window::Destroy() {
    if (handle_) {
        DestroyWindow(handle_);
        handle_ = {};
    }
}

// Hands the handle back without destroying the window, and from then on the caller owns it.
WindowHandle Window::Release() {
    return std::exchange(handle_, WindowHandle());
}

}  // namespace zo
