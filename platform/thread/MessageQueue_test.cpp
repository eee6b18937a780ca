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

constexpr std::uint32_t kGenerous = 10000;  // Upper bound for "eventually", in ms.

// A sent message that runs a function on the receiving thread and lets the test
// wait for its answer.
class FunctionSend : public SentMessage {
public:
    FunctionSend(std::uint32_t number, std::function<LResult()> body)
        : SentMessage(Message{WindowHandle(), number, 0, 0, 0}), body_(std::move(body)) {}

    LResult Deliver() override { return body_(); }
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
    std::atomic<LResult> result_{-1};
    std::atomic<bool> delivered_{false};
    std::atomic<int> completions_{0};
};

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

TEST(MessageQueue, MessagesPostedFromManyThreadsAllArriveInEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr int kEach = 500;
    std::vector<std::vector<WParam>> seen(kSenders);
    MessageThread reader([&] {
        Message message;
        while (GetMessage(message) > 0) {
            seen[message.lParam].push_back(message.wParam);
        }
    });
    std::vector<std::thread> senders;
    for (int sender = 0; sender < kSenders; ++sender) {
        senders.emplace_back([&, sender] {
            for (int i = 0; i < kEach; ++i) {
                while (!reader.Post(WM_APP, static_cast<WParam>(i), sender)) {
                    Sleep(1);  // Only when the queue is full.
                }
            }
        });
    }
    for (auto& sender : senders) {
        sender.join();
    }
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
    ASSERT_TRUE(MessageQueue::Current()->Post(Message{WindowHandle(42), WM_USER + 3, 3, 0, 0}));

    ASSERT_TRUE(PeekMessage(message, {}, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 1u);
    ASSERT_TRUE(PeekMessage(message, {}, WM_APP, WM_APP + 10, PM_REMOVE));
    EXPECT_EQ(message.wParam, 2u) << "range filter skips earlier messages";
    ASSERT_TRUE(PeekMessage(message, WindowHandle(42), 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u) << "window filter";
    EXPECT_FALSE(PeekMessage(message, WindowHandle(42), 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(message, {}, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 1u) << "PM_NOREMOVE left it in place";
    EXPECT_FALSE(PeekMessage(message, {}, 0, 0, PM_REMOVE));

    PostQuitMessage(3);
    EXPECT_TRUE(PeekMessage(message, WindowHandle(42), WM_USER, WM_USER, PM_REMOVE))
        << "quit passes every filter";
    EXPECT_EQ(message.message, WM_QUIT);
}

TEST(MessageQueue, PostingFailsForThreadsWithoutQueueAndWhenFull) {
    ThreadId ended = 0;
    std::thread([&] {
        MessageQueue::Current();
        ended = GetCurrentThreadId();
    }).join();
    EXPECT_FALSE(PostThreadMessage(ended, WM_USER, 0, 0)) << "thread has ended";

    auto queue = MessageQueue::Current();
    for (std::size_t i = 0; i < MessageQueue::kPostLimit; ++i) {
        ASSERT_TRUE(queue->Post(Message{WindowHandle(), WM_USER, i, 0, 0}));
    }
    EXPECT_FALSE(queue->Post(Message{WindowHandle(), WM_USER, 0, 0, 0}));
    Message message;
    ASSERT_TRUE(PeekMessage(message, {}, 0, 0, PM_REMOVE));
    EXPECT_TRUE(queue->Post(Message{WindowHandle(), WM_USER, 0, 0, 0})) << "room again";
    while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) {
    }
}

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
    EXPECT_EQ(queue->Status(QS_SENDMESSAGE | QS_POSTMESSAGE), QS_SENDMESSAGE | QS_POSTMESSAGE);
    release.Set();
    ASSERT_TRUE(send->WaitDone());
    reader.Post(WM_QUIT);
    reader.Join();
    EXPECT_EQ(log, (std::vector<std::string>{"sent", "posted"}));
    EXPECT_TRUE(send->delivered());
    EXPECT_EQ(send->result(), 99);
}

TEST(MessageQueue, EndingThreadAnswersWaitingSendsAsUndeliveredAndRefusesNewOnes) {
    Event release;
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

    EXPECT_FALSE(self->WaitHandlingSent(
        [] { return false; }, MessageQueue::Clock::now() + std::chrono::milliseconds(20)));
}

TEST(MessageQueue, ThreadTimerTicksUntilKilled) {
    const auto id = SetThreadTimer(0, 15);
    ASSERT_NE(id, 0u);
    std::uint32_t lastStamp = 0;
    for (int tick = 0; tick < 3; ++tick) {
        Message message;
        ASSERT_EQ(GetMessage(message), 1);
        EXPECT_EQ(message.message, WM_TIMER);
        EXPECT_EQ(message.wParam, id);
        EXPECT_FALSE(message.hwnd);
        if (tick > 0) {
            EXPECT_GE(message.time - lastStamp, 15u) << "ticks keep the timer's beat";
        }
        lastStamp = message.time;
    }
    EXPECT_TRUE(KillThreadTimer(id));
    EXPECT_FALSE(KillThreadTimer(id));
    Sleep(60);
    Message message;
    EXPECT_FALSE(PeekMessage(message, {}, 0, 0, PM_REMOVE)) << "no tick after the kill";
}

TEST(MessageQueue, MissedTimerTicksMergeIntoOne) {
    constexpr std::uint32_t kPeriod = 300;
    const auto id = SetThreadTimer(0, kPeriod);
    Sleep(kPeriod * 4);  // Four ticks fall due while nobody reads.
    int ticks = 0;
    Message message;
    while (PeekMessage(message, {}, 0, 0, PM_REMOVE)) {
        ticks += message.message == WM_TIMER ? 1 : 0;
    }
    KillThreadTimer(id);
    EXPECT_GE(ticks, 1);
    EXPECT_LT(ticks, 4);
}

TEST(MessageQueue, PostedMessagesComeBeforeDueTimers) {
    const auto id = SetThreadTimer(0, 10);
    Sleep(30);
    ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER, 0, 0));
    Message message;
    ASSERT_EQ(GetMessage(message), 1);
    EXPECT_EQ(message.message, WM_USER);
    ASSERT_EQ(GetMessage(message), 1);
    EXPECT_EQ(message.message, WM_TIMER);
    KillThreadTimer(id);
}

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
