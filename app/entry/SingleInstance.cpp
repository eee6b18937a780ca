#include "app/entry/SingleInstance.h"

#include <cstdlib>
#include <functional>

#include "app/view/AppView.h"
#include "platform/trace/Trace.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"

namespace zo {

std::string SingleInstance::MutexName() {
    std::string name = kSingleInstanceMutex;
    if (const char* folder = std::getenv("VX4SKYPE_WINDOW_DIR"); folder != nullptr && *folder) {
        name += "-" + std::to_string(std::hash<std::string>()(folder) & 0xFFFFFFFFu);
    }
    return name;
}

SingleInstance::SingleInstance() : mutex_(NamedMutex::Open(MutexName())) {
    if (!mutex_) {
        Trace("single instance: no mutex; running as the first instance");
        return;
    }
    first_ = WaitObtained(mutex_->Wait(0));
}

bool HandOverToFirstInstance(const std::string& title, const std::string& openPath) {
    const WindowHandle window = FindWindow(nullptr, title.c_str());
    if (!window) {
        return false;
    }
    SetForegroundWindow(window);
    ShowWindow(window, SW_RESTORE);
    // The tray's "open": a window hidden in the tray comes out as well.
    PostMessage(window, WM_COMMAND, kCommandOpen, 0);
    if (!openPath.empty()) {
        COPYDATASTRUCT data;
        data.dwData = kOpenFileMessage;
        data.cbData = static_cast<std::uint32_t>(openPath.size() + 1);
        data.lpData = openPath.c_str();
        // WM_COPYDATA's own window parameter names the sender; a second
        // instance has none, which the first does not need.
        SendMessageTimeout(window, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data), 5000, nullptr);
    }
    return true;
}

}  // namespace zo
