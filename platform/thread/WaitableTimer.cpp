#include "platform/thread/WaitableTimer.h"

#include "platform/thread/Message.h"

namespace zo {

void WaitableTimer::Set(std::uint32_t dueMs, std::uint32_t periodMs) {
    std::lock_guard lock(mutex_);
    due_ = Clock::now() + std::chrono::milliseconds(dueMs);
    period_ = std::chrono::milliseconds(periodMs);
    changed_.notify_all();
}

void WaitableTimer::Cancel() {
    std::lock_guard lock(mutex_);
    due_.reset();
    changed_.notify_all();
}

bool WaitableTimer::Wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    std::optional<Clock::time_point> giveUp;
    if (timeoutMs != INFINITE) {
        giveUp = Clock::now() + std::chrono::milliseconds(timeoutMs);
    }
    for (;;) {
        const auto now = Clock::now();
        if (due_ && *due_ <= now) {
            if (period_ == Clock::duration::zero()) {
                due_.reset();
            } else {
                const auto missed = (now - *due_) / period_;
                *due_ += period_ * (missed + 1);
            }
            return true;
        }
        if (giveUp && *giveUp <= now) {
            return false;
        }
        std::optional<Clock::time_point> wakeAt = giveUp;
        if (due_ && (!wakeAt || *due_ < *wakeAt)) {
            wakeAt = due_;
        }
        if (wakeAt) {
            changed_.wait_until(lock, *wakeAt);
        } else {
            changed_.wait(lock);
        }
    }
}

}  // namespace zo
