// The application with its windows on a private X server, started as a user
// starts it and driven with the real pointer and keyboard: clicks on tool
// buttons and thumbnails, answers in message boxes and key presses reach the
// controller, which changes its state, the face and the user's preferences.

#include <gtest/gtest.h>

#include <cstdio>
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

const std::string kProduct = session.root + "/data/Kestovan/VX4Skype/win_user/";
const std::string kPrefs = kProduct + "pref.ini";

using XWindow = XvfbDisplay::ScreenWindow;

// The visible windows called exactly `name`.
std::vector<std::string> VisibleXWindows(const std::string& name) {
    std::string ids;
    std::vector<std::string> found;
    if (display.Run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"},
                    &ids) != 0) {
        return found;
    }
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
        found.push_back(id);
    }
    return found;
}

// A child's rectangle (left, top, width, height) from the skin's layout
// `file` in the program's content folder.
struct ChildRect {
    int left = 0, top = 0, width = 0, height = 0;
};
ChildRect LayoutOf(const std::string& file, const std::string& name) {
    const std::string layout = test::ReadFile(std::string(ZO_BUILD_DIR) + "/bin/content/" + file);
    const auto at = layout.find("\n" + name + " = ");
    ChildRect rect;
    EXPECT_NE(at, std::string::npos) << name << " is not in " << file;
    if (at != std::string::npos) {
        EXPECT_EQ(std::sscanf(layout.c_str() + at + name.size() + 4, "%d, %d, %d, %d", &rect.left,
                              &rect.top, &rect.width, &rect.height),
                  4);
    }
    return rect;
}

// Clicks the point `dx`, `dy` into `rect` of the window.
void ClickAt(const XWindow& window, const ChildRect& rect, int dx, int dy) {
    ASSERT_EQ(display.Xdotool({"mousemove", "--sync", std::to_string(window.x + rect.left + dx),
                               std::to_string(window.y + rect.top + dy), "click", "1"}),
              0);
}

// Clicks the middle of the main window's child `name`.
void ClickChild(const XWindow& window, const std::string& name) {
    const ChildRect rect = LayoutOf("main.ini", name);
    ClickAt(window, rect, rect.width / 2, rect.height / 2);
}

void PressKeys(const std::string& windowId, const std::string& keys) {
    ASSERT_EQ(display.Xdotool({"windowfocus", "--sync", windowId, "key", keys}), 0);
}

std::size_t CountInTrace(const std::string& line) {
    const std::string trace = session.Trace();
    std::size_t count = 0;
    for (auto at = trace.find(line); at != std::string::npos; at = trace.find(line, at + 1)) {
        ++count;
    }
    return count;
}

bool TraceHas(const std::string& line) {
    return test::PumpUntil([&] { return session.Trace().find(line) != std::string::npos; });
}

// skype-sim with the user logged in and the application attached to it, its
// main window on the screen.
class AppWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.IsRunning()) << display.Failure();
        ASSERT_TRUE(bus.IsRunning());
        ASSERT_GE(sim_.WaitFor("READY"), 0);
        ASSERT_TRUE(test::PumpUntil([&] { return std::filesystem::exists(kPrefs); }));
        ASSERT_TRUE(
            test::PumpUntil([&] { return bool(controller_ = FindWindow(nullptr, "VX4Skype")); }));
        ASSERT_TRUE(test::PumpUntil([&] { return IsWindowVisible(controller_); }));
        ASSERT_TRUE(display.FindWindow("VX4Skype", window_))
            << "the main window is not on the screen";
    }
    void TearDown() override {
        app_.Signal(SIGINT);
        EXPECT_EQ(app_.WaitForExit(), 0);
    }

    SimProcess sim_{
        {"--register", "--user", "win_user", "--audio-in", "Real Mic", "--video-in", "Real Cam"}};
    AppProcess app_;
    WindowHandle controller_;
    XWindow window_;
};

TEST_F(AppWindows, ToolButtonClicksReachTheControllerAndItsPreferences) {
    // "lip" turns lip-sync off and on, and the preference follows each click.
    const bool lipSyncBefore = test::ReadFile(kPrefs).find("RTSync=0") == std::string::npos;
    for (const bool expected : {!lipSyncBefore, lipSyncBefore}) {
        SCOPED_TRACE(expected);
        ClickChild(window_, "lip");
        const std::string line = expected ? "RTSync=1" : "RTSync=0";
        EXPECT_TRUE(test::PumpUntil([&] {
            return test::ReadFile(kPrefs).find(line) != std::string::npos;
        })) << test::ReadFile(kPrefs);
    }
    const auto shots = std::filesystem::path(ZO_BUILD_DIR) / "run" / "display-tests";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(display.Screenshot((shots / "application-main-window.png").string()));

    // "exit" hides the window; the program keeps running in the tray.
    ClickChild(window_, "exit");
    EXPECT_TRUE(test::PumpUntil([&] { return !IsWindowVisible(controller_); }));
    EXPECT_NE(display.Xdotool({"search", "--onlyvisible", "--name", "^VX4Skype$"}), 0)
        << "the drawn window is still shown";
    EXPECT_TRUE(app_.Running());
}

// The face list holds the shipped faces Hana, Kofi, Leo and Mira, sorted by
// name, from the list's top left; the emotion list holds "_skype_01" to
// "_skype_25" in that order. The four faces grow to fill their area: cells of
// 24 x zoom pixels plus 4 of frame (and 1 of spacing below), at the largest
// zoom up to 4 that still shows all four.
constexpr int kShippedFaces = 4;
int FaceCellWidth(const ChildRect& area) {
    for (int zoom = 4; zoom > 1; --zoom) {
        const int cell = 24 * zoom + 4;
        if ((area.width / cell) * (area.height / (cell + 1)) >= kShippedFaces) {
            return cell;
        }
    }
    return 28;
}

TEST_F(AppWindows, ChoosingAFaceAsksFirstThenLoadsItAndAScriptThumbnailPlaysIt) {
    ClickChild(window_, "@1avatar");
    const ChildRect faces = LayoutOf("main.ini", "^face");
    const std::string kofi = kProduct + "tmp/Kofi.vxm";

    // "No" keeps the face shown; "Yes" loads a copy and remembers it.
    for (const char* answer : {"n", "y"}) {
        SCOPED_TRACE(answer);
        const std::size_t boxesBefore = CountInTrace("view: message box 149");
        const int cell = FaceCellWidth(faces);
        ClickAt(window_, faces, cell + cell / 2, cell / 2);
        ASSERT_TRUE(test::PumpUntil([&] {
            return CountInTrace("view: message box 149") > boxesBefore;
        })) << "the click asked nothing";
        // The box is the window of that name which is not the main window.
        std::string box;
        ASSERT_TRUE(test::PumpUntil([&] {
            for (const auto& id : VisibleXWindows("VX4Skype")) {
                if (id != window_.id) {
                    box = id;
                }
            }
            return !box.empty();
        }));
        PressKeys(box, answer);
        if (answer[0] == 'n') {
            ASSERT_TRUE(test::PumpUntil([&] {
                return VisibleXWindows("VX4Skype") == std::vector<std::string>{window_.id};
            }));
            EXPECT_EQ(test::ReadFile(kPrefs).find("LastVXMFile=" + kofi), std::string::npos)
                << "a face loaded though the answer was no";
        }
    }
    EXPECT_TRUE(test::PumpUntil([&] {
        return test::ReadFile(kPrefs).find("LastVXMFile=" + kofi + "\n") != std::string::npos;
    })) << test::ReadFile(kPrefs);
    EXPECT_TRUE(std::filesystem::exists(kofi));

    // The first script's thumbnail plays it.
    ClickAt(window_, LayoutOf("main.ini", "^emotion"), 12, 12);
    EXPECT_TRUE(TraceHas("script: " + std::string(ZO_BUILD_DIR) + "/bin/vxs/_skype_01.vxs"))
        << session.Trace();
}

TEST_F(AppWindows, AHotKeyBoundInTheHotKeyWindowPlaysItsScript) {
    ClickChild(window_, "hotkey");
    XWindow hotKeys;
    ASSERT_TRUE(display.FindWindow("Hot keys", hotKeys)) << "the hot-key window did not open";
    // The second emotion, bound to Ctrl+Alt+J through the keyboard.
    PressKeys(hotKeys.id, "Down");
    PressKeys(hotKeys.id, "ctrl+alt+j");
    ASSERT_TRUE(test::PumpUntil([&] {
        const std::string keys = test::ReadFile(kProduct + "hotkey.ini");
        const auto section = keys.find("[_skype_02.vxs]");
        return section != std::string::npos && keys.find("vkey=74", section) != std::string::npos;
    })) << test::ReadFile(kProduct + "hotkey.ini");
    const ChildRect done = LayoutOf("hotkey.ini", "ok");
    ClickAt(hotKeys, done, done.width / 2, done.height / 2);
    ASSERT_TRUE(test::PumpUntil([&] { return VisibleXWindows("Hot keys").empty(); }));

    // Pressed anywhere on the desktop, the keys play that emotion.
    ASSERT_EQ(display.Xdotool({"key", "ctrl+alt+j"}), 0);
    EXPECT_TRUE(TraceHas("script: " + std::string(ZO_BUILD_DIR) + "/bin/vxs/_skype_02.vxs"))
        << session.Trace();
}

}  // namespace
}  // namespace zo
