/*
 * Tests the modal loop through DialogBox and RunModalLoop: how an EndDialog result, a destroyed
 * window, a timer, a message sent from another thread and WM_QUIT end it, and that it refuses
 * windows it cannot run. Each dialog runs on the test's own thread unless a WindowTestThread owns
 * it.
 */
#include "platform/window/Dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/thread/Clock.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/WindowMessaging.h"
#include "platform/window/WindowTestThread.h"

namespace zo {
namespace {

constexpr std::uint32_t kEndWith = WM_USER + 1;  // wParam: the result.

// A dialog procedure that ends itself with wParam on kEndWith, or runs a hook
// on WM_INITDIALOG.
WindowProcedure Ending(std::function<void(WindowHandle)> onInit = {}) {
    // The hook runs before the kEndWith check, so it can post or end at once. EndDialog only asks
    // the loop to stop, and the sender gets 1 back.
    return [onInit](WindowHandle hwnd, std::uint32_t message, WParam w, LParam l) {
        if (message == WM_INITDIALOG && onInit) {
            onInit(hwnd);
        }
        if (message == kEndWith) {
            EndDialog(hwnd, static_cast<LResult>(w));
            return LResult(1);
        }
        return DefWindowProc(hwnd, message, w, l);
    };
}

TEST(Dialog, ModalLoopReturnsTheEndedResult) {
    struct Case {
        const char* how;
        std::function<void(WindowHandle)> onInit;
        LResult expected;
    };
    // The first case ends the dialog before the loop reads any message. The second ends it on a
    // queued message. The third expects -1, the result for a window destroyed without an EndDialog
    // result.
    const Case cases[] = {
        {"ended inside WM_INITDIALOG", [](WindowHandle h) { EndDialog(h, 2); }, 2},
        {"ended by a posted message", [](WindowHandle h) { PostMessage(h, kEndWith, 7, 0); }, 7},
        {"destroyed without a result", [](WindowHandle h) { PostMessage(h, WM_CLOSE, 0, 0); }, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_EQ(DialogBox({"Dialog", c.how, {}, 0, true}, Ending(c.onInit)), c.expected);
        // After each dialog the thread's queue must be empty, so nothing posted for one case can
        // reach the next.
        Message left;
        EXPECT_FALSE(PeekMessage(left, {}, 0, 0, PM_REMOVE)) << "nothing left in the queue";
    }
}

TEST(Dialog, EndedFromInsideTheProcedureOnATimerTick) {
    int ticks = 0;
    const LResult result =
        DialogBox({"Ticker", ""}, [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) {
            if (m == WM_INITDIALOG) {
                SetTimer(h, 9, 10);
            } else if (m == WM_TIMER && w == 9 && ++ticks == 3) {
                KillTimer(h, 9);
                EndDialog(h, 40);
            }
            return DefWindowProc(h, m, w, l);
        });
    EXPECT_EQ(result, 40);
    EXPECT_EQ(ticks, 3);
}

TEST(Dialog, EndedFromAnotherThreadWhileTheLoopWaits) {
    WindowTestThread owner;
    std::atomic<std::uint32_t> dialog{0};
    LResult result = 0;
    std::thread runner([&] {
        owner.Run([&] {
            result = DialogBox({"Remote", ""}, Ending([&](WindowHandle h) { dialog = h.value(); }));
        });
    });
    // The WM_INITDIALOG hook on the owner thread stores the handle, so waiting for it ensures the
    // dialog exists before the message is sent.
    while (dialog == 0) {
        Sleep(1);
    }
    const WindowHandle hwnd(dialog);
    // From a sent message: the loop is inside GetMessage when it is handled.
    EXPECT_EQ(SendMessage(hwnd, kEndWith, 11, 0), 1);
    runner.join();
    EXPECT_EQ(result, 11);
    EXPECT_FALSE(IsWindow(hwnd)) << "DialogBox destroys the window after the loop";
}

TEST(Dialog, QuitEndsNestedModalLoopsAndReachesTheOuterLoop) {
    LResult inner = 0;
    const LResult outer =
        DialogBox({"Outer", ""}, [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) {
            if (m == WM_INITDIALOG) {
                PostMessage(h, WM_USER + 5, 0, 0);
            } else if (m == WM_USER + 5) {
                inner = DialogBox({"Inner", ""},
                                  [](WindowHandle ih, std::uint32_t im, WParam iw, LParam il) {
                                      if (im == WM_INITDIALOG) {
                                          // The inner loop meets WM_QUIT, posts it again and
                                          // returns -1. The outer loop then meets the same quit
                                          // and does the same, which leaves WM_QUIT carrying 3 in
                                          // the test thread's queue.
                                          PostQuitMessage(3);
                                      }
                                      return DefWindowProc(ih, im, iw, il);
                                  });
            }
            return DefWindowProc(h, m, w, l);
        });
    EXPECT_EQ(inner, -1);
    EXPECT_EQ(outer, -1);
    Message message;
    ASSERT_TRUE(PeekMessage(message, {}, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT) << "the quit is passed on";
    EXPECT_EQ(message.wParam, 3u);
}

TEST(Dialog, RunModalLoopRefusesWindowsOfOtherThreads) {
    WindowTestThread owner;
    const WindowHandle hwnd = owner.Run([] { return CreateWindow({"Elsewhere", ""}, nullptr); });
    EXPECT_EQ(RunModalLoop(hwnd), -1);
    // A null handle is refused the same way as a window of another thread.
    EXPECT_EQ(RunModalLoop(WindowHandle()), -1);
    // The window is destroyed on its owning thread, the only one allowed to end it.
    owner.Run([&] { DestroyWindow(hwnd); });
}

}  // namespace
}  // namespace zo
