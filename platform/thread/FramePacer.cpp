/*
 * Paces frames on an absolute grid by advancing slotStart_ one period in each WaitForSlot before
 * comparing it with the clock.
 */
#include "platform/thread/FramePacer.h"

#include <utility>

#include "platform/thread/Clock.h"

namespace zo {

FramePacer::FramePacer(std::int64_t period, Now now, SleepUntil sleepUntil)
    : period_(period),
      now_(now ? std::move(now) : Now(QueryPerformanceCounter)),
      sleepUntil_(sleepUntil ? std::move(sleepUntil) : SleepUntil(SleepUntilCounter)) {
    Start();
}

void FramePacer::Start() {
    slotStart_ = now_();
}

void FramePacer::WaitForSlot() {
    slotStart_ += period_;
    std::int64_t now = now_();
    // Period 50, new slot start 50: now 95 is 45 late and returns at once on the grid; now 120 is
    // 70 late, so the grid restarts at 120.
    if (now - slotStart_ > period_) {
        slotStart_ = now;
        return;
    }
    if (now < slotStart_) {
        sleepUntil_(slotStart_);
    }
}

}  // namespace zo
