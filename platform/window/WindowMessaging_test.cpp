/*
 * Exercises sending, posting, dispatch, broadcast and timers, mostly with windows owned by
 * WindowTestThread workers. Run executes a task on the worker and returns the task's value, so
 * windows are created and destroyed there. Several tests keep the owner busy inside a Run task so
 * that a send has to wait in line. They poll the owner queue's QS_SENDMESSAGE status until that
 * send is queued, and only then release the owner. This fixes the order of events without relying
 * on timing.
 */
#include "platform/window/WindowMessaging.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread/Clock.h"
#include "platform/thread/CurrentThread.h"
#include "platform/thread/Event.h"
#include "platform/thread/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowTestThread.h"

namespace zo {
namespace {

// Lies above WM_USER, so it cannot clash with the system's message numbers; kPing + 1 serves below
// as a number no procedure counts.
constexpr std::uint32_t kPing = WM_USER + 10;

// Each thread owns one window; a ping of depth n sends a ping of depth n - 1
// to the next window of the ring and adds one to its answer. The senders wait
// inside SendMessage while the ring comes back to them.
TEST(WindowMessaging, NestedSendsAcrossThreadsCompleteWithoutDeadlock) {
    // With two threads the pings bounce between the same two windows; with three they go round the
    // ring.
    for (int threads : {2, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<std::unique_ptr<WindowTestThread>> owners;
        std::vector<WindowHandle> ring(threads);
        std::atomic<int> wrongThread{0};
        for (int i = 0; i < threads; ++i) {
            owners.push_back(std::make_unique<WindowTestThread>());
            const ThreadId owner = owners.back()->id();
            // i and owner are captured by value because the loop moves on. The ring is captured by
            // reference and is complete before the first ping is sent.
            ring[i] = owners.back()->Run([&, i, owner] {
                return CreateWindow(
                    {"Ring", std::to_string(i)},
                    [&, i, owner](WindowHandle, std::uint32_t message, WParam depth, LParam) {
                        if (message != kPing) {
                            return LResult(0);
                        }
                        wrongThread += GetCurrentThreadId() != owner ? 1 : 0;
                        if (depth == 0) {
                            return LResult(1);
                        }
                        const WindowHandle next = ring[(i + 1) % ring.size()];
                        return SendMessage(next, kPing, depth - 1, 0) + 1;
                    });
            });
            ASSERT_TRUE(ring[i]);
        }
        constexpr int kDepth = 12;
        // Depth 0 answers 1 and each of the 12 levels above it adds 1, so the expected answer is
        // 13. With two threads, ring[0] handles the even depths and ring[1] the odd ones, and each
        // handles the next ping while waiting inside its own send.
        EXPECT_EQ(SendMessage(ring[0], kPing, kDepth, 0), kDepth + 1);
        EXPECT_EQ(wrongThread, 0) << "procedures run on their own threads only";
        for (int i = 0; i < threads; ++i) {
            // DestroyWindow works only on the owning thread, hence the Run.
            owners[i]->Run([&] { DestroyWindow(ring[i]); });
        }
    }
}

TEST(WindowMessaging, ConcurrentSendersAllGetTheirOwnAnswers) {
    WindowTestThread owner;
    const WindowHandle doubler = owner.Run([] {
        return CreateWindow({"Doubler", ""},
                            [](WindowHandle, std::uint32_t message, WParam w, LParam) {
                                return message == kPing ? LResult(w * 2) : LResult(0);
                            });
    });
    std::atomic<int> wrong{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < 200; ++i) {
                // Every sender sends distinct values; sender 2 at i = 7 sends 2007 and must get
                // 4014, so an answer crossed over from another sender counts as wrong.
                const WParam value = static_cast<WParam>(s * 1000 + i);
                if (SendMessage(doubler, kPing, value, 0) != LResult(value * 2)) {
                    ++wrong;
                }
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    EXPECT_EQ(wrong, 0);
    owner.Run([&] { DestroyWindow(doubler); });
}

TEST(WindowMessaging, PostedMessagesAreDispatchedToTheirOwnWindows) {
    std::vector<std::string> log;
    auto logger = [&log](const char* name) {
        return [&log, name](WindowHandle, std::uint32_t message, WParam w, LParam) {
            if (message >= WM_USER) {
                log.push_back(std::string(name) + ":" + std::to_string(w));
            }
            return LResult(0);
        };
    };
    // These windows belong to the test thread, so posting, peeking and dispatching all happen
    // here, and the log needs no lock.
    Window first({"Log", "first"}, logger("first"));
    Window second({"Log", "second"}, logger("second"));
    ASSERT_TRUE(PostMessage(first.handle(), WM_USER, 1, 0));
    ASSERT_TRUE(PostMessage(second.handle(), WM_USER, 2, 0));
    ASSERT_TRUE(PostMessage(first.handle(), WM_USER, 3, 0));
    // A thread message carries no window; DispatchMessage answers 0 for it, so 4 never reaches the
    // log.
    ASSERT_TRUE(PostMessage({}, WM_USER, 4, 0)) << "a thread message to the calling thread";

    Message message;
    // Filtering by window takes second's message ahead of first:1, which was posted before it; the
    // rest then come in posting order.
    ASSERT_TRUE(PeekMessage(message, second.handle(), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, second.handle());
    DispatchMessage(message);
    while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) {
        DispatchMessage(message);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"second:2", "first:1", "first:3"}));
}

TEST(WindowMessaging, DestroyedWindowsRefuseMessages) {
    WindowTestThread owner;
    std::atomic<int> handled{0};
    const WindowHandle target = owner.Run([&] {
        return CreateWindow({"Target", ""},
                            [&](WindowHandle, std::uint32_t message, WParam, LParam) {
                                if (message == kPing) {
                                    ++handled;
                                    return LResult(7);
                                }
                                return LResult(0);
                            });
    });
    ASSERT_EQ(SendMessage(target, kPing, 0, 0), 7);
    owner.Run([&] { EXPECT_TRUE(DestroyWindow(target)); });
    EXPECT_FALSE(IsWindow(target));
    // A dead handle answers 0, posting fails, a timed send reports failure, and the procedure
    // count stays at 1.
    EXPECT_EQ(SendMessage(target, kPing, 0, 0), 0);
    EXPECT_FALSE(PostMessage(target, kPing, 0, 0));
    LResult result = -1;
    EXPECT_FALSE(SendMessageTimeout(target, kPing, 0, 0, 1000, &result));
    EXPECT_EQ(handled, 1);

    // Destroyed on the owner's thread while a send to it waits in line.
    std::atomic<int> doomedPings{0};
    // The procedure answers 5 to every message, WM_CREATE included, so creation goes ahead, but
    // only kPing is counted.
    const WindowHandle doomed = owner.Run([&] {
        return CreateWindow({"Doomed", ""},
                            [&](WindowHandle, std::uint32_t message, WParam, LParam) {
                                doomedPings += message == kPing ? 1 : 0;
                                return LResult(5);
                            });
    });
    Event hold;
    std::atomic<bool> inside{false};
    std::thread holder([&] {
        owner.Run([&] {
            inside = true;
            hold.Wait(INFINITE);
            DestroyWindow(doomed);
        });
    });
    // Waiting until the task has started guarantees that the owner is busy before the send is
    // made.
    while (!inside) {
        Sleep(1);
    }
    LResult answer = -1;
    std::thread sender([&] { answer = SendMessage(doomed, kPing, 0, 0); });
    while (MessageQueue::ForThread(owner.id())->Status(QS_SENDMESSAGE) == 0) {
        Sleep(1);
    }
    // Released only once the send is queued, so the task destroys the window before the queue
    // reaches the send; delivery then finds no window and the sender gets 0.
    hold.Set();
    sender.join();
    holder.join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(doomedPings, 0);
}

TEST(WindowMessaging, SendToWindowOfEndedThreadDoesNotHang) {
    WindowHandle orphan;
    std::atomic<bool> inside{false};
    Event release;
    LResult pendingAnswer = -1;
    {
        auto owner = std::make_unique<WindowTestThread>();
        // A null procedure is enough here, since the window is only a target.
        orphan = owner->Run([] { return CreateWindow({"Orphan", "orphan"}, nullptr); });
        ASSERT_TRUE(orphan);
        // Hold the owner so that a send queues up, then let the thread end
        // without ever reading it.
        std::thread holder([&] {
            owner->Run([&] {
                inside = true;
                release.Wait(INFINITE);
                PostQuitMessage(0);
            });
        });
        while (!inside) {
            Sleep(1);
        }
        std::thread sender([&] { pendingAnswer = SendMessage(orphan, kPing, 0, 0); });
        while ((MessageQueue::ForThread(owner->id())->Status(QS_SENDMESSAGE)) == 0) {
            Sleep(1);
        }
        // The holder's Run waits for the task, then the loop sees WM_QUIT.
        release.Set();
        holder.join();
        owner->Join();
        sender.join();
    }
    EXPECT_EQ(pendingAnswer, 0);
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_EQ(SendMessage(orphan, kPing, 0, 0), 0);
    EXPECT_FALSE(PostMessage(orphan, kPing, 0, 0));
    // The window ended with its thread: the pending send was answered 0, and the window is no
    // longer found by handle or by name.
    EXPECT_FALSE(FindWindow("Orphan", nullptr));
}

TEST(WindowMessaging, SendTimeoutGivesUpOnABusyOwnerAndNeverDeliversLater) {
    WindowTestThread owner;
    std::atomic<int> handled{0};
    const WindowHandle busy = owner.Run([&] {
        return CreateWindow({"Busy", ""}, [&](WindowHandle, std::uint32_t message, WParam, LParam) {
            handled += message == kPing ? 1 : 0;
            return LResult(1);
        });
    });
    Event release;
    std::atomic<bool> inside{false};
    std::thread holder([&] {
        owner.Run([&] {
            inside = true;
            release.Wait(INFINITE);
        });
    });
    while (!inside) {
        Sleep(1);
    }
    LResult result = -1;
    // The owner is held for the whole 30 ms, so it cannot begin handling the message and the send
    // is withdrawn.
    EXPECT_FALSE(SendMessageTimeout(busy, kPing, 0, 0, 30, &result));
    release.Set();
    holder.join();
    // This send succeeds only once the owner reads its queue again. handled still being 0
    // afterwards shows that the withdrawn kPing was not delivered then.
    EXPECT_TRUE(SendMessageTimeout(busy, kPing + 1, 0, 0, 10000, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(handled, 0) << "the abandoned message was dropped";
    owner.Run([&] { DestroyWindow(busy); });
}

TEST(WindowMessaging, CopyDataIsSentWithItsBytesAndCannotBePosted) {
    WindowTestThread owner;
    std::string received;
    std::uint64_t tag = 0;
    WParam from = 0;
    bool insideSend = false;
    const WindowHandle receiver = owner.Run([&] {
        return CreateWindow(
            {"Receiver", ""}, [&](WindowHandle, std::uint32_t message, WParam w, LParam l) {
                if (message != WM_COPYDATA) {
                    return LResult(0);
                }
                const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
                received.assign(static_cast<const char*>(data->lpData), data->cbData);
                tag = data->dwData;
                from = w;
                insideSend = InSendMessage();
                return LResult(1);
            });
    });
    // The sender window has no procedure; its only role is to supply the handle passed as wParam.
    Window sender({"Sender", ""}, nullptr);
    const char text[] = "GET SKYPEVERSION";
    // sizeof counts the terminating zero, so the bytes compared below include it.
    COPYDATASTRUCT data{0, sizeof(text), text};
    EXPECT_EQ(SendMessage(receiver, WM_COPYDATA, sender.handle().value(),
                          reinterpret_cast<LParam>(&data)),
              1);
    EXPECT_EQ(received, std::string(text, sizeof(text)));
    EXPECT_EQ(tag, 0u);
    EXPECT_EQ(from, sender.handle().value());
    // True inside the procedure because another thread sent the message; false on this thread once
    // SendMessage has returned.
    EXPECT_TRUE(insideSend);
    EXPECT_FALSE(InSendMessage());
    EXPECT_FALSE(PostMessage(receiver, WM_COPYDATA, 0, reinterpret_cast<LParam>(&data)));
    owner.Run([&] { DestroyWindow(receiver); });
}

TEST(WindowMessaging, BroadcastReachesEveryTopLevelWindowOnce) {
    const std::uint32_t discover = WM_APP + 77;
    std::map<std::string, int> counts;  // Guarded: every procedure below runs on one thread.
    WindowTestThread other;
    auto counter = [&counts](std::string name) {
        return [&counts, name](WindowHandle, std::uint32_t message, WParam, LParam) {
            if (message == discover) {
                ++counts[name];
            }
            return LResult(0);
        };
    };
    // All windows on the other thread, so that the counts need no lock.
    const auto top = other.Run([&] { return CreateWindow({"Top", "a"}, counter("a")); });
    const auto second = other.Run([&] { return CreateWindow({"Top", "b"}, counter("b")); });
    const auto child = other.Run([&] {
        return CreateWindow({"Child", "c", top, 5}, counter("child"));
    });
    // The send and the post each reach a and b once, which gives the count of 2 below.
    EXPECT_EQ(SendMessage(HWND_BROADCAST, discover, 0, 0), 1);
    EXPECT_TRUE(PostMessage(HWND_BROADCAST, discover, 0, 0));
    other.Run([] {});  // The posted copies are read before this task.
    other.Run([&] {
        EXPECT_EQ(counts["a"], 2);
        EXPECT_EQ(counts["b"], 2);
        EXPECT_EQ(counts["child"], 0) << "children are not top-level";
        DestroyWindow(top);
        DestroyWindow(second);
    });
    // Destroying the parent also destroyed its child.
    EXPECT_FALSE(IsWindow(child));
}

// Two timers of different periods on a window of a worker thread.
TEST(WindowTimers, TicksArriveOnTheOwningThreadInDueOrderUntilKilled) {
    WindowTestThread owner;
    struct Tick {
        WParam id;
        bool onOwner;
    };
    std::vector<Tick> ticks;  // Written and read on the owner thread only.
    const ThreadId ownerId = owner.id();
    const WindowHandle clock = owner.Run([&] {
        return CreateWindow({"Clock", ""},
                            [&](WindowHandle, std::uint32_t message, WParam id, LParam) {
                                if (message == WM_TIMER) {
                                    ticks.push_back(Tick{id, GetCurrentThreadId() == ownerId});
                                }
                                return LResult(0);
                            });
    });
    constexpr std::uint32_t kFast = 20;
    constexpr std::uint32_t kSlow = 50;
    // The loop runs on the owner so that it sees each message's due stamp
    // before dispatching it to the procedure.
    owner.Run([&] {
        ASSERT_EQ(SetTimer(clock, 1, kFast), 1u);
        ASSERT_EQ(SetTimer(clock, 2, kSlow), 2u);
        std::vector<Message> seen;
        int slowTicks = 0;
        while (slowTicks < 3) {
            Message message;
            ASSERT_EQ(GetMessage(message, clock), 1);
            ASSERT_EQ(message.message, WM_TIMER);
            seen.push_back(message);
            slowTicks += message.wParam == 2 ? 1 : 0;
            DispatchMessage(message);
        }
        std::map<WParam, std::uint32_t> last;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].hwnd, clock);
            ASSERT_TRUE(seen[i].wParam == 1 || seen[i].wParam == 2);
            if (i > 0) {
                EXPECT_LE(seen[i - 1].time, seen[i].time)
                    << "ticks come in the order they fell due";
            }
            const std::uint32_t period = seen[i].wParam == 1 ? kFast : kSlow;
            if (last.contains(seen[i].wParam)) {
                // Missed ticks merge, so a step may be a larger multiple of the period. For the 20
                // ms timer, 40 is fine but 30 is not.
                const std::uint32_t step = seen[i].time - last[seen[i].wParam];
                EXPECT_GE(step, period);
                EXPECT_EQ(step % period, 0u) << "each timer keeps its own beat";
            }
            last[seen[i].wParam] = seen[i].time;
        }
        // The fast timer must have ticked at least once within the slow timer's three ticks.
        EXPECT_TRUE(last.contains(1));
        ASSERT_EQ(ticks.size(), seen.size());
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i].id, seen[i].wParam);
            EXPECT_TRUE(ticks[i].onOwner);
        }

        EXPECT_TRUE(KillTimer(clock, 1));
        EXPECT_TRUE(KillTimer(clock, 2));
        // The second KillTimer fails because the timer is already gone.
        EXPECT_FALSE(KillTimer(clock, 2));
        // Three slow periods pass, long enough for either timer to have fallen due had it still
        // been running.
        Sleep(3 * kSlow);
        Message message;
        while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) {
            EXPECT_NE(message.message, WM_TIMER) << "no tick after KillTimer";
        }
        DestroyWindow(clock);
    });
}

TEST(WindowTimers, DestroyingTheWindowStopsItsTimersAndOtherThreadsCannotSetThem) {
    WindowTestThread owner;
    const WindowHandle hwnd = owner.Run([] { return CreateWindow({"T", ""}, nullptr); });
    // The test thread does not own the window, so SetTimer answers 0.
    EXPECT_EQ(SetTimer(hwnd, 1, 10), 0u) << "only the owning thread sets a window's timer";
    owner.Run([&] {
        ASSERT_EQ(SetTimer(hwnd, 1, 10), 1u);
        ASSERT_EQ(SetTimer(hwnd, 1, 15), 1u) << "same id restarts the timer";
        DestroyWindow(hwnd);
        // 40 ms is more than two periods of the restarted 15 ms timer, so a tick would be due if
        // destroying the window had not stopped it.
        Sleep(40);
        Message message;
        EXPECT_FALSE(PeekMessage(message, {}, 0, 0, PM_REMOVE));
    });
}

}  // namespace
}  // namespace zo
