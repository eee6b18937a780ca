#include "platform/thread/TimeSource.h"

namespace zo {

namespace {

class MonotonicTime final : public TimeSource {
public:
    TimePoint Now() const override { return Clock::now(); }
    void WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                   TimePoint until) const override {
        changed.wait_until(lock, until);
    }
    Subscription OnAdvance(std::function<void()>) override { return nullptr; }
};

}  // namespace

const std::shared_ptr<TimeSource>& SystemTime() {
    static const std::shared_ptr<TimeSource> time = std::make_shared<MonotonicTime>();
    return time;
}

// An hour in, so that "now minus a period" never goes below the clock's epoch.
DrivenClock::DrivenClock()
    : now_(std::chrono::duration_cast<Clock::duration>(std::chrono::hours(1)).count()) {}

TimeSource::TimePoint DrivenClock::Now() const {
    return TimePoint(Clock::duration(now_.load()));
}

void DrivenClock::WaitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                            TimePoint until) const {
    // Only Advance moves this clock, and it wakes every subscriber: a moment
    // still to come is waited for without a time-out.
    if (Now() < until) {
        changed.wait(lock);
    }
}

TimeSource::Subscription DrivenClock::OnAdvance(std::function<void()> wake) {
    // Dropping the last copy of the handle removes the listener, waiting for a
    // call of it in progress on another thread.
    struct Handle {
        std::weak_ptr<Listeners> listeners;
        std::uint64_t id = 0;
        ~Handle() {
            if (auto alive = listeners.lock()) {
                std::lock_guard lock(alive->mutex);
                alive->wake.erase(id);
            }
        }
    };
    auto handle = std::make_shared<Handle>();
    handle->listeners = listeners_;
    std::lock_guard lock(listeners_->mutex);
    handle->id = listeners_->nextId++;
    listeners_->wake.emplace(handle->id, std::move(wake));
    return handle;
}

void DrivenClock::Advance(Clock::duration by) {
    now_ += by.count();
    std::lock_guard lock(listeners_->mutex);
    for (const auto& [id, wake] : listeners_->wake) {
        wake();
    }
}

void DrivenClock::AdvanceMs(std::int64_t ms) {
    Advance(std::chrono::milliseconds(ms));
}

}  // namespace zo
