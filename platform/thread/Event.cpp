/*
 * Implements Event as one mutex-guarded flag with a condition variable: Set raises the flag and
 * wakes waiters, and in auto-reset mode a released Wait lowers the flag itself.
 */
#include "platform/thread/Event.h"

#include <chrono>

#include "platform/thread/Message.h"

namespace zo {

Event::Event(enum Reset mode, bool initiallySet)
    : autoReset_(mode == Reset::Auto), set_(initiallySet) {}

void Event::Set() {
    std::lock_guard lock(mutex_);
    set_ = true;
    if (autoReset_) {
        // Only one waiter can consume an auto-reset signal; any other waiter woken would find set_
        // false and sleep again.
        changed_.notify_one();
    } else {
        changed_.notify_all();
    }
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::Wait(std::uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto isSet = [this] { return set_; };
    if (timeoutMs == INFINITE) {
        changed_.wait(lock, isSet);
    } else if (!changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), isSet)) {
        return false;
    }
    if (autoReset_) {
        set_ = false;
    }
    return true;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

}  // namespace zo
