/*
 * Tests NamedMutex through Open, Wait and Release, and the scoped NamedMutexHold. The checks cover
 * exclusion between threads of one process, repeated holding by the owner, one mutex per name
 * shared with a forked child, and takeover after the holding process exits. Waits that must not
 * count as the test thread's own go through WaitElsewhere, which runs them on a fresh thread and
 * releases whatever it obtains, so each check starts from the same state.
 */
#include "platform/sync/NamedMutex.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

namespace zo {
namespace {

// The process id plus the running test's name keeps names apart between concurrent test runs and
// between tests within one run.
std::string UniqueName() {
    return "test-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Runs a wait on another thread, which owns nothing.
uint32_t WaitElsewhere(NamedMutex& mutex, uint32_t milliseconds) {
    // std::launch::async forces a new thread and get() blocks until it ends, so the call is
    // synchronous but the wait runs on a thread that holds nothing.
    return std::async(std::launch::async,
                      [&] {
                          uint32_t result = mutex.Wait(milliseconds);
                          // Releasing at once means a successful probe leaves the mutex as it
                          // found it.
                          if (WaitObtained(result)) {
                              mutex.Release();
                          }
                          return result;
                      })
        .get();
}

TEST(NamedMutex, ExcludesOtherThreadsUntilReleased) {
    auto mutex = NamedMutex::Open(UniqueName());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(mutex->Wait(1000), kWaitObject0);
    // While this thread holds it, timeouts of both 0 and 30 ms give kWaitTimeout on another
    // thread.
    EXPECT_EQ(WaitElsewhere(*mutex, 0), kWaitTimeout);
    EXPECT_EQ(WaitElsewhere(*mutex, 30), kWaitTimeout);
    // The holder may take it again; each wait needs its release.
    EXPECT_EQ(mutex->Wait(0), kWaitObject0);
    EXPECT_TRUE(mutex->Release());
    // After one of its two releases this thread still holds it once, so another thread still times
    // out; only the second release frees it.
    EXPECT_EQ(WaitElsewhere(*mutex, 0), kWaitTimeout);
    EXPECT_TRUE(mutex->Release());
    EXPECT_EQ(WaitElsewhere(*mutex, 30), kWaitObject0);
    EXPECT_FALSE(mutex->Release());  // not held
}

TEST(NamedMutex, OneNameIsOneMutexAcrossProcesses) {
    std::string name = UniqueName();
    auto mutex = NamedMutex::Open(name);
    ASSERT_NE(mutex, nullptr);
    ASSERT_EQ(mutex->Wait(kWaitInfinite), kWaitObject0);
    // The parent holds the name before forking, so the child's Open of the same name must time
    // out, while a different name is free to take.
    pid_t child = fork();
    if (child == 0) {
        auto same = NamedMutex::Open(name);
        auto other = NamedMutex::Open(name + "-other");
        bool ok = same != nullptr && same->Wait(50) == kWaitTimeout && other != nullptr &&
                  other->Wait(50) == kWaitObject0 && other->Release();
        same.reset();
        other.reset();  // the last one out removes it
        // _exit skips the child's exit handlers, and the exit code carries the result back to the
        // parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(mutex->Release());
}

TEST(NamedMutex, DeadHolderIsTakenOver) {
    std::string name = UniqueName();
    auto mutex = NamedMutex::Open(name);
    ASSERT_NE(mutex, nullptr);
    pid_t child = fork();
    if (child == 0) {
        auto mine = NamedMutex::Open(name);
        _exit(mine != nullptr && mine->Wait(1000) == kWaitObject0 ? 0 : 1);  // dies holding it
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child exited while holding it, so the first wait reports kWaitAbandoned instead of
    // kWaitObject0 but still owns the mutex and must release it; the wait after that is ordinary.
    EXPECT_EQ(mutex->Wait(1000), kWaitAbandoned);
    EXPECT_TRUE(mutex->Release());
    EXPECT_EQ(mutex->Wait(1000), kWaitObject0);
    EXPECT_TRUE(mutex->Release());
}

TEST(NamedMutexHold, ReleasesOnEveryPath) {
    auto mutex = NamedMutex::Open(UniqueName());
    ASSERT_NE(mutex, nullptr);
    {
        // The test expects the hold to be obtained within 1000 ms and the mutex to be free again
        // once the scope ends.
        NamedMutexHold hold(mutex.get(), 1000);
        EXPECT_TRUE(hold.Obtained());
        EXPECT_EQ(WaitElsewhere(*mutex, 0), kWaitTimeout);
    }
    EXPECT_EQ(WaitElsewhere(*mutex, 0), kWaitObject0);
    {
        NamedMutexHold hold(mutex.get(), 1000);
        EXPECT_TRUE(hold.Release());
        // A second Release on the same hold reports false, and the mutex stays free after the
        // scope ends.
        EXPECT_FALSE(hold.Release());
        EXPECT_EQ(WaitElsewhere(*mutex, 0), kWaitObject0);
    }
    // A hold on null obtains nothing and must not crash.
    NamedMutexHold none(nullptr, 1000);
    EXPECT_FALSE(none.Obtained());
}

}  // namespace
}  // namespace zo
