#include "platform/window/Dialog.h"

#include <string>

#include "platform/thread/MessageQueue.h"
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
    // Checked whenever the queue wakes, so an end requested by a sent message
    // or by another thread is seen without a message to carry it.
    auto ended = [&window] { return window->endRequested.load() || window->destroyed.load(); };
    auto queue = window->owner;
    for (;;) {
        Message message;
        const int got = queue->Get(message, {}, ended);
        if (got == MessageQueue::kStopped || got < 0) {
            break;
        }
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        DispatchMessage(message);
        if (ended()) {
            break;
        }
    }
    std::lock_guard lock(registry.mutex());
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
        window->endResult = result;
        window->endRequested = true;
    }
    // The loop may be waiting for messages (the request may come from a sent
    // message, or from another thread); this makes it look again.
    window->owner->Wake();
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
