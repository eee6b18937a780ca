#include "platform/window/Dialog.h"

#include <string>

#include "platform/thread/ThreadMessages.h"
#include "platform/trace/Trace.h"
#include "platform/window/WindowMessaging.h"
#include "platform/window/WindowRegistry.h"

namespace zo {

using window_internal::WindowRegistry;

LResult RunModalLoop(WindowHandle hwnd) {
    auto& registry = WindowRegistry::Instance();
    auto window = registry.Find(hwnd);
    if (!window || !window->owner->IsCurrentThread()) {
        Trace("RunModalLoop: window " + std::to_string(hwnd.value()) +
              " is not a window of this thread");
        return -1;
    }
    {
        std::lock_guard lock(registry.mutex());
        ++window->modalLoops;
    }
    for (;;) {
        {
            std::lock_guard lock(registry.mutex());
            if (window->endRequested || window->destroyed) {
                break;
            }
        }
        Message message;
        const int got = GetMessage(message);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (got < 0) {
            break;
        }
        DispatchMessage(message);
    }
    std::lock_guard lock(registry.mutex());
    --window->modalLoops;
    const LResult result = window->endRequested ? window->endResult : -1;
    window->endRequested = false;
    return result;
}

bool EndDialog(WindowHandle hwnd, LResult result) {
    auto& registry = WindowRegistry::Instance();
    auto window = registry.Find(hwnd);
    if (!window) {
        return false;
    }
    {
        std::lock_guard lock(registry.mutex());
        window->endRequested = true;
        window->endResult = result;
    }
    // The loop may be waiting inside GetMessage (the request may come from a
    // sent message, or from another thread); this makes it look again.
    window->owner->Post(Message{WindowHandle(), WM_NULL, 0, 0, 0});
    return true;
}

LResult DialogBox(const WindowOptions& options, WindowProcedure procedure) {
    WindowOptions hidden = options;
    hidden.visible = false;
    const WindowHandle hwnd = CreateWindow(hidden, std::move(procedure));
    if (!hwnd) {
        return -1;
    }
    SendMessage(hwnd, WM_INITDIALOG, 0, 0);
    if (options.visible && IsWindow(hwnd)) {
        ShowWindow(hwnd, SW_SHOW);
    }
    const LResult result = RunModalLoop(hwnd);
    DestroyWindow(hwnd);
    return result;
}

}  // namespace zo
