#include "components/skin/QueueEventLoop.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "components/skin/SkinTestApp.h"
#include "platform/thread/CurrentThread.h"
#include "platform/thread/ThreadMessages.h"
#include "platform/window/Dialog.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessaging.h"

namespace zo {
namespace {

constexpr std::uint32_t kNote = WM_USER + 1;    // wParam: a value to note.
constexpr std::uint32_t kAnswer = WM_USER + 2;  // answers wParam + 1.
constexpr int kGaveUp = 99;                     // What a loop returns when nothing ended it.

// A window of this thread that notes what reaches it, on which thread, and
// hands some messages to a hook.
struct NotingWindow {
    std::vector<WParam> noted;
    bool allOnOwnThread = true;
    bool hasLast = false;
    std::function<void(std::uint32_t, WParam)> hook;
    Window window{{"Noting", "noting"},
                  [this](WindowHandle h, std::uint32_t m, WParam w, LParam l) -> LResult {
                      if (GetWindowThreadId(h) != GetCurrentThreadId()) {
                          allOnOwnThread = false;
                      }
                      if (hook) {
                          hook(m, w);
                      }
                      if (m == kNote) {
                          noted.push_back(w);
                          return 1;
                      }
                      if (m == kAnswer) {
                          return static_cast<LResult>(w + 1);
                      }
                      return DefWindowProc(h, m, w, l);
                  }};
};

// Runs a Qt event loop until it is exited, or gives up after a generous
// while so that a broken join fails the test instead of hanging it.
int RunQtLoop(QEventLoop& loop) {
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(kGaveUp); });
    return loop.exec();
}

class QueueEventLoopTest : public ::testing::Test, public WithTestApplication {
protected:
    QueueEventLoop joined_;
};

TEST_F(QueueEventLoopTest, QtLoopServesPostsSendsAndTimersOfTheQueue) {
    NotingWindow target;
    QEventLoop loop;
    const WindowHandle hwnd = target.window.handle();
    LResult answer = 0;
    // Another thread posts in order, sends and waits for the answer, then
    // posts the last note; the window must see everything on its own thread
    // while only Qt's loop runs.
    std::thread other([&] {
        for (WParam i = 1; i <= 200; ++i) {
            PostMessage(hwnd, kNote, i, 0);
        }
        answer = SendMessage(hwnd, kAnswer, 41, 0);
        PostMessage(hwnd, kNote, 1000, 0);
    });
    int ticks = 0;
    target.hook = [&](std::uint32_t m, WParam w) {
        if (m == WM_TIMER && w == 7 && ++ticks == 3) {
            KillTimer(hwnd, 7);
        }
        const bool lastNoteSeen = m == kNote && w == 1000;
        if ((lastNoteSeen || target.hasLast) && ticks >= 3) {
            loop.exit(0);
        }
        target.hasLast = target.hasLast || lastNoteSeen;
    };
    ASSERT_NE(SetTimer(hwnd, 7, 10), 0u);
    EXPECT_EQ(RunQtLoop(loop), 0);
    other.join();
    target.hook = nullptr;

    EXPECT_EQ(answer, 42);
    EXPECT_TRUE(target.allOnOwnThread);
    EXPECT_EQ(ticks, 3);
    ASSERT_EQ(target.noted.size(), 201u);
    for (WParam i = 0; i < 200; ++i) {
        ASSERT_EQ(target.noted[i], i + 1) << "posts keep their order";
    }
    EXPECT_GT(joined_.DispatchedFromQt(), 0u);
}

TEST_F(QueueEventLoopTest, PlatformLoopServesQtEventsWhileItWaits) {
    // A modal platform loop is the outer loop here; only a Qt timer can end
    // it, so the test ends only if Qt's events run while the queue waits.
    int qtTimerRan = 0;
    const LResult result = DialogBox({"Modal", "modal", {}, 0, false},
                                     [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) {
                                         if (m == WM_INITDIALOG) {
                                             QTimer::singleShot(20, [&qtTimerRan, h] {
                                                 ++qtTimerRan;
                                                 PostMessage(h, kNote, 5, 0);
                                             });
                                             // Fires only if nothing else ends the loop.
                                             SetTimer(h, 1, 10000);
                                         }
                                         if (m == kNote) {
                                             EndDialog(h, static_cast<LResult>(w));
                                             return LResult(1);
                                         }
                                         if (m == WM_TIMER) {
                                             EndDialog(h, kGaveUp);
                                         }
                                         return DefWindowProc(h, m, w, l);
                                     });
    EXPECT_EQ(result, 5);
    EXPECT_EQ(qtTimerRan, 1);
}

TEST_F(QueueEventLoopTest, QtLoopStartedInsideAPlatformWaitStillServesTheQueue) {
    // A platform loop waits; inside its wait Qt starts a nested loop of its
    // own (as a menu or a Qt dialog does). Posts to the queue must be handled
    // inside that nested loop, which only a posted message ends here.
    NotingWindow target;
    const WindowHandle hwnd = target.window.handle();
    QEventLoop nested;
    int nestedResult = -1;
    target.hook = [&](std::uint32_t m, WParam w) {
        if (m == kNote && w == 2) {
            nested.exit(0);
        }
    };
    QTimer::singleShot(0, [&] {
        std::thread([hwnd] {
            PostMessage(hwnd, kNote, 1, 0);
            PostMessage(hwnd, kNote, 2, 0);
        }).detach();
        nestedResult = RunQtLoop(nested);
        PostQuitMessage(3);
    });
    Message message;
    int got = 0;
    while ((got = GetMessage(message)) > 0) {
        DispatchMessage(message);
    }
    target.hook = nullptr;
    EXPECT_EQ(got, 0);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_EQ(nestedResult, 0);
    EXPECT_EQ(target.noted, (std::vector<WParam>{1, 2}));
}

TEST_F(QueueEventLoopTest, QuitRequestEndsQtsLoopWithItsCode) {
    QEventLoop loop;
    QTimer::singleShot(0, [] { PostQuitMessage(4); });
    EXPECT_EQ(RunQtLoop(loop), 4);
}

TEST_F(QueueEventLoopTest, QuitInsideAQtLoopWithinAPlatformLoopEndsBoth) {
    // The platform loop waits; a Qt loop inside it (a menu) meets the quit
    // request. Both must end, the platform loop with the request's code.
    QEventLoop nested;
    int nestedResult = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [] { PostQuitMessage(6); });
        nestedResult = RunQtLoop(nested);
    });
    // Fires only if the quit request never reaches the platform loop.
    const auto watchdog = SetThreadTimer(0, 10000);
    Message message;
    int got = 0;
    while ((got = GetMessage(message)) > 0) {
        if (message.message == WM_TIMER && message.wParam == watchdog) {
            break;
        }
        DispatchMessage(message);
    }
    KillThreadTimer(watchdog);
    EXPECT_EQ(nestedResult, 6);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(message.wParam, 6u);
}

}  // namespace
}  // namespace zo
