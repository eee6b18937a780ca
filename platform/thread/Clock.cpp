/*
 * Provides the counter, tick count and sleeps on CLOCK_MONOTONIC. The counter is in nanoseconds,
 * so its frequency is the constant 10^9 and GetTickCount is derived from it. Both sleeps wait for
 * an absolute deadline on that clock and retry after signals.
 */
#include "platform/thread/Clock.h"

#include <sched.h>

#include <cerrno>
#include <ctime>

namespace zo {

namespace {
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;
}

std::int64_t QueryPerformanceCounter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

std::int64_t QueryPerformanceFrequency() {
    return kNanosecondsPerSecond;
}

std::uint32_t GetTickCount() {
    // Dividing by 10^6 gives milliseconds; the cast keeps the low 32 bits, so the count wraps
    // after about 49.7 days.
    return static_cast<std::uint32_t>(QueryPerformanceCounter() / 1'000'000);
}

void Sleep(std::uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    // An absolute deadline keeps the total right when a signal interrupts the wait.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000;
    // Example: 1500 ms added to tv_nsec 700000000 gives one more second and tv_nsec 1200000000,
    // which carries to a further second and 200000000.
    if (deadline.tv_nsec >= kNanosecondsPerSecond) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= kNanosecondsPerSecond;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

void SleepUntilCounter(std::int64_t counter) {
    // A negative counter returns at once; a counter already past makes clock_nanosleep return
    // without waiting.
    if (counter < 0) {
        return;
    }
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(counter / kNanosecondsPerSecond);
    deadline.tv_nsec = static_cast<long>(counter % kNanosecondsPerSecond);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace zo
