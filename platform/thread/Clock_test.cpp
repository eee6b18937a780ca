/*
 * Tests the clock functions against the real monotonic clock, Event's manual and automatic reset,
 * and WaitableTimer on a DrivenClock that the test advances by hand. Waits with timeout 0 check
 * exact due times after each advance. Blocking waits rely on Ticking, which advances the clock on
 * its own thread so that those waits can end.
 */
#include "platform/thread/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/thread/Event.h"
#include "platform/thread/Message.h"
#include "platform/thread/TimeSource.h"
#include "platform/thread/WaitableTimer.h"

namespace zo {
namespace {

TEST(Clock, CounterIsMonotonicAndSleepWaitsAtLeastItsTime) {
    // The frequency is in nanoseconds, so 25 ms is 25,000,000 counter units.
    EXPECT_EQ(QueryPerformanceFrequency(), 1'000'000'000);
    const auto before = QueryPerformanceCounter();
    const auto tickBefore = GetTickCount();
    Sleep(25);
    const auto after = QueryPerformanceCounter();
    EXPECT_GE(after - before, 25 * QueryPerformanceFrequency() / 1000);
    // Unsigned subtraction of tick counts stays correct across a wrap at 2^32.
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
    // Whether the setter runs before or during the wait, the automatic event is set once and this
    // wait consumes it.
    EXPECT_TRUE(automatic.Wait(INFINITE));
    setter.join();
    EXPECT_FALSE(automatic.Wait(0)) << "the wait consumed the signal";
}

// The timers run on a clock the test drives: expiries fall due exactly when
// the clock reaches them.
TEST(WaitableTimer, OneShotFiresOncePeriodicKeepsFiringUntilCancelled) {
    auto clock = std::make_shared<DrivenClock>();
    WaitableTimer timer(clock);
    EXPECT_FALSE(timer.Wait(0)) << "not armed";
    // Set(10, 0) arms a single expiry 10 ms ahead with no period; advancing 9 ms stops one short
    // of it.
    timer.Set(10, 0);
    clock->AdvanceMs(9);
    EXPECT_FALSE(timer.Wait(0)) << "not due yet";
    clock->AdvanceMs(1);
    EXPECT_TRUE(timer.Wait(0));
    clock->AdvanceMs(100);
    EXPECT_FALSE(timer.Wait(0)) << "one-shot";

    timer.Set(5, 10);  // Due at 5, 15, 25.
    for (const int step : {5, 10, 10}) {
        // Each step stops 1 ms short of the next due time and then crosses it.
        clock->AdvanceMs(step - 1);
        EXPECT_FALSE(timer.Wait(0));
        clock->AdvanceMs(1);
        EXPECT_TRUE(timer.Wait(0));
    }
    timer.Cancel();
    clock->AdvanceMs(100);
    EXPECT_FALSE(timer.Wait(0));
}

TEST(WaitableTimer, LateWaiterIsReleasedOnceForMissedExpiriesAndKeepsThePhase) {
    auto clock = std::make_shared<DrivenClock>();
    WaitableTimer timer(clock);
    timer.Set(0, 200);
    clock->AdvanceMs(700);  // Expiries at 0, 200, 400 and 600 ms pass unwaited.
    EXPECT_TRUE(timer.Wait(0));
    EXPECT_FALSE(timer.Wait(0)) << "missed expiries merged into one";
    clock->AdvanceMs(99);
    // The phase stays anchored at 0, so the next expiry is 800, not 700 plus 200.
    EXPECT_FALSE(timer.Wait(0)) << "the next falls due at 800";
    clock->AdvanceMs(1);
    EXPECT_TRUE(timer.Wait(0));
}

// Moves a driven clock in steps on a thread of its own until stopped, for
// waits that block: however the threads interleave, a wait ends when the clock
// reaches its moment.
class Ticking {
public:
    // The lambda reads stop_ through this, so stop_ must be built before thread_ starts; declaring
    // stop_ first ensures that.
    explicit Ticking(DrivenClock& clock)
        : thread_([this, &clock] {
              while (!stop_) {
                  clock.AdvanceMs(5);
                  // The clock gains 5 ms per step whatever real time passes; Sleep(1) only keeps
                  // the loop from spinning.
                  Sleep(1);
              }
          }) {}
    // Joining here stops the advances before the test's clock goes away.
    ~Ticking() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(WaitableTimer, BlockedWaiterWakesWhenTheClockReachesTheExpiry) {
    auto clock = std::make_shared<DrivenClock>();
    WaitableTimer timer(clock);
    timer.Set(30, 0);
    const auto start = clock->Now();
    Ticking ticking(*clock);
    EXPECT_TRUE(timer.Wait(INFINITE));
    // Steps are 5 ms, so the clock may pass 30 ms, but the wait cannot end before it.
    EXPECT_GE(clock->Now() - start, std::chrono::milliseconds(30));
}

TEST(WaitableTimer, CancelFromAnotherThreadLeavesTheWaiterToItsTimeOut) {
    auto clock = std::make_shared<DrivenClock>();
    WaitableTimer timer(clock);
    timer.Set(100, 0);
    const auto start = clock->Now();
    std::thread waiter([&] { EXPECT_FALSE(timer.Wait(200)) << "released by a cancelled timer"; });
    // The cancel may come before or after the waiter starts waiting; either way the timer never
    // fires, and the wait runs to its 200 ms timeout on the driven clock.
    timer.Cancel();
    {
        // Ticking starts only after Cancel, so the clock cannot reach 100 ms while the timer is
        // still armed.
        Ticking ticking(*clock);
        waiter.join();
    }
    EXPECT_GE(clock->Now() - start, std::chrono::milliseconds(200));
}

}  // namespace
}  // namespace zo
