/*
 * Puts the application's icon in the tray and routes its events through the target window: Create
 * connects the icon's activation signal to Notify, which posts the callback message, and the
 * target passes it back to OnNotification, which builds and pops up the menu or posts the first
 * command as WM_COMMAND. Every outgoing text is cut by CutToCapacity to its byte capacity without
 * splitting a UTF-8 character. Balloons go as method calls on the session bus rather than through
 * the icon. Destroy, also run by Create and the destructor, drops the menu and hides and frees the
 * icon.
 */
#include "ui/TrayIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "platform/trace/Trace.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"

namespace zo {

std::string CutToCapacity(const std::string& text, std::size_t capacity) {
    // No room even for the terminator.
    if (capacity == 0) {
        return {};
    }
    // Shorter than capacity fits together with its terminator.
    if (text.size() < capacity) {
        return text;
    }
    // Keeps at most capacity - 1 bytes. Example: "ab" + é (0xC3 0xA9) + "x" with capacity 4: end
    // is 3, byte 0xA9 is a continuation so end becomes 2, 0xC3 is a lead byte, and the result is
    // "ab".
    std::size_t end = capacity - 1;
    // Step back over continuation bytes so no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::unique_ptr<QMenu> BuildTrayMenu(const std::vector<TrayMenuItem>& items,
                                     std::function<void(std::uint32_t)> chosen) {
    auto menu = std::make_unique<QMenu>();
    // Separators are skipped before this flag is checked, so the first item with text becomes the
    // bold default even after a leading separator.
    bool first = true;
    for (const auto& item : items) {
        if (item.text.empty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        if (first) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
            menu->setDefaultAction(action);
            first = false;
        }
        // Copied so the connection does not refer to the caller's vector.
        const std::uint32_t command = item.command;
        QObject::connect(action, &QAction::triggered, [chosen, command] { chosen(command); });
    }
    return menu;
}

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() {
    Destroy();
}

int TrayIcon::Create(WindowHandle target, std::uint32_t callbackMessage, const std::string& tooltip,
                     const QIcon& icon, int iconId, std::vector<TrayMenuItem> menu) {
    // A repeated Create replaces the earlier icon and menu instead of adding a second icon.
    Destroy();
    // Without a display no icon is made, so IsCreated stays false.
    if (QGuiApplication::platformName() == "offscreen") {
        return 0;
    }
    target_ = target;
    callbackMessage_ = callbackMessage;
    iconId_ = iconId;
    items_ = std::move(menu);
    appName_ = tooltip;
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    // Called after icon_ exists so the cut tooltip reaches the icon; appName_ keeps the uncut text
    // for balloons.
    SetTooltip(tooltip);
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Only a right click and a double click reach the target; a single or
                         // middle click is ignored.
                         if (reason == QSystemTrayIcon::Context) {
                             Notify(kRightButtonUp);
                         } else if (reason == QSystemTrayIcon::DoubleClick) {
                             Notify(kLeftButtonDoubleClick);
                         }
                     });
    // Shown even without a tray: Qt docks it once a tray host appears.
    icon_->show();
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        Trace("TrayIcon: no tray yet; the icon appears when one starts");
        return 0;
    }
    return 1;
}

void TrayIcon::Notify(std::uint32_t event) {
    // Nothing is posted while no target is set.
    if (target_) {
        PostMessage(target_, callbackMessage_, static_cast<WParam>(iconId_),
                    static_cast<LParam>(event));
    }
}

void TrayIcon::ShowIcon() {
    if (icon_) {
        icon_->show();
    }
}

void TrayIcon::Hide() {
    if (icon_) {
        icon_->hide();
    }
}

void TrayIcon::SetTooltip(const std::string& text) {
    tooltip_ = CutToCapacity(text, kTooltipCapacity);
    if (icon_) {
        icon_->setToolTip(QString::fromStdString(tooltip_));
    }
}

std::string TrayIcon::Tooltip() const {
    return tooltip_;
}

QRect TrayIcon::Geometry() const {
    return icon_ ? icon_->geometry() : QRect();
}

bool TrayIcon::IsInTray() const {
    return icon_ && icon_->isVisible() && QSystemTrayIcon::isSystemTrayAvailable() &&
           !icon_->geometry().isEmpty();
}

bool TrayIcon::ShowBalloon(const std::string& text, const std::string& title, int iconKind,
                           int seconds) {
    if (!icon_) {
        return false;
    }
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Trace("TrayIcon: no session bus; balloon skipped");
        return false;
    }
    // Any kind other than 2 or 3 is shown as information; only an error gets urgency 2.
    const char* iconName = iconKind == 3   ? "dialog-error"
                           : iconKind == 2 ? "dialog-warning"
                                           : "dialog-information";
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    QVariantMap hints;
    hints["urgency"] = QVariant::fromValue<uchar>(iconKind == 3 ? 2 : 1);
    // Replaces id 0 asks for a new notification; negative seconds become 0, and 5 seconds becomes
    // 5000 ms.
    call << QString::fromStdString(appName_) << uint(0) << QString(iconName)
         << QString::fromStdString(CutToCapacity(title, kBalloonTitleCapacity))
         << QString::fromStdString(CutToCapacity(text, kBalloonTextCapacity)) << QStringList()
         << hints << int(std::max(0, seconds) * 1000);
    // Sent without waiting for the answer: a slow service must never hold
    // up the user-interface thread.
    return bus.send(call);
}

void TrayIcon::OnNotification(WParam wParam, LParam lParam) {
    // Messages for another icon id, or after Destroy, are dropped.
    if (!icon_ || wParam != static_cast<WParam>(iconId_)) {
        return;
    }
    Trace("OnTrayNotification-Begin");
    if (lParam == static_cast<LParam>(kRightButtonUp)) {
        if (items_.empty()) {
            return;
        }
        Trace("LoadMenu1");
        // Built anew on each right click from items_, so assigning menu_ frees the previous menu.
        menu_ = BuildTrayMenu(items_, [this](std::uint32_t command) {
            Trace("PostMessage1");
            PostMessage(target_, WM_COMMAND, command, 0);
        });
        Trace("GetSubMenu-OK");
        SetForegroundWindow(target_);
        // Not modal: the menu lives until it closes or the next one replaces
        // it, and the thread keeps serving everything else meanwhile.
        menu_->popup(QCursor::pos());
    } else if (lParam == static_cast<LParam>(kLeftButtonDoubleClick)) {
        // The first item with text is the one BuildTrayMenu draws bold.
        for (const auto& item : items_) {
            if (!item.text.empty()) {
                SetForegroundWindow(target_);
                Trace("PostMessage1");
                PostMessage(target_, WM_COMMAND, item.command, 0);
                break;
            }
        }
    }
}

QMenu* TrayIcon::OpenMenu() const {
    // Null both before any menu and once it has closed.
    return menu_ && menu_->isVisible() ? menu_.get() : nullptr;
}

void TrayIcon::Destroy() {
    // The menu goes first, while the icon it belongs to still exists.
    menu_.reset();
    if (icon_) {
        icon_->hide();
        icon_.reset();
    }
}

}  // namespace zo
