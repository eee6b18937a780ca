#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/thread/TimeSource.h"

namespace zo {

// A timer that threads wait on: one-shot (period 0) or periodic. Each expiry
// releases one Wait; expiries that nobody waited for are merged into one, so a
// late waiter is released once and the timer keeps its phase (it falls due
// again on the next multiple of the period). Every operation is safe on any
// thread. Due moments and time-outs are on the timer's time source: the
// monotonic clock, or a clock a test drives.
class WaitableTimer {
public:
    explicit WaitableTimer(std::shared_ptr<TimeSource> time = SystemTime());
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;

    // Arms the timer to fall due after dueMs, then every periodMs if periodMs is
    // not 0. Re-arming drops an expiry that nobody has waited for yet.
    void Set(std::uint32_t dueMs, std::uint32_t periodMs);
    // Disarms the timer; a waiter keeps waiting until its time-out.
    void Cancel();

    // Blocks until the timer falls due or the time-out (milliseconds, INFINITE
    // for none) has passed; returns whether the timer fell due.
    bool Wait(std::uint32_t timeoutMs);

private:
    using Clock = TimeSource::Clock;

    const std::shared_ptr<TimeSource> time_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Clock::time_point> due_;
    Clock::duration period_{};
    // Last, so that it goes first: no wake reaches a timer being taken apart.
    TimeSource::Subscription timeWake_;
};

}  // namespace zo
