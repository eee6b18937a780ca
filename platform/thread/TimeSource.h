#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace zo {

// Where a timed part of the system (message-queue timers, waitable timers, the
// face player's render loop) reads the time and waits for a moment to come.
// The product runs on SystemTime(), the monotonic clock. Tests hand the part a
// DrivenClock instead: its time moves only when the test advances it, so what
// falls due, and when, is exact however busy the machine is.
class TimeSource {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    // Ends a subscription to OnAdvance when it is released.
    using Subscription = std::shared_ptr<void>;

    virtual ~TimeSource() = default;

    virtual TimePoint Now() const = 0;
    // Waits on `changed` (the caller holds `lock`, its mutex) until `until` has
    // come on this clock or `changed` is notified; the caller re-checks its
    // condition either way.
    virtual void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                           TimePoint until) const = 0;
    // Calls `wake` (on the advancing thread) each time the time jumps, so that
    // a part waiting for a moment re-checks it. The monotonic clock never jumps.
    // `wake` may take the part's own lock; the part must not hold that lock
    // while it drops its subscription.
    virtual Subscription OnAdvance(std::function<void()> wake) = 0;
};

// The monotonic clock (steady_clock), shared by everything that is not given
// another source.
const std::shared_ptr<TimeSource>& SystemTime();

// A clock that a test drives. It starts at an arbitrary non-zero moment and
// moves only through Advance, which wakes everything waiting on it. Safe on
// any thread.
class DrivenClock final : public TimeSource {
public:
    DrivenClock();

    TimePoint Now() const override;
    void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                   TimePoint until) const override;
    Subscription OnAdvance(std::function<void()> wake) override;

    void Advance(Clock::duration by);
    // Advance(std::chrono::milliseconds(ms)).
    void AdvanceMs(std::int64_t ms);

private:
    struct Listeners {
        std::mutex mutex;  // held while they are called, so none runs after it is dropped
        std::map<std::uint64_t, std::function<void()>> wake;
        std::uint64_t nextId = 1;
    };

    std::atomic<Clock::rep> now_;
    std::shared_ptr<Listeners> listeners_ = std::make_shared<Listeners>();
};

}  // namespace zo
