#pragma once

// The Skype side of the main window: the messages that belong to the link
// (discover again, Skype's attach answers, Skype's lines) and what the link
// asks of the rest of the application.

#include <cstdint>

#include "platform/thread/Message.h"
#include "skype/NotificationDispatcher.h"
#include "skype/NotificationParser.h"
#include "skype/SkypeLink.h"

namespace zo {

// Private message of the main window: broadcast the discover message again.
inline constexpr std::uint32_t kDiscoverAgainMessage = 1127;

// Attach status codes, as Skype sends them.
inline constexpr LParam kAttachSuccess = 0;
inline constexpr LParam kAttachPendingAuthorization = 1;
inline constexpr LParam kAttachRefused = 2;
inline constexpr LParam kAttachNotAvailable = 3;
inline constexpr LParam kAttachApiAvailable = 0x8001;

// Resource string ids the link shows.
inline constexpr int kBalloonSkypeMissing = 150;
inline constexpr int kBalloonApiNotAvailable = 151;
inline constexpr int kBalloonWaitingForAuthorization = 152;
inline constexpr int kBalloonConnected = 153;
inline constexpr int kMessageBoxRefused = 114;

// What the link needs from the application, which the main window provides.
class SkypeLinkHost {
public:
    virtual ~SkypeLinkHost() = default;
    // A warning balloon of the tray icon with the resource string of that id.
    virtual void ShowTrayBalloon(int stringId) = 0;
    // A message box with the resource string of that id; returns when closed.
    virtual void ShowMessageBox(int stringId) = 0;
    // The application's quit sequence.
    virtual void Quit() = 0;
};

class SkypeMessageHandler {
public:
    SkypeMessageHandler(SkypeLink& link, SkypeLinkHost& host, NotificationHandlers& handlers);

    // The last steps of the main window's initialisation: balloon 150 when
    // Skype is not installed or not running, then registration and a
    // discovery through message 1127 to the main window.
    void StartDiscovery(WindowHandle mainWindow);

    // Called by the main window's procedure before its own handling. Returns
    // whether the message belongs to the link (its answer then in result).
    // WM_COPYDATA from any window but the attached Skype window does not.
    bool Handle(WindowHandle self, std::uint32_t message, WParam wParam, LParam lParam,
                LResult& result);

    bool attached() const { return attached_; }
    // Cleared by the log-out handling when Skype is gone.
    void SetAttached(bool attached) { attached_ = attached; }

private:
    void OnAttach(WindowHandle self, WindowHandle skypeWindow, LParam status);

    SkypeLink& link_;
    SkypeLinkHost& host_;
    NotificationHandlers& handlers_;
    NotificationParser parser_;
    bool attached_ = false;
};

}  // namespace zo
