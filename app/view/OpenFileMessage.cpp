/*
 * Lets only a 2025 sent through SendOpenFileMessage on this thread have its path read back.
 */
#include "app/view/OpenFileMessage.h"

#include "app/view/AppView.h"
#include "platform/window/WindowMessaging.h"

namespace zo {

namespace {

thread_local const std::string* sending = nullptr;

}  // namespace

LResult SendOpenFileMessage(WindowHandle window, const std::string& path) {
    // Saving and restoring the outer pointer lets a 2025 handler send another 2025 without losing
    // the first.
    const std::string* outer = sending;
    sending = &path;
    const LResult result =
        SendMessage(window, kOpenFileMessage, reinterpret_cast<WParam>(&path), 0);
    sending = outer;
    return result;
}

bool OpenFileMessagePath(WParam wParam, std::string& path) {
    if (sending == nullptr || reinterpret_cast<WParam>(sending) != wParam) {
        return false;
    }
    path = *sending;
    return true;
}

}  // namespace zo
