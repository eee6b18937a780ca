/*
 * Exercises the per-thread message queue through the free message calls and the MessageQueue
 * object: the order of posted messages and WM_QUIT, Peek filters, the post limit, sent messages
 * handled ahead of posted ones, closing when a thread ends, cancelled sends, and timers. Many
 * tests use the calling thread's own queue, which MessageQueue::Current makes on first use. Others
 * start a MessageThread or std::thread and post or send across threads. The timer fixture puts a
 * DrivenClock on the queue in SetUp and restores SystemTime in TearDown, so ticks fall due only
 * when a test advances the clock.
 */
#include "platform/thread/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/thread/Clock.h"
#include "platform/thread/Event.h"
#include "platform/thread/MessageThread.h"
#include "platform/thread/ThreadMessages.h"

namespace zo {
namespace {

// Passed to Event::Wait in WaitDone, so a completion that never comes fails the test instead of
// hanging it.
constexpr std::uint32_t kGenerous = 10000;  // Upper bound for "eventually", in ms.

// A sent message that runs a function on the receiving thread and lets the test
// wait for its answer.
class FunctionSend : public SentMessage {
public:
    // The message has no window and zero parameters; tests vary only its number and the body run
    // on delivery.
    FunctionSend(std::uint32_t number, std::function<LResult()> body)
        : SentMessage(Message{WindowHandle(), number, 0, 0, 0}), body_(std::move(body)) {}

    LResult Deliver() override { return body_(); }
    // Counts calls so tests can check Complete ran exactly once. It sets done_ last, so a woken
    // waiter finds result_ and delivered_ already stored.
    void Complete(LResult result, bool delivered) override {
        result_ = result;
        delivered_ = delivered;
        completions_++;
        done_.Set();
    }

    bool WaitDone() { return done_.Wait(kGenerous); }
    LResult result() const { return result_; }
    bool delivered() const { return delivered_; }
    int completions() const { return completions_; }

private:
    std::function<LResult()> body_;
    Event done_;
    // Starts at -1 so an untouched result differs from the answers the tests return (99, 1).
    std::atomic<LResult> result_{-1};
    std::atomic<bool> delivered_{false};
    std::atomic<int> completions_{0};
};

// Quit is posted between two messages yet comes after both: GetMessage returns 1, then 1, then 0
// with WM_QUIT and wParam 7.
TEST(MessageQueue, PostedMessagesKeepTheirOrderAndQuitComesAfterThem) {
    Message message;
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 10, -10));
    PostQuitMessage(7);
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 20, -20));

    ASSERT_EQ(GetMessage(message), 1);
    EXPECT_EQ(message.message, WM_USER + 1);
    EXPECT_EQ(message.wParam, 10u);
    EXPECT_EQ(message.lParam, -10);
    EXPECT_FALSE(message.hwnd);
    ASSERT_EQ(GetMessage(message), 1);
    EXPECT_EQ(message.message, WM_USER + 2);
    ASSERT_EQ(GetMessage(message), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_FALSE(PeekMessage(message, {}, 0, 0, PM_REMOVE)) << "quit is taken once";
}

// Four senders post 500 messages each, with the index in wParam and the sender number in lParam.
// The reader files each wParam under its lParam, so each sender's list must read 0..499 in order.
TEST(MessageQueue, MessagesPostedFromManyThreadsAllArriveInEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<WParam>> seen(kSenders);
    MessageThread reader([&] {
        Message message;
        while (GetMessage(message) > 0) {
            // seen is written only by the reader thread; the main thread reads it after Join.
            seen[message.lParam].push_back(message.wParam);
        }
    });
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            for (int i = 0; i < kEach; ++i) {
                // Post returns false while the queue holds kPostLimit messages, so the sender
                // retries until the reader makes room.
                while (!reader.Post(WM_APP, static_cast<WParam>(i), sender)) {
                    Sleep(1);  // Only when the queue is full.
                }
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    // Posted only after every sender has joined, so WM_QUIT lands behind all 2000 messages.
    reader.Post(WM_QUIT);
    reader.Join();
    for (int sender = 0; sender < kSenders; ++sender) {
        ASSERT_EQ(seen[sender].size(), static_cast<std::size_t>(kEach));
        for (int i = 0; i < kEach; ++i) {
            ASSERT_EQ(seen[sender][i], static_cast<WParam>(i)) << "sender " << sender;
        }
    }
}

TEST(MessageQueue, PeekHonoursRemoveFlagAndFilters) {
    const ThreadId self = GetCurrentThreadId();
    Message message;
    EXPECT_FALSE(PeekMessage(message, {}, 0, 0, PM_REMOVE)) << "empty queue, no wait";

    ASSERT_TRUE(PostThreadMessage(self, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostThreadMessage(self, WM_APP + 5, 2, 0));
    // Posted on the queue directly to give it window 42, since PostThreadMessage always posts with
    // hwnd 0.
    ASSERT_TRUE(MessageQueue::Current()->Post(Message{WindowHandle(42), WM_USER + 3, 3, 0, 0}));

    ASSERT_TRUE(PeekMessage(message, {}, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 1u);
    // The range [WM_APP, WM_APP+10] passes over WM_USER+1 and takes WM_APP+5.
    ASSERT_TRUE(PeekMessage(message, {}, WM_APP, WM_APP + 10, PM_REMOVE));
    EXPECT_EQ(message.wParam, 2u) << "range filter skips earlier messages";
    ASSERT_TRUE(PeekMessage(message, WindowHandle(42), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u) << "window filter";
    // The only window-42 message is gone, so this filter finds nothing even though WM_USER+1 is
    // still queued.
    EXPECT_FALSE(PeekMessage(message, WindowHandle(42), 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(message, {}, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 1u) << "PM_NOREMOVE left it in place";
    EXPECT_FALSE(PeekMessage(message, {}, 0, 0, PM_REMOVE));

    PostQuitMessage(3);
    EXPECT_TRUE(PeekMessage(message, WindowHandle(42), WM_USER, WM_USER, PM_REMOVE))
        << "quit passes every filter";
    EXPECT_EQ(message.message, WM_QUIT);
}

// The std::thread makes its queue, records its id and ends; its queue goes with it, so posting to
// that id fails.
TEST(MessageQueue, PostingFailsForThreadsWithoutQueueAndWhenFull) {
    ThreadId ended = 0;
    std::thread([&] {
        MessageQueue::Current();
        ended = GetCurrentThreadId();
    }).join();
    EXPECT_FALSE(PostThreadMessage(ended, WM_USER, 0, 0)) << "thread has ended";

    auto queue = MessageQueue::Current();
    // Fills the queue to exactly kPostLimit, so the next post is refused.
    for (std::size_t i = 0; i < MessageQueue::kPostLimit; ++i) {
        ASSERT_TRUE(queue->Post(Message{WindowHandle(), WM_USER, i, 0, 0}));
    }
    EXPECT_FALSE(queue->Post(Message{WindowHandle(), WM_USER, 0, 0, 0}));
    Message message;
    ASSERT_TRUE(PeekMessage(message, {}, 0, 0, PM_REMOVE));
    EXPECT_TRUE(queue->Post(Message{WindowHandle(), WM_USER, 0, 0, 0})) << "room again";
    // Drains the queue so that the calling thread's queue is left empty.
    while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) {
    }
}

// The reader blocks on release before it reads, so both the posted WM_USER and the sent message
// are queued by then. Its first GetMessage runs the sent one, logging "sent" before it returns the
// posted one.
TEST(MessageQueue, SentMessagesAreHandledBeforePostedOnes) {
    std::vector<std::string> log;  // Written only by the reader thread.
    Event release;
    MessageThread reader([&] {
        release.Wait(INFINITE);
        Message message;
        while (GetMessage(message) > 0) {
            log.push_back("posted");
        }
    });
    ASSERT_TRUE(reader.Post(WM_USER));
    auto send = std::make_shared<FunctionSend>(WM_USER + 1, [&] {
        log.push_back("sent");
        return LResult(99);
    });
    auto queue = MessageQueue::ForThread(reader.id());
    ASSERT_TRUE(queue->PostSent(send));
    // Both kinds are waiting at once, so Status reports both flags asked for.
    EXPECT_EQ(queue->Status(QS_SENDMESSAGE | QS_POSTMESSAGE), QS_SENDMESSAGE | QS_POSTMESSAGE);
    release.Set();
    ASSERT_TRUE(send->WaitDone());
    reader.Post(WM_QUIT);
    reader.Join();
    EXPECT_EQ(log, (std::vector<std::string>{"sent", "posted"}));
    EXPECT_TRUE(send->delivered());
    EXPECT_EQ(send->result(), 99);
}

// The idle body never reads its queue. When the MessageThread leaves scope, it posts WM_QUIT and
// joins. The thread's end closes the queue, which completes the waiting send as undelivered
// without running its body.
TEST(MessageQueue, EndingThreadAnswersWaitingSendsAsUndeliveredAndRefusesNewOnes) {
    Event release;
    // Held outside the scope so the closed queue can still be checked once its thread is gone.
    std::shared_ptr<MessageQueue> queue;
    std::atomic<bool> ran{false};
    auto send = std::make_shared<FunctionSend>(WM_USER, [&] {
        ran = true;
        return LResult(1);
    });
    {
        MessageThread idle([&] { release.Wait(INFINITE); });
        queue = MessageQueue::ForThread(idle.id());
        ASSERT_TRUE(queue->PostSent(send));
        release.Set();
    }
    ASSERT_TRUE(send->WaitDone());
    EXPECT_FALSE(send->delivered());
    EXPECT_FALSE(ran);
    EXPECT_EQ(send->completions(), 1);
    EXPECT_TRUE(queue->IsClosed());
    auto late = std::make_shared<FunctionSend>(WM_USER, [] { return LResult(1); });
    EXPECT_FALSE(queue->PostSent(late));
    EXPECT_FALSE(queue->Post(Message{WindowHandle(), WM_USER, 0, 0, 0}));
}

// Cancel wins the one-time claim, so Begin fails. The queue then drops the message, calling
// neither Deliver nor Complete.
TEST(MessageQueue, CancelledSendIsNeverDelivered) {
    std::atomic<bool> ran{false};
    auto send = std::make_shared<FunctionSend>(WM_USER, [&] {
        ran = true;
        return LResult(1);
    });
    ASSERT_TRUE(MessageQueue::Current()->PostSent(send));
    EXPECT_TRUE(send->Cancel());
    EXPECT_FALSE(send->Begin());
    EXPECT_TRUE(MessageQueue::Current()->HandleSentMessages());
    EXPECT_FALSE(ran);
    EXPECT_EQ(send->completions(), 0);
}

// The helper sends to the main thread while it blocks in WaitHandlingSent. A result of 1 shows the
// body ran on the waiting thread. Wake makes the wait check ready again after the helper sets it.
TEST(MessageQueue, WaitHandlingSentServesOtherThreadsUntilReadyOrDeadline) {
    auto self = MessageQueue::Current();
    std::atomic<bool> ready{false};
    std::thread helper([&] {
        auto send = std::make_shared<FunctionSend>(WM_USER, [&] {
            // Runs on the waiting thread, inside its wait.
            return LResult(self->IsCurrentThread() ? 1 : 0);
        });
        ASSERT_TRUE(self->PostSent(send));
        ASSERT_TRUE(send->WaitDone());
        EXPECT_EQ(send->result(), 1);
        ready = true;
        self->Wake();
    });
    EXPECT_TRUE(self->WaitHandlingSent([&] { return ready.load(); }));
    helper.join();

    // The predicate never holds, so the wait ends at its 20 ms deadline and returns false.
    EXPECT_FALSE(self->WaitHandlingSent(
        [] { return false; }, MessageQueue::Clock::now() + std::chrono::milliseconds(20)));
}

// Timers on a clock the test drives, so that what falls due when is exact.
class MessageQueueTimers : public ::testing::Test {
protected:
    void SetUp() override { MessageQueue::Current()->UseTime(clock_); }
    void TearDown() override { MessageQueue::Current()->UseTime(SystemTime()); }

    // The timer ticks waiting now, taken from the queue.
    static std::vector<Message> TakeTicks() {
        std::vector<Message> ticks;
        Message message;
        while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) {
            EXPECT_EQ(message.message, WM_TIMER);
            ticks.push_back(message);
        }
        return ticks;
    }

    // Shared with the queue through UseTime; the queue's time moves only when a test calls
    // AdvanceMs.
    std::shared_ptr<DrivenClock> clock_ = std::make_shared<DrivenClock>();
};

// With a period of 15, nothing is due at 14 ms and the first tick comes at 15, then one per
// further 15 ms. An id of 0 asks for a fresh id, which must be nonzero.
TEST_F(MessageQueueTimers, TimerTicksOnItsBeatUntilKilled) {
    const auto id = SetThreadTimer(0, 15);
    ASSERT_NE(id, 0u);
    clock_->AdvanceMs(14);
    EXPECT_TRUE(TakeTicks().empty()) << "not due before its period";
    std::uint32_t lastStamp = 0;
    for (int tick = 0; tick < 3; ++tick) {
        clock_->AdvanceMs(tick == 0 ? 1 : 15);
        const auto ticks = TakeTicks();
        ASSERT_EQ(ticks.size(), 1u) << "tick " << tick;
        EXPECT_EQ(ticks[0].wParam, id);
        EXPECT_FALSE(ticks[0].hwnd);
        if (tick > 0) {
            EXPECT_EQ(ticks[0].time - lastStamp, 15u) << "stamped with the moment it fell due";
        }
        lastStamp = ticks[0].time;
    }
    EXPECT_TRUE(KillThreadTimer(id));
    // The id is already gone, so a second kill fails.
    EXPECT_FALSE(KillThreadTimer(id));
    clock_->AdvanceMs(100);
    EXPECT_TRUE(TakeTicks().empty()) << "no tick after the kill";
}

// With a period of 300 and 1250 ms passed, ticks fell due at 300, 600, 900 and 1200, yet one
// WM_TIMER waits. The next due time stays on the 300 grid: 1499 gives nothing and 1500 gives one.
TEST_F(MessageQueueTimers, MissedTicksMergeIntoOneAndTheTimerKeepsItsPhase) {
    const auto id = SetThreadTimer(0, 300);
    clock_->AdvanceMs(1250);  // Four ticks fall due while nobody reads.
    EXPECT_EQ(TakeTicks().size(), 1u);
    clock_->AdvanceMs(249);  // The next falls due at 1500, not 300 after the read.
    EXPECT_TRUE(TakeTicks().empty());
    clock_->AdvanceMs(1);
    EXPECT_EQ(TakeTicks().size(), 1u);
    KillThreadTimer(id);
}

// Three 10 ms ticks are due before the post, yet GetMessage returns the posted WM_USER first and
// then one merged WM_TIMER.
TEST_F(MessageQueueTimers, PostedMessagesComeBeforeDueTimers) {
    const auto id = SetThreadTimer(0, 10);
    clock_->AdvanceMs(30);
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0));
    Message message;
    ASSERT_EQ(GetMessage(message), 1);
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_EQ(GetMessage(message), 1);
    EXPECT_EQ(message.message, WM_TIMER);
    KillThreadTimer(id);
}

TEST_F(MessageQueueTimers, WaitingReaderWakesWhenTheClockReachesItsTimerOrTimeOut) {
    const auto id = SetThreadTimer(0, 50);
    // Another thread moves the clock in steps; the reader, blocked in
    // GetMessage, gets the tick once the clock has reached it and not before.
    std::atomic<int> advanced{0};
    // Five steps of 10 ms reach the 50 ms due time only on the last step. advanced is set before
    // each AdvanceMs, so it reads 5 when the reader wakes.
    std::thread driver([&] {
        for (int step = 0; step < 5; ++step) {
            Sleep(2);
            advanced = step + 1;
            clock_->AdvanceMs(10);
        }
    });
    Message message;
    ASSERT_EQ(GetMessage(message), 1);
    EXPECT_EQ(message.message, WM_TIMER);
    EXPECT_EQ(advanced.load(), 5);
    driver.join();
    KillThreadTimer(id);

    // A wait for input ends at its time-out on the same clock: the clock moves
    // in steps until the wait has returned.
    std::atomic<bool> returned{false};
    std::thread ticking([&] {
        while (!returned) {
            clock_->AdvanceMs(10);
            Sleep(1);
        }
    });
    const auto start = MessageQueue::Current()->Now();
    // With no input, the wait returns false once 40 ms of driven time have passed; the ticker
    // keeps the clock moving until returned is set.
    EXPECT_FALSE(MessageQueue::Current()->WaitForInput(40));
    EXPECT_GE(MessageQueue::Current()->Now() - start, std::chrono::milliseconds(40));
    returned = true;
    ticking.join();
}

// Get returns -1 and Peek false when called on a thread other than the queue's own.
TEST(MessageQueue, ReadingCallsFailOnOtherThreads) {
    auto queue = MessageQueue::Current();
    std::thread([&] {
        Message message;
        EXPECT_EQ(queue->Get(message), -1);
        EXPECT_FALSE(queue->Peek(message, {}, PM_REMOVE));
    }).join();
}

}  // namespace
}  // namespace zo
