/*
 * Exercises the window layer through its public calls: show requests that a procedure strips in
 * WM_WINDOWPOSCHANGING, shows asked for from a thread that does not own the window, child lookup
 * by id and the order of destroy messages, creation and ownership rules, FindWindow matching,
 * handle values and registered message numbers. Windows that must belong to another thread are
 * made inside WindowTestThread::Run, which blocks until the function returns on that thread. Such
 * windows are destroyed on their owner thread, because DestroyWindow from any other thread fails.
 */
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/thread/CurrentThread.h"
#include "platform/window/RegisteredMessages.h"
#include "platform/window/WindowMessaging.h"
#include "platform/window/WindowTestThread.h"

namespace zo {
namespace {

// Behaves like a main window that starts hidden: while its visible flag is 0
// every show request is removed in the position-changing step.
struct HidingWindow {
    // While false, the procedure clears SWP_SHOWWINDOW from every position change, so nothing can
    // make the window visible.
    bool visibleFlag = false;
    // Every message the procedure receives, in order, so a test can clear it and compare the exact
    // sequence a call produced.
    std::vector<std::uint32_t> messages;

    // The procedure captures this, so the HidingWindow must outlive any window that uses it.
    WindowProcedure Procedure() {
        return [this](WindowHandle hwnd, std::uint32_t message, WParam w, LParam l) {
            messages.push_back(message);
            if (message == WM_WINDOWPOSCHANGING && !visibleFlag) {
                // The change goes ahead without its show bit and still reaches DefWindowProc, so
                // the window gets WM_WINDOWPOSCHANGED but stays hidden.
                reinterpret_cast<WINDOWPOS*>(l)->flags &= ~SWP_SHOWWINDOW;
            }
            return DefWindowProc(hwnd, message, w, l);
        };
    }
};

TEST(Window, ShowRequestRemovedWhilePositionChangingLeavesTheWindowHidden) {
    HidingWindow main;
    Window window({"MainDialog", "VX4Skype", {}, 0, true}, main.Procedure());
    const WindowHandle hwnd = window.handle();
    ASSERT_TRUE(hwnd);
    EXPECT_FALSE(IsWindowVisible(hwnd)) << "created visible, but the show was removed";

    main.messages.clear();
    // ShowWindow returns whether the window was visible before the call, which is false here; the
    // show is then stripped, so the window is still hidden.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(main.messages, (std::vector<std::uint32_t>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
                                                         WM_WINDOWPOSCHANGED}));

    main.visibleFlag = true;  // The tray command "open".
    // Returns false because the window was hidden before, but with the flag set the show now takes
    // effect.
    EXPECT_FALSE(ShowWindow(hwnd, SW_RESTORE));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    // This and the next two calls return true because the window was visible before each one.
    EXPECT_TRUE(ShowWindow(hwnd, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(hwnd));
    EXPECT_TRUE(ShowWindow(hwnd, SW_RESTORE));
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(ShowWindow(hwnd, SW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST(Window, ShowFromAnotherThreadRunsTheStepsOnTheOwner) {
    WindowTestThread owner;
    const ThreadId ownerId = owner.id();
    std::vector<ThreadId> seenOn;  // Owner thread only.
    // The window belongs to the owner thread, and Run hands its handle back to the test thread
    // once CreateWindow has returned there.
    const WindowHandle hwnd = owner.Run([&] {
        return CreateWindow({"Remote", ""},
                            [&](WindowHandle h, std::uint32_t m, WParam w, LParam l) {
                                if (m == WM_WINDOWPOSCHANGING) {
                                    // seenOn is written only here on the owner thread and read
                                    // only inside a later Run, so the two threads never touch it
                                    // at the same time.
                                    seenOn.push_back(GetCurrentThreadId());
                                }
                                return DefWindowProc(h, m, w, l);
                            });
    });
    EXPECT_FALSE(ShowWindow(hwnd, SW_RESTORE));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    owner.Run([&] {
        // Exactly one entry equal to ownerId shows that the show asked for from the test thread
        // ran its position step on the owner.
        EXPECT_EQ(seenOn, std::vector<ThreadId>{ownerId});
        DestroyWindow(hwnd);
    });
}

TEST(Window, ChildrenAreFoundByIdAndDestroyedWithTheirParent) {
    std::vector<std::string> log;
    // Each procedure keeps its own copy of the name and shares the log by reference.
    auto logging = [&log](std::string name) {
        return [&log, name](WindowHandle h, std::uint32_t m, WParam w, LParam l) {
            if (m == WM_DESTROY) {
                log.push_back(name + ":destroy");
            } else if (m == WM_NCDESTROY) {
                log.push_back(name + ":ncdestroy");
            }
            return DefWindowProc(h, m, w, l);
        };
    };
    const WindowHandle parent = CreateWindow({"Dialog", "parent"}, logging("parent"));
    // The fourth option is the id that GetDlgItem finds, and the fifth asks for the window to be
    // shown, which counts only once every ancestor is shown too.
    const WindowHandle face = CreateWindow({"Face", "", parent, 2000, true}, logging("face"));
    const WindowHandle banner = CreateWindow({"Banner", "", parent, 3, true}, logging("banner"));
    const WindowHandle inner = CreateWindow({"Inner", "", face, 1}, logging("inner"));
    ASSERT_TRUE(parent && face && banner && inner);

    EXPECT_EQ(GetDlgItem(parent, 2000), face);
    EXPECT_EQ(GetDlgItem(parent, 3), banner);
    // GetDlgItem searches only direct children, so inner's id 1 is found from face but not from
    // parent.
    EXPECT_FALSE(GetDlgItem(parent, 1)) << "grandchildren are not the parent's items";
    EXPECT_EQ(GetDlgItem(face, 1), inner);
    EXPECT_EQ(GetDlgCtrlID(face), 2000);
    EXPECT_EQ(GetParent(inner), face);
    EXPECT_FALSE(GetParent(parent));
    EXPECT_FALSE(IsWindowVisible(face)) << "a shown child of a hidden parent is not visible";
    ShowWindow(parent, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(face));

    ASSERT_TRUE(DestroyWindow(face));
    EXPECT_FALSE(GetDlgItem(parent, 2000));
    EXPECT_FALSE(IsWindow(inner));
    ASSERT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(banner));
    // WM_DESTROY reaches a parent before its children, and WM_NCDESTROY reaches children before
    // their parent; destroying face also takes inner, and destroying parent takes banner.
    EXPECT_EQ(log, (std::vector<std::string>{"face:destroy", "inner:destroy", "inner:ncdestroy",
                                             "face:ncdestroy", "parent:destroy", "banner:destroy",
                                             "banner:ncdestroy", "parent:ncdestroy"}));
    EXPECT_FALSE(DestroyWindow(parent)) << "already gone";
}

TEST(Window, CreationRulesAndDefaultClosing) {
    // Answering -1 to WM_CREATE makes CreateWindow return an empty handle and leaves no window of
    // that class behind.
    EXPECT_FALSE(CreateWindow({"Refuses", ""}, [](WindowHandle, std::uint32_t m, WParam, LParam) {
        return m == WM_CREATE ? LResult(-1) : LResult(0);
    })) << "WM_CREATE answering -1 refuses the window";
    EXPECT_FALSE(FindWindow("Refuses", nullptr));

    WindowTestThread other;
    // A null procedure gives the window default handling only, which is what turns the close box
    // into a destroy further down.
    const WindowHandle foreign = other.Run([] { return CreateWindow({"Foreign", ""}, nullptr); });
    // Creating the child from the test thread fails because its parent belongs to another thread.
    EXPECT_FALSE(CreateWindow({"Child", "", foreign, 1}, nullptr))
        << "a child is made on its parent's thread";
    EXPECT_FALSE(DestroyWindow(foreign)) << "only the owning thread destroys a window";
    EXPECT_TRUE(IsWindow(foreign));
    EXPECT_EQ(GetWindowThreadId(foreign), other.id());

    // The close box: SC_CLOSE becomes WM_CLOSE, which destroys the window.
    SendMessage(foreign, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(foreign));
}

TEST(Window, FindWindowMatchesTopLevelWindowsByClassAndTitle) {
    Window first({"tSkMainForm.UnicodeClass", "Skype"}, nullptr);
    Window second({"CSkypeVXDlg", "VX4Skype"}, nullptr);
    Window third({"CSkypeVXDlg", "Other"}, nullptr);
    Window child({"Child", "VX4Skype", second.handle(), 1}, nullptr);
    struct Case {
        const char* className;
        const char* title;
        WindowHandle expected;
    };
    // A null class or title matches anything, and a given one must match exactly: the child with
    // the same title is skipped because only top-level windows count, a lowercase title finds
    // nothing, and of the two windows with the same class, second is found rather than third.
    const Case cases[] = {
        {"tSkMainForm.UnicodeClass", nullptr, first.handle()},
        {nullptr, "VX4Skype", second.handle()},
        {"CSkypeVXDlg", "Other", third.handle()},
        {"CSkypeVXDlg", nullptr, second.handle()},
        {"Child", nullptr, {}},
        {"tSkMainForm.UnicodeClass", "VX4Skype", {}},
        {nullptr, "vx4skype", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindWindow(c.className, c.title), c.expected)
            << (c.className ? c.className : "(any)") << " / " << (c.title ? c.title : "(any)");
    }
    ASSERT_TRUE(SetWindowText(third.handle(), "VX4Skype 2"));
    EXPECT_EQ(GetWindowText(third.handle()), "VX4Skype 2");
    EXPECT_EQ(GetClassName(third.handle()), "CSkypeVXDlg");
    EXPECT_EQ(FindWindow(nullptr, "VX4Skype 2"), third.handle());
    // A second instance finds the first one's window and brings it forward.
    const WindowHandle found = FindWindow(nullptr, "VX4Skype");
    // Brings forward the window that a lookup by title returned, and the next line checks that it
    // is second.
    EXPECT_TRUE(SetForegroundWindow(found));
    EXPECT_EQ(GetForegroundWindow(), second.handle());
    second.Destroy();
    EXPECT_FALSE(FindWindow(nullptr, "VX4Skype"));
    // Destroying the foreground window leaves no window in front, and its stale handle can no
    // longer be brought forward.
    EXPECT_FALSE(GetForegroundWindow()) << "a destroyed window is not in front";
    EXPECT_FALSE(SetForegroundWindow(second.handle()));
}

TEST(Window, HandlesAreNonZeroDistinctAndNeverTheBroadcastHandle) {
    std::vector<Window> windows;
    for (int i = 0; i < 50; ++i) {
        windows.emplace_back(WindowOptions{"Many", std::to_string(i)}, nullptr);
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const WindowHandle h = windows[i].handle();
        EXPECT_TRUE(h);
        EXPECT_NE(h, HWND_BROADCAST);
        // All handles agree above bit 19, so the upper bits are shared and only the lower 20 bits
        // tell these windows apart.
        EXPECT_EQ(h.value() >> 20, windows[0].handle().value() >> 20) << "one process tag";
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(h, windows[j].handle());
        }
    }
    // Moving a Window moves its handle, and the moved-from object then tests false.
    Window moved = std::move(windows[0]);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(windows[0]);
}

TEST(RegisteredMessages, SameNameSameNumberInTheRegisteredRange) {
    const std::uint32_t discover = RegisterWindowMessage("SkypeControlAPIDiscover");
    const std::uint32_t attach = RegisterWindowMessage("SkypeControlAPIAttach");
    // Registered numbers lie from 0xC000 to 0xFFFF, so they cannot collide with lower message
    // numbers such as WM_APP ones.
    EXPECT_GE(discover, 0xC000u);
    EXPECT_LE(discover, 0xFFFFu);
    EXPECT_GE(attach, 0xC000u);
    EXPECT_NE(discover, attach);
    EXPECT_EQ(RegisterWindowMessage("SkypeControlAPIDiscover"), discover);
    EXPECT_EQ(RegisterWindowMessage("skypecontrolapidiscover"), discover) << "case is ignored";
    // An empty name gets no number, which comes back as 0.
    EXPECT_EQ(RegisterWindowMessage(""), 0u);

    std::vector<std::uint32_t> fromThreads(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < fromThreads.size(); ++i) {
        // Four threads register the same new name at once, and every one of them must get the same
        // non-zero number.
        threads.emplace_back(
            [&, i] { fromThreads[i] = RegisterWindowMessage("RaceForTheSameName"); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto number : fromThreads) {
        EXPECT_EQ(number, fromThreads[0]);
    }
    EXPECT_NE(fromThreads[0], 0u);
}

}  // namespace
}  // namespace zo
