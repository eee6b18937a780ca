/*
 * Checks MessageThread. Messages posted before the body reads still arrive, and destruction ends
 * the loop with WM_QUIT. Post fails once the body has ended. TimeCritical priority either shows in
 * the thread's policy or nice value, or leaves it at SCHED_OTHER with nice 0. Join keeps handling
 * messages sent to the joining thread, so a worker that sends to its joiner on its way out gets
 * its answer.
 */
#include "platform/thread/MessageThread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "platform/thread/Event.h"
#include "platform/thread/MessageQueue.h"
#include "platform/thread/ThreadMessages.h"

namespace zo {
namespace {

TEST(MessageThread, QueueExistsAtOnceAndDestructionEndsTheLoop) {
    std::vector<std::uint32_t> seen;
    int loopResult = 1;
    {
        MessageThread worker([&] {
            Message message;
            while ((loopResult = GetMessage(message)) > 0) {
                seen.push_back(message.message);
            }
        });
        EXPECT_NE(worker.id(), GetCurrentThreadId());
        // Posted before the body has necessarily started reading.
        ASSERT_TRUE(worker.Post(0x600));
        ASSERT_TRUE(PostThreadMessage(worker.id(), 0x601, 0, 0));
    }
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x600, 0x601}));
    EXPECT_EQ(loopResult, 0) << "the loop saw WM_QUIT";
}

TEST(MessageThread, PostFailsOnceTheBodyHasEnded) {
    MessageThread worker([] {});
    worker.Join();
    EXPECT_TRUE(worker.finished());
    EXPECT_FALSE(worker.Post(WM_USER));
}

TEST(MessageThread, TimeCriticalPriorityIsAppliedOrTheThreadRunsNormally) {
    int policy = -1;
    int nice = 0;
    bool applied = false;
    {
        MessageThread worker(
            [&] {
                sched_param param{};
                pthread_getschedparam(pthread_self(), &policy, &param);
                errno = 0;
                nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
            },
            ThreadPriority::TimeCritical);
        worker.Join();
        applied = worker.priorityApplied();
    }
    if (applied) {
        // Either a real-time policy or a negative nice value counts as applied.
        EXPECT_TRUE(policy == SCHED_FIFO || nice < 0);
    } else {
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_EQ(nice, 0);
    }

    MessageThread normal([&] {}, ThreadPriority::Normal);
    normal.Join();
    EXPECT_TRUE(normal.priorityApplied());
}

// A worker that needs its joiner on the way out must not deadlock the join.
TEST(MessageThread, JoinHandlesMessagesSentToTheJoiningThread) {
    class Answer : public SentMessage {
    public:
        Answer() : SentMessage(Message{WindowHandle(), WM_USER, 0, 0, 0}) {}
        LResult Deliver() override { return 5; }
        void Complete(LResult result, bool) override {
            result_ = result;
            done_.Set();
        }
        Event done_;
        std::atomic<LResult> result_{0};
    };
    auto joiner = MessageQueue::Current();
    auto answer = std::make_shared<Answer>();
    MessageThread worker([&] {
        Message message;
        while (GetMessage(message) > 0) {
        }
        // Sent after the loop saw WM_QUIT, while the main thread is inside Join. Join's
        // WaitHandlingSent delivers it with the answer 5, which ends the worker's wait.
        joiner->PostSent(answer);
        answer->done_.Wait(INFINITE);
    });
    worker.Post(WM_QUIT);
    worker.Join();
    EXPECT_EQ(answer->result_, 5);
}

}  // namespace
}  // namespace zo
