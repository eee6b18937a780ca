/*
 * Implements the waitable timer on a TimeSource. Set and Cancel change the due moment under mutex_
 * and notify changed_. Wait loops: it takes an expiry if one has come, gives up once the time-out
 * has passed, and otherwise sleeps through the source's WaitUntil. The subscription made in the
 * constructor notifies changed_ whenever a driven clock jumps, so every waiter re-checks against
 * the new time.
 */
#include "platform/thread/WaitableTimer.h"

#include <utility>

#include "platform/thread/Message.h"

namespace zo {

WaitableTimer::WaitableTimer(std::shared_ptr<TimeSource> time) : time_(std::move(time)) {
    // The wake takes mutex_ before notifying, so a waiter that has just read the time cannot miss
    // the notify between its check and its wait.
    timeWake_ = time_->OnAdvance([this] {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    });
}

void WaitableTimer::Set(std::uint32_t dueMs, std::uint32_t periodMs) {
    std::lock_guard lock(mutex_);
    due_ = time_->Now() + std::chrono::milliseconds(dueMs);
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
        giveUp = time_->Now() + std::chrono::milliseconds(timeoutMs);
    }
    for (;;) {
        const auto now = time_->Now();
        if (due_ && *due_ <= now) {
            if (period_ == Clock::duration::zero()) {
                due_.reset();
            } else {
                // Catching up keeps the phase. Due at 100 ms, period 30 and now 175 give missed =
                // 2, so due becomes 100 + 90 = 190, the first multiple past now, and only one Wait
                // is released.
                const auto missed = (now - *due_) / period_;
                *due_ += period_ * (missed + 1);
            }
            return true;
        }
        if (giveUp && *giveUp <= now) {
            return false;
        }
        // Sleeps until the due moment or the time-out, whichever is nearer; with neither, only a
        // notify from Set, Cancel or the clock ends the wait.
        std::optional<Clock::time_point> wakeAt = giveUp;
        if (due_ && (!wakeAt || *due_ < *wakeAt)) {
            wakeAt = due_;
        }
        if (wakeAt) {
            time_->WaitUntil(changed_, lock, *wakeAt);
        } else {
            changed_.wait(lock);
        }
    }
}

}  // namespace zo
