// Hot keys of the emotion tables on a private X server: a combination from
// "hotkey.ini", pressed as a user would (XTest), reaches the window as
// WM_HOTKEY with the atom's id and plays its script; a combination another
// program holds stays unregistered; after UnregisterAll nothing arrives.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/shell/hotkeys/GlobalAtoms.h"
#include "platform/shell/hotkeys/HotKeys.h"
#include "platform/shell/hotkeys/PrivateXServer.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/Window.h"
#include "testsupport/TempFolder.h"
#include "testsupport/hotkeys/NextHotKey.h"
#include "testsupport/hotkeys/XTestKeyboard.h"
#include "testsupport/voice/RecordingFace.h"
#include "voice/EmotionTable.h"
#include "voice/PlayScript.h"

namespace zo {
namespace {

using testing::NextHotKey;

class VoiceHotKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // Before the first window: the session's atoms stay in this folder.
        ::setenv("VX4SKYPE_WINDOW_DIR", (folder_ / "session").c_str(), 1);
        std::filesystem::create_directories(folder_ / "session");
        std::filesystem::permissions(folder_ / "session", std::filesystem::perms::owner_all);
        ASSERT_TRUE(server_.running()) << server_.error();
        ::setenv("DISPLAY", server_.display().c_str(), 1);
        window_ = Window(WindowOptions("VoiceHotKeys", "main"), DefWindowProc);
        ASSERT_TRUE(window_);
    }

    std::string Write(const char* name, const std::string& text) {
        const auto path = folder_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }

    const zo::testing::TempFolder temp_{"zo-voice-hotkeys"};

    const std::filesystem::path folder_ = temp_.Path();
    PrivateXServer server_;
    Window window_;
};

TEST_F(VoiceHotKeys, APressedHotKeyPlaysItsScriptUntilUnregistered) {
    const WindowHandle hwnd = window_.handle();
    testing::XTestKeyboard otherProgram(server_.display());
    ASSERT_TRUE(otherProgram.open());
    otherProgram.Grab(MOD_CONTROL | MOD_ALT, 'B');

    const std::string programFolder = folder_.string() + "/program/";
    Write("program/vxs/_skype_05.vxs", "surprised");
    EmotionTables tables;
    tables.BuildDefaults();
    tables.LoadHotKeys(Write("user/hotkey.ini",
                             "[_skype_05.vxs]\nmodi=3\nvkey=65\n"    // Control+Alt+A
                             "[_skype_06.vxs]\nmodi=3\nvkey=66\n"),  // held by the other program
                       hwnd);
    ASSERT_EQ(tables.hotKeys().size(), 2);
    const EmotionEntry& surprised = tables.hotKeys().entries()[0];
    const std::uint16_t atom = GlobalFindAtom("D24718C5-51C3-40AB-8A3D-2695EC024F36-00030041");
    ASSERT_NE(atom, 0);
    EXPECT_EQ(surprised.hotKeyId, atom);
    EXPECT_EQ(tables.hotKeys().entries()[1].hotKeyId, 0) << "another program holds Ctrl+Alt+B";
    EXPECT_EQ(tables.hotKeys().entries()[1].enabled, 1) << "the entry stays";
    EXPECT_EQ(GlobalFindAtom("D24718C5-51C3-40AB-8A3D-2695EC024F36-00030042"), 0)
        << "its atom is given back";

    testing::XTestKeyboard user(server_.display());
    user.Press(MOD_CONTROL | MOD_ALT, 'A');
    auto message = NextHotKey(hwnd);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, atom);
    const std::string script =
        tables.FindScriptForHotKey(static_cast<std::uint16_t>(message->wParam));
    EXPECT_EQ(script, "_skype_05.vxs");
    testing::RecordingFace* face = nullptr;
    auto control = testing::MakeRecordingControl(&face);
    EXPECT_TRUE(PlayScript(control.get(), true, ScriptPathInProgramFolder(programFolder, script)));
    ASSERT_EQ(face->CallsOf(kDispIdScriptFile).size(), 1u);
    EXPECT_EQ(face->CallsOf(kDispIdScriptFile)[0].text, programFolder + "vxs/_skype_05.vxs");

    // The settings page moves the script to Shift+F2.
    EXPECT_TRUE(tables.SetHotKey("_skype_05.vxs", MOD_SHIFT, 0x71));
    EXPECT_EQ(GlobalFindAtom("D24718C5-51C3-40AB-8A3D-2695EC024F36-00030041"), 0);
    user.Press(MOD_SHIFT, 0x71);
    message = NextHotKey(hwnd);
    ASSERT_TRUE(message);
    EXPECT_EQ(tables.FindScriptForHotKey(static_cast<std::uint16_t>(message->wParam)),
              "_skype_05.vxs");

    // A marker key of the test's own shows when every earlier press has been
    // handled: presses arrive in order.
    ASSERT_TRUE(RegisterHotKey(hwnd, 99, MOD_SHIFT, 0x7B /* F12 */));
    tables.UnregisterAll(hwnd);
    EXPECT_EQ(tables.hotKeys().entries()[0].hotKeyId, EmotionEntry::kNoHotKey);
    EXPECT_EQ(tables.hotKeys().entries()[0].modifiers, -1);
    user.Press(MOD_SHIFT, 0x71);
    user.Press(MOD_CONTROL | MOD_ALT, 'A');
    user.Press(MOD_SHIFT, 0x7B);
    message = NextHotKey(hwnd);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, 99u) << "unregistered keys no longer arrive";
    EXPECT_TRUE(UnregisterHotKey(hwnd, 99));
}

}  // namespace
}  // namespace zo
