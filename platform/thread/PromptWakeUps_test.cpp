#include "platform/thread/PromptWakeUps.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

namespace zo {
namespace {

// The slice the kernel keeps for this thread (sched_attr's runtime field).
uint64_t SliceOfThisThread() {
    uint64_t attributes[7] = {};
    EXPECT_EQ(syscall(SYS_sched_getattr, 0, attributes, sizeof attributes, 0U), 0);
    return attributes[3];
}

// The request touches the calling thread only, and keeps what the thread was
// given before: a lowered priority (nice) must not be raised back to 0.
TEST(PromptWakeUps, TakesSlackAndSliceAndKeepsTheThreadsNiceValue) {
    std::thread([] {
        const pid_t thread = static_cast<pid_t>(syscall(SYS_gettid));
        ASSERT_EQ(setpriority(PRIO_PROCESS, static_cast<id_t>(thread), 5), 0);
        const int slackBefore = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        const bool taken = RequestPromptWakeUps();
        EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(thread)), 5);
        EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
        if (taken) {
            EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
            EXPECT_EQ(SliceOfThisThread(), 100'000u);
        } else {
            // An older kernel: the thread is as it was, apart from the slack.
            EXPECT_LE(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), slackBefore);
        }
    }).join();
    // The test's own thread is untouched.
    EXPECT_NE(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
}

}  // namespace
}  // namespace zo
