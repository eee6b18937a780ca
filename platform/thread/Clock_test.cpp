#include "platform/thread/Clock.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/thread/Event.h"
#include "platform/thread/Message.h"
#include "platform/thread/WaitableTimer.h"

namespace zo {
namespace {

TEST(Clock, CounterIsMonotonicAndSleepWaitsAtLeastItsTime) {
    EXPECT_EQ(QueryPerformanceFrequency(), 1'000'000'000);
    const auto before = QueryPerformanceCounter();
    const auto tickBefore = GetTickCount();
    Sleep(25);
    const auto after = QueryPerformanceCounter();
    EXPECT_GE(after - before, 25 * QueryPerformanceFrequency() / 1000);
    EXPECT_GE(GetTickCount() - tickBefore, 25u);
    Sleep(0);
    EXPECT_GE(QueryPerformanceCounter(), after);
}

TEST(Event, ManualStaysSetAutoReleasesOneWaiter) {
    Event manual(Event::Reset::Manual);
    EXPECT_FALSE(manual.Wait(0));
    manual.Set();
    EXPECT_TRUE(manual.Wait(0));
    EXPECT_TRUE(manual.Wait(0));
    manual.Reset();
    EXPECT_FALSE(manual.Wait(10));

    Event automatic(Event::Reset::Auto);
    std::thread setter([&] { automatic.Set(); });
    EXPECT_TRUE(automatic.Wait(INFINITE));
    setter.join();
    EXPECT_FALSE(automatic.Wait(0)) << "the wait consumed the signal";
}

TEST(WaitableTimer, OneShotFiresOncePeriodicKeepsFiringUntilCancelled) {
    WaitableTimer timer;
    EXPECT_FALSE(timer.Wait(0)) << "not armed";
    timer.Set(10, 0);
    EXPECT_TRUE(timer.Wait(10000));
    EXPECT_FALSE(timer.Wait(40)) << "one-shot";

    const auto start = QueryPerformanceCounter();
    timer.Set(5, 10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(timer.Wait(10000));
    }
    EXPECT_GE(QueryPerformanceCounter() - start, 25 * QueryPerformanceFrequency() / 1000)
        << "three expiries take at least due + two periods";
    timer.Cancel();
    EXPECT_FALSE(timer.Wait(40));
}

TEST(WaitableTimer, LateWaiterIsReleasedOnceForMissedExpiries) {
    WaitableTimer timer;
    timer.Set(0, 200);
    Sleep(700);  // Expiries at 0, 200, 400 and 600 ms pass unwaited.
    EXPECT_TRUE(timer.Wait(0));
    EXPECT_FALSE(timer.Wait(0)) << "missed expiries merged into one";
}

TEST(WaitableTimer, CancelFromAnotherThreadLeavesTheWaiterToItsTimeOut) {
    WaitableTimer timer;
    timer.Set(60000, 0);
    std::thread canceller([&] { timer.Cancel(); });
    EXPECT_FALSE(timer.Wait(50));
    canceller.join();
}

}  // namespace
}  // namespace zo
