#pragma once

#include <cstdint>
#include <functional>

namespace zo {

// Paces a stream of pictures at a fixed period on absolute deadlines of the
// high-resolution counter: slot k ends at start + k periods, however long the
// work in each slot took and however late each wake-up came, so the errors
// never add up. A stream that falls more than a whole period behind (a stall,
// a slow consumer) starts a new schedule from that moment rather than
// sending the missed pictures in a burst.
//
// One thread at a time (the stream's own); Start and WaitForSlot are called
// by that thread only.
class FramePacer {
public:
    using Now = std::function<std::int64_t()>;
    using SleepUntil = std::function<void(std::int64_t)>;

    // `period` in counter ticks; the clock and the sleep are the counter's
    // own unless a test gives its own.
    explicit FramePacer(std::int64_t period, Now now = {}, SleepUntil sleepUntil = {});

    // The first slot begins now.
    void Start();

    // Blocks until the current slot ends and begins the next one. Returns at
    // once when the slot has already ended.
    void WaitForSlot();

    // The end of the current slot, in counter ticks.
    std::int64_t Deadline() const { return slotStart_ + period_; }

private:
    std::int64_t period_;
    Now now_;
    SleepUntil sleepUntil_;
    std::int64_t slotStart_ = 0;
};

}  // namespace zo
