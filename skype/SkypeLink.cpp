/*
 * Implements the sending half of the Skype link over window messages. Register obtains the two
 * message numbers, BroadcastDiscover announces the own window, and SendSkypeCommand delivers text
 * as WM_COPYDATA with one rediscover-and-retry step. SkypeIsInstalled is a separate registry and
 * file check.
 */
#include "skype/SkypeLink.h"

#include <string>

#include "platform/registry/Registry.h"
#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"
#include "platform/window/RegisteredMessages.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SkypeText.h"

namespace zo {

void SkypeLink::Register() {
    discoverMessage_ = RegisterWindowMessage("SkypeControlAPIDiscover");
    attachMessage_ = RegisterWindowMessage("SkypeControlAPIAttach");
}

int SkypeLink::BroadcastDiscover(WindowHandle ownWindow) {
    ownWindow_ = ownWindow;
    // The own window is recorded first because every later SendCopyData passes ownWindow_ as the
    // sender.
    return SendMessage(HWND_BROADCAST, discoverMessage_, ownWindow.value(), 0) != 0 ? 1 : 0;
}

int SkypeLink::SendCopyData(WindowHandle target, const std::string& text) const {
    COPYDATASTRUCT data;
    data.dwData = 0;
    // The size counts the terminating NUL that c_str provides, so the receiver gets the text as a
    // C string.
    data.cbData = static_cast<std::uint32_t>(text.size() + 1);
    data.lpData = text.c_str();
    return SendMessage(target, WM_COPYDATA, ownWindow_.value(), reinterpret_cast<LParam>(&data)) !=
                   0
               ? 1
               : 0;
}

int SkypeLink::SendSkypeCommand(std::string_view command) {
    if (!skypeWindow_ || !ownWindow_ || command.size() >= kCommandLimit) {
        return 0;
    }
    // Each call keeps its own text and target: Skype's notifications may run
    // handlers that send commands of their own while this one waits.
    const std::string text = OutgoingText(command);
    if (text.empty()) {
        return 0;
    }
    const WindowHandle target = skypeWindow_;
    if (SendCopyData(target, text) != 0) {
        return 1;
    }
    Trace("SendSkypeCommand: Skype refused a command; discovering again");
    // The retry below goes to the saved target, not to any window that a new attach may have
    // stored.
    BroadcastDiscover(ownWindow_);
    if (SendCopyData(target, text) != 0) {
        return 1;
    }
    // An attach that arrived meanwhile named a window that still counts.
    if (skypeWindow_ == target) {
        skypeWindow_ = WindowHandle();
    }
    Trace("SendSkypeCommand: Skype window forgotten after a failed resend");
    return 0;
}

int SkypeIsInstalled() {
    static constexpr std::string_view kKey = "Software\\Skype\\Phone";
    for (RegistryHive hive : {RegistryHive::CurrentUser, RegistryHive::LocalMachine}) {
        std::string path;
        // The first hive that yields the value decides: a current-user path that names no file
        // gives 0 without consulting the machine hive.
        if (Registry::Default().ReadString(hive, kKey, "SkypePath", path) == RegStatus::Success) {
            return FileExists(path) ? 1 : 0;
        }
    }
    return 0;
}

}  // namespace zo
