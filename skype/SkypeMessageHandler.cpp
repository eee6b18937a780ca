/*
 * Connects the main window's message procedure to the link. StartDiscovery registers and triggers
 * the first broadcast. Handle claims the discover-again message, Skype's attach answers and
 * WM_COPYDATA from the attached window, and passes each received line through the parser to
 * DispatchNotification. The attach flag persists across attach answers until SetAttached clears
 * it.
 */
#include "skype/SkypeMessageHandler.h"

#include <string>

#include "platform/trace/Trace.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "skype/SkypeCommands.h"
#include "skype/SkypeText.h"

namespace zo {

SkypeMessageHandler::SkypeMessageHandler(SkypeLink& link, SkypeLinkHost& host,
                                         NotificationHandlers& handlers)
    : link_(link), host_(host), handlers_(handlers) {}

void SkypeMessageHandler::StartDiscovery(WindowHandle mainWindow) {
    // The balloon only warns; registration and discovery still go ahead.
    if (SkypeIsInstalled() == 0 || !FindWindow("tSkMainForm.UnicodeClass", nullptr)) {
        host_.ShowTrayBalloon(kBalloonSkypeMissing);
    }
    link_.Register();
    // Register must come first, because the broadcast this message triggers uses the discover
    // number.
    SendMessage(mainWindow, kDiscoverAgainMessage, 0, 0);
}

bool SkypeMessageHandler::Handle(WindowHandle self, std::uint32_t message, WParam wParam,
                                 LParam lParam, LResult& result) {
    if (message == kDiscoverAgainMessage) {
        link_.BroadcastDiscover(self);
        result = 1;
        return true;
    }
    // Before Register the attach number is 0, and the non-zero test keeps message 0 from being
    // taken as an attach.
    if (message != 0 && message == link_.attachMessage()) {
        OnAttach(self, WindowHandle(static_cast<std::uint32_t>(wParam)), lParam);
        result = 1;
        return true;
    }
    if (message == WM_COPYDATA) {
        const WindowHandle sender(static_cast<std::uint32_t>(wParam));
        // The null test matters before an attach, when the stored Skype window is empty and a zero
        // sender would otherwise match it.
        if (!sender || sender != link_.skypeWindow()) {
            return false;
        }
        const std::string line = ReceivedText(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
        // Text that is not valid UTF-8 becomes an empty line, which parses to kind -1; the message
        // is still claimed.
        DispatchNotification(parser_.Parse(line), handlers_);
        result = 1;
        return true;
    }
    return false;
}

void SkypeMessageHandler::OnAttach(WindowHandle self, WindowHandle skypeWindow, LParam status) {
    switch (status) {
        case kAttachSuccess:
            attached_ = true;
            // The balloon comes before the window is stored and the burst is sent; a burst query
            // that fails is not retried here.
            host_.ShowTrayBalloon(kBalloonConnected);
            link_.SetSkypeWindow(skypeWindow);
            for (const std::string& command : AttachQueryBurst()) {
                link_.SendSkypeCommand(command);
            }
            break;
        case kAttachPendingAuthorization:
            if (!attached_) {
                host_.ShowTrayBalloon(kBalloonWaitingForAuthorization);
            }
            break;
        case kAttachRefused:
            host_.ShowMessageBox(kMessageBoxRefused);
            host_.Quit();
            break;
        case kAttachNotAvailable:
            host_.ShowTrayBalloon(kBalloonApiNotAvailable);
            break;
        case kAttachApiAvailable:
            link_.BroadcastDiscover(self);
            break;
        default:
            Trace("Skype attach: status " + std::to_string(status) + " ignored");
            break;
    }
}

}  // namespace zo
