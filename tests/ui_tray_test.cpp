// The tray icon on a real X server with a tray host (trayer) and a
// notification service on a private session bus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/skin/QueueEventLoop.h"
#include "components/skin/SkinTestApp.h"
#include "platform/window/Window.h"
#include "testsupport/display/PrivateSessionBus.h"
#include "testsupport/display/XvfbDisplay.h"
#include "ui/TrayIcon.h"

namespace zo {
namespace {

// Message number the target window's procedure routes to tray_.OnNotification; it is also handed
// to tray_.Create, so the two stay in step only through this one constant.
constexpr std::uint32_t kCallback = 32778;
// Icon id handed to tray_.Create together with the callback message.
constexpr int kIconId = 104;

// One X server and one session bus per test process, made before the
// application connects to either.
struct WithDisplayAndBus {
    // Function-local statics are built on the first TrayTest construction and then shared by every
    // test in the process until exit. Base classes are built in declaration order, so this base,
    // listed before WithTestApplication, brings up the display and bus before the application
    // connects.
    WithDisplayAndBus() {
        static XvfbDisplay display;
        static PrivateSessionBus bus;
        display_ = &display;
        bus_ = &bus;
    }
    XvfbDisplay* display_;
    PrivateSessionBus* bus_;
};

// A plain 32x32 single-colour picture is enough for the tray to have something to show.
QIcon TestIcon() {
    QPixmap picture(32, 32);
    picture.fill(QColor(0x2F, 0x6F, 0xD6));
    return QIcon(picture);
}

// An unopened stream yields empty text, so polling a log that does not exist yet simply returns ""
// and the wait retries.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TrayTest : public ::testing::Test, public WithDisplayAndBus, public WithTestApplication {
protected:
    void SetUp() override {
        ASSERT_TRUE(display_->IsRunning()) << display_->Failure();
        ASSERT_TRUE(bus_->IsRunning());
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }

    // The host is returned to the caller, who must keep it alive for as long as the tray is
    // needed. A start timeout is only an EXPECT, so the host is still handed back.
    std::unique_ptr<BackgroundProgram> StartTrayHost() {
        auto host = std::make_unique<BackgroundProgram>(std::vector<std::string>{
            "trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width",
            "160", "--height", "32", "--SetDockType", "false", "--SetPartialStrut", "false"});
        EXPECT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
            << "the tray host did not start";
        return host;
    }

    // Menu entries as name/command pairs; the empty name with command 0 sits at index 2, which is
    // why Quit is action 3 in the menu loop. The result is 1 when a tray host is present and 0
    // when none is.
    int CreateIcon() {
        return tray_.Create(
            target_.handle(), kCallback, "VX4Skype", TestIcon(), kIconId,
            {{"Open VX4Skype", 40001}, {"Settings", 40002}, {"", 0}, {"Quit", 40004}});
    }

    // --sync makes xdotool wait until the pointer has reached the icon before sending button 3.
    void RightClickIcon() {
        const QPoint center = tray_.Geometry().center();
        ASSERT_EQ(display_->Xdotool({"mousemove", "--sync", std::to_string(center.x()),
                                     std::to_string(center.y()), "click", "3"}),
                  0);
    }

    QueueEventLoop joined_;
    TrayIcon tray_;
    // Command ids from WM_COMMAND, in arrival order; the tests compare only entries added after a
    // recorded size.
    std::vector<std::uint32_t> commands_;
    // Declared after tray_ and commands_, so both exist before this window can receive messages
    // and are still alive while it is destroyed.
    Window target_{{"TrayTarget", "tray target"},
                   [this](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
                       if (m == kCallback) {
                           tray_.OnNotification(w, l);
                           return 0;
                       }
                       if (m == WM_COMMAND) {
                           commands_.push_back(static_cast<std::uint32_t>(w));
                           return 0;
                       }
                       // Every other message gets default handling.
                       return DefWindowProc(h, m, w, l);
                   }};
};

TEST_F(TrayTest, IconShowsItsTooltipBalloonsAndMenuCommands) {
    auto host = StartTrayHost();
    EXPECT_EQ(CreateIcon(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray_.IsInTray(); }, 10000));

    // A long tooltip is cut to 127 bytes, never inside a character.
    tray_.SetTooltip(std::string(200, 'x'));
    // 200 single-byte characters are cut to the 127-byte limit.
    EXPECT_EQ(tray_.Tooltip().size(), 127u);
    // 126 bytes plus the two-byte é make 128. Cutting at 127 would split é, so the whole character
    // goes and only the 126 x's remain.
    tray_.SetTooltip(std::string(126, 'x') + "\xC3\xA9" + "tail");
    EXPECT_EQ(tray_.Tooltip(), std::string(126, 'x'));

    // The balloon reaches the notification service on the session bus.
    const std::string watched = bus_->folder() + "/notify.log";
    // The monitor writes what it sees on the bus into the watched file; the daemon gives the
    // Notify call a receiver.
    BackgroundProgram daemon({"/usr/lib/notification-daemon/notification-daemon"});
    BackgroundProgram monitor({"dbus-monitor", "--address", bus_->address(),
                               "interface='org.freedesktop.Notifications',member='Notify'"},
                              {}, watched);
    QTest::qWait(300);  // the monitor subscribes before the balloon goes out
    // The checks below expect 2 to appear as the dialog-warning icon and 5 as a 5000 ms timeout.
    ASSERT_TRUE(tray_.ShowBalloon("Connected to Skype", "VX4Skype status", 2, 5));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto log = ReadFile(watched);
            return log.find("Connected to Skype") != std::string::npos &&
                   log.find("VX4Skype status") != std::string::npos &&
                   log.find("dialog-warning") != std::string::npos &&
                   log.find("int32 5000") != std::string::npos;
        },
        10000))
        << ReadFile(watched);

    // Each menu command arrives at the target window, chosen with the
    // pointer; a double-click sends the first.
    for (std::uint32_t command : {40001u, 40002u, 40004u}) {
        SCOPED_TRACE(command);
        RightClickIcon();
        ASSERT_TRUE(QTest::qWaitFor([&] { return tray_.OpenMenu() != nullptr; }, 5000));
        QMenu* menu = tray_.OpenMenu();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QAction* chosen = nullptr;
        // 40001 → 0, 40002 → 1, 40004 → 3; index 2 is the separator.
        const auto index = command == 40001u ? 0 : (command == 40002u ? 1 : 3);
        chosen = menu->actions().value(index);
        ASSERT_NE(chosen, nullptr);
        // Action geometry is relative to the menu, and xdotool needs screen coordinates.
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(chosen).center());
        const std::size_t before = commands_.size();
        ASSERT_EQ(display_->Xdotool({"mousemove", "--sync", std::to_string(at.x()),
                                     std::to_string(at.y()), "click", "1"}),
                  0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return commands_.size() > before; }, 5000));
        EXPECT_EQ(commands_.back(), command);
    }
    const QPoint center = tray_.Geometry().center();
    const std::size_t before = commands_.size();
    // Two left clicks 80 ms apart on the icon form the double-click.
    ASSERT_EQ(display_->Xdotool({"mousemove", "--sync", std::to_string(center.x()),
                                 std::to_string(center.y()), "click", "--repeat", "2", "--delay",
                                 "80", "1"}),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return commands_.size() > before; }, 5000));
    EXPECT_EQ(commands_.back(), 40001u);

    std::filesystem::create_directories(ZO_BUILD_DIR "/run/display-tests");
    RightClickIcon();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray_.OpenMenu() != nullptr; }, 5000));
    // Gives the menu time to paint before the screenshot.
    QTest::qWait(100);
    EXPECT_TRUE(display_->Screenshot(ZO_BUILD_DIR "/run/display-tests/tray-menu.png"));
}

TEST_F(TrayTest, IconMadeBeforeTheTrayHostAppearsOnceItStarts) {
    // Relies on the host from the other test being gone; it is destroyed at the end of that test,
    // while the display lives on.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    EXPECT_EQ(CreateIcon(), 0) << "no tray yet";
    EXPECT_FALSE(tray_.IsInTray());
    auto host = StartTrayHost();
    // The icon joins the tray without being created again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tray_.IsInTray(); }, 10000));
}

}  // namespace
}  // namespace zo
