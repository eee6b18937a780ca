#pragma once

// The application's icon in the desktop's notification area, on
// QSystemTrayIcon: a tooltip, a menu whose commands reach the target window
// as WM_COMMAND, a double-click that sends the menu's first command, and
// balloons through the desktop's notification service (the
// org.freedesktop.Notifications interface on the session bus).
//
// Events of the icon reach the target window first as its callback message
// (wParam = the icon id, lParam = WM_RBUTTONUP or WM_LBUTTONDBLCLK), posted;
// the target hands them back to OnNotification, which opens the menu or
// sends the first command. A tray host that appears only after Create (or
// restarts) gets the icon as soon as it is there: Qt docks it again on its
// own, and ShowIcon needs no tray to be called.
//
// Threads: the user-interface thread, like every widget.

#include <QIcon>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/thread/Message.h"

class QMenu;
class QSystemTrayIcon;

namespace zo {

struct TrayMenuItem {
    std::string text;           // empty: a separator
    std::uint32_t command = 0;  // sent as WM_COMMAND wParam
};

class TrayIcon {
public:
    // Capacities of the texts, in bytes with the terminator: a tooltip keeps
    // at most 127 bytes, a balloon text 255 and a title 63.
    static constexpr std::size_t kTooltipCapacity = 128;
    static constexpr std::size_t kBalloonTextCapacity = 256;
    static constexpr std::size_t kBalloonTitleCapacity = 64;
    static constexpr std::uint32_t kRightButtonUp = 0x0205;          // WM_RBUTTONUP
    static constexpr std::uint32_t kLeftButtonDoubleClick = 0x0203;  // WM_LBUTTONDBLCLK

    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon. Returns 1 when it is in a tray now, 0 when there is no
    // tray (the icon is kept and appears with the tray) or no display.
    int Create(WindowHandle target, std::uint32_t callbackMessage, const std::string& tooltip,
               const QIcon& icon, int iconId, std::vector<TrayMenuItem> menu);
    // Brings the icon back when it was hidden.
    void ShowIcon();
    void Hide();
    void SetTooltip(const std::string& text);
    // Sends a balloon to the notification service; icon kinds 1 information,
    // 2 warning, 3 error. False when the service cannot be reached (the
    // balloon is then skipped, as without a tray).
    bool ShowBalloon(const std::string& text, const std::string& title, int iconKind, int seconds);
    // The callback message that came back from the target window.
    void OnNotification(WParam wParam, LParam lParam);
    void Destroy();

    bool IsCreated() const { return icon_ != nullptr; }
    // Whether a tray host shows the icon now.
    bool IsInTray() const;
    std::string Tooltip() const;
    // Where the tray shows the icon on the screen (empty when it does not).
    QRect Geometry() const;
    // The menu while it is open (for tests and screenshots), else null.
    QMenu* OpenMenu() const;

private:
    void Notify(std::uint32_t event);

    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    std::vector<TrayMenuItem> items_;
    WindowHandle target_;
    std::uint32_t callbackMessage_ = 0;
    int iconId_ = 0;
    std::string tooltip_;
    std::string appName_;
};

// The tray's menu: the items in order, the first one the default (drawn
// bold); `chosen` gets the command of the item the user picks.
std::unique_ptr<QMenu> BuildTrayMenu(const std::vector<TrayMenuItem>& items,
                                     std::function<void(std::uint32_t)> chosen);

// Cuts UTF-8 text to fit a buffer of `capacity` bytes with its terminator,
// never in the middle of a character.
std::string CutToCapacity(const std::string& text, std::size_t capacity);

}  // namespace zo
