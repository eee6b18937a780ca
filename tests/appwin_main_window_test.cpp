// The application with its windows on a private X server, started as a user
// starts it and driven with the real pointer: a click on a tool button
// reaches the controller, which changes its state and the user's preferences.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"
#include "tests/app_Session.h"
#include "testsupport/display/PrivateSessionBus.h"
#include "testsupport/display/XvfbDisplay.h"

namespace zo {
namespace {

using test::AppProcess;
using test::SimProcess;

// The display and the bus first: the session's programs inherit both.
XvfbDisplay display;
PrivateSessionBus bus;
const test::AppSessionFolders session;

// The X window called exactly `name` and its place on the screen.
struct XWindow {
    std::string id;
    int x = 0;
    int y = 0;
};

bool FindXWindow(const std::string& name, XWindow& window) {
    std::string ids;
    if (display.Xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + name + "$"}) != 0 ||
        display.Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"},
                    &ids) != 0) {
        return false;
    }
    std::istringstream lines(ids);
    if (!std::getline(lines, window.id)) {
        return false;
    }
    std::string geometry;
    if (display.Run({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window.id}, &geometry) !=
        0) {
        return false;
    }
    std::istringstream values(geometry);
    for (std::string line; std::getline(values, line);) {
        if (line.rfind("X=", 0) == 0) {
            window.x = std::stoi(line.substr(2));
        } else if (line.rfind("Y=", 0) == 0) {
            window.y = std::stoi(line.substr(2));
        }
    }
    return true;
}

// Clicks the middle of a child placed at `child` (left, top, width, height
// as the skin's layout gives them) in the window.
void ClickChild(const XWindow& window, int left, int top, int width, int height) {
    ASSERT_EQ(display.Xdotool({"mousemove", "--sync", std::to_string(window.x + left + width / 2),
                               std::to_string(window.y + top + height / 2), "click", "1"}),
              0);
}

TEST(AppWindows, ToolButtonClicksReachTheControllerAndItsPreferences) {
    ASSERT_TRUE(display.IsRunning()) << display.Failure();
    ASSERT_TRUE(bus.IsRunning());
    SimProcess sim(
        {"--register", "--user", "win_user", "--audio-in", "Real Mic", "--video-in", "Real Cam"});
    ASSERT_GE(sim.WaitFor("READY"), 0);
    AppProcess app;
    const std::string prefs = session.root + "/data/Kestovan/VX4Skype/win_user/pref.ini";
    ASSERT_TRUE(test::PumpUntil([&] { return std::filesystem::exists(prefs); }));
    WindowHandle controller;
    ASSERT_TRUE(
        test::PumpUntil([&] { return bool(controller = FindWindow(nullptr, "VX4Skype")); }));
    ASSERT_TRUE(test::PumpUntil([&] { return IsWindowVisible(controller); }));

    XWindow window;
    ASSERT_TRUE(FindXWindow("VX4Skype", window)) << "the main window is not on the screen";

    // "lip" (16, 310, 48, 48 in the layout) turns lip-sync off and on, and
    // the preference follows each click.
    const bool lipSyncBefore = test::ReadFile(prefs).find("RTSync=0") == std::string::npos;
    for (const bool expected : {!lipSyncBefore, lipSyncBefore}) {
        SCOPED_TRACE(expected);
        ClickChild(window, 16, 310, 48, 48);
        const std::string line = expected ? "RTSync=1" : "RTSync=0";
        EXPECT_TRUE(test::PumpUntil([&] {
            return test::ReadFile(prefs).find(line) != std::string::npos;
        })) << test::ReadFile(prefs);
    }
    const auto shots = std::filesystem::path(ZO_BUILD_DIR) / "run" / "display-tests";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(display.Screenshot((shots / "application-main-window.png").string()));

    // "exit" hides the window; the program keeps running in the tray.
    std::string layout = test::ReadFile(std::string(ZO_BUILD_DIR) + "/bin/content/main.ini");
    const auto at = layout.find("\nexit = ");
    ASSERT_NE(at, std::string::npos);
    int left = 0, top = 0, width = 0, height = 0;
    ASSERT_EQ(
        std::sscanf(layout.c_str() + at, "\nexit = %d, %d, %d, %d", &left, &top, &width, &height),
        4);
    ClickChild(window, left, top, width, height);
    EXPECT_TRUE(test::PumpUntil([&] { return !IsWindowVisible(controller); }));
    EXPECT_NE(display.Xdotool({"search", "--onlyvisible", "--name", "^VX4Skype$"}), 0)
        << "the drawn window is still shown";
    EXPECT_TRUE(app.Running());

    app.Signal(SIGINT);
    EXPECT_EQ(app.WaitForExit(), 0);
}

}  // namespace
}  // namespace zo
