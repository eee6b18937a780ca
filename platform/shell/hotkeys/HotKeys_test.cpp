/*
 * Tests hot keys against a private Xvfb server. Keys are pressed through an XTest keyboard, and
 * WM_HOTKEY posts are read from the window's queue with NextHotKey. The tests also cover refused
 * combinations, the absence of a display in a separate process, and the virtual-key to key-symbol
 * table.
 */
#include "platform/shell/hotkeys/HotKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/shell/hotkeys/GlobalAtoms.h"
#include "platform/shell/hotkeys/PrivateXServer.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/Window.h"
#include "testsupport/hotkeys/NextHotKey.h"
#include "testsupport/hotkeys/XTestKeyboard.h"

namespace zo {
namespace {

using testing::NextHotKey;

// DISPLAY must point at the suite's server before the first registration, because the hot-key
// connection of the process is made once, from DISPLAY, on first use.
class HotKeysTest : public ::testing::Test {
protected:
    // One server for the suite: the process's hot-key connection is made once.
    static void SetUpTestSuite() {
        server_ = new PrivateXServer;
        if (server_->running()) {
            ::setenv("DISPLAY", server_->display().c_str(), 1);
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // When Xvfb cannot start, every test fails here and shows the server's error.
        ASSERT_TRUE(server_->running()) << server_->error();
        window_ = Window(WindowOptions("HotKeyTest", "hot keys"), DefWindowProc);
        ASSERT_TRUE(window_);
        keyboard_ = std::make_unique<testing::XTestKeyboard>(server_->display());
        ASSERT_TRUE(keyboard_->open());
    }

    static PrivateXServer* server_;
    Window window_;
    std::unique_ptr<testing::XTestKeyboard> keyboard_;
};
PrivateXServer* HotKeysTest::server_ = nullptr;

TEST_F(HotKeysTest, ARegisteredCombinationArrivesAsWmHotKeyUntilUnregistered) {
    const WindowHandle hwnd = window_.handle();
    // A global atom serves as the hot-key id.
    const std::uint16_t atom = GlobalAddAtom("HotKeysTest-CtrlAltA");
    ASSERT_NE(atom, 0);
    ASSERT_TRUE(RegisterHotKey(hwnd, atom, MOD_CONTROL | MOD_ALT, 'A'));
    // Shift+F1 is a marker: the server delivers presses in order, so once the marker's message
    // arrives, any earlier press would already have been posted.
    ASSERT_TRUE(RegisterHotKey(hwnd, 7, MOD_SHIFT, 0x70 /* F1 */)) << "the marker key";

    keyboard_->Press(MOD_CONTROL | MOD_ALT, 'A');
    auto message = NextHotKey(hwnd);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, atom);
    // 'A' lands in the high 16 bits and MOD_CONTROL | MOD_ALT (0x3) in the low 16 bits.
    EXPECT_EQ(message->lParam, (static_cast<LParam>('A') << 16) | (MOD_CONTROL | MOD_ALT));

    // Other modifiers make another combination.
    keyboard_->Press(MOD_CONTROL | MOD_ALT | MOD_SHIFT, 'A');
    keyboard_->Press(MOD_SHIFT, 0x70);
    message = NextHotKey(hwnd);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, 7u) << "only the marker arrives";

    EXPECT_TRUE(UnregisterHotKey(hwnd, atom));
    EXPECT_FALSE(UnregisterHotKey(hwnd, atom)) << "already gone";
    // Presses arrive in order: once the marker is here, an A would have been.
    keyboard_->Press(MOD_CONTROL | MOD_ALT, 'A');
    keyboard_->Press(MOD_SHIFT, 0x70);
    message = NextHotKey(hwnd);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->wParam, 7u) << "the unregistered key no longer arrives";
    EXPECT_TRUE(UnregisterHotKey(hwnd, 7));
    EXPECT_TRUE(GlobalDeleteAtom(atom));
}

TEST_F(HotKeysTest, CombinationsHeldElsewhereOrUnknownAreRefused) {
    const WindowHandle hwnd = window_.handle();
    // A second X client holds this combination, so xcb_grab_key fails and the registration is
    // refused.
    keyboard_->Grab(MOD_CONTROL | MOD_ALT, 'B');
    EXPECT_FALSE(RegisterHotKey(hwnd, 1, MOD_CONTROL | MOD_ALT, 'B'))
        << "another X client holds it";

    ASSERT_TRUE(RegisterHotKey(hwnd, 2, MOD_ALT, 'C'));
    EXPECT_FALSE(RegisterHotKey(hwnd, 3, MOD_ALT, 'C')) << "this process holds it";
    EXPECT_FALSE(RegisterHotKey(hwnd, 2, MOD_ALT, 'D')) << "the window uses the id";
    Window other(WindowOptions("HotKeyTest", "other"), DefWindowProc);
    // The key code and mask are taken by hwnd, whichever window asks.
    EXPECT_FALSE(RegisterHotKey(other.handle(), 2, MOD_ALT, 'C'));
    EXPECT_TRUE(RegisterHotKey(other.handle(), 2, MOD_ALT, 'D')) << "ids belong to each window";

    // 0xFF has no key symbol, so no key code is found.
    EXPECT_FALSE(RegisterHotKey(hwnd, 4, MOD_ALT, 0xFF)) << "no such key";
    EXPECT_FALSE(RegisterHotKey(hwnd, 4, 0x10, 'E')) << "no such modifier";
    // No window has this handle, so its thread id is 0.
    EXPECT_FALSE(RegisterHotKey(WindowHandle(0x7FFFF), 4, MOD_ALT, 'E')) << "no such window";
    EXPECT_TRUE(UnregisterHotKey(hwnd, 2));
    EXPECT_TRUE(UnregisterHotKey(other.handle(), 2));
    EXPECT_TRUE(RegisterHotKey(hwnd, 3, MOD_ALT, 'C')) << "free again";
    EXPECT_TRUE(UnregisterHotKey(hwnd, 3));
}

// Without a display nothing registers, and nothing breaks. Run in a fresh
// process, since the process's connection is made once.
TEST(HotKeysWithoutDisplay, EveryRegistrationFails) {
    // "threadsafe" runs the statement in a freshly started copy of the test program, so that copy
    // creates its hot-key service with DISPLAY unset.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            Window window(WindowOptions("HotKeyTest", "no display"), DefWindowProc);
            const bool registered = RegisterHotKey(window.handle(), 1, MOD_CONTROL, 'A');
            const bool unregistered = UnregisterHotKey(window.handle(), 1);
            std::exit(!registered && !unregistered && window ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(KeySyms, VirtualKeysMapToTheirKeySymbols) {
    struct Case {
        std::uint32_t vk;
        std::uint32_t sym;
    };
    // The cases include the ends of the ranges: F24 (0x87) gives 0xFFBE + 0x17 = 0xFFD5, and 0x07
    // and 0xFF are unknown and give 0.
    for (const Case c :
         {Case{'A', 'a'}, Case{'Z', 'z'}, Case{'0', '0'}, Case{0x70, 0xFFBE}, Case{0x87, 0xFFD5},
          Case{0x60, 0xFFB0}, Case{0x20, ' '}, Case{0x25, 0xFF51}, Case{0xBC, ','},
          Case{0xDE, '\''}, Case{0x2E, 0xFFFF}, Case{0x07, 0}, Case{0xFF, 0}, Case{0x61, 0xFFB1}}) {
        EXPECT_EQ(KeySymOfVirtualKey(c.vk), c.sym) << std::hex << c.vk;
    }
}

}  // namespace
}  // namespace zo
