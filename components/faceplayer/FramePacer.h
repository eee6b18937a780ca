#pragma once

#include <chrono>

namespace zo {

// The schedule of a picture stream on a steady clock: pictures fall due at
// equal periods from the first one. A picture that comes late does not make
// the next ones crowd in to catch up: when the stream has fallen a whole period
// behind, the schedule starts again from now.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit FramePacer(Clock::duration period) : period_(period) {}

    void SetPeriod(Clock::duration period) { period_ = period; }
    Clock::duration Period() const { return period_; }

    // Starts the schedule: the first picture is due at once.
    void Restart(Clock::time_point now) { due_ = now; }

    // When the picture after the one just made is due, given the time now.
    Clock::time_point Next(Clock::time_point now) {
        due_ += period_;
        if (due_ + period_ <= now) {
            due_ = now;
        }
        return due_;
    }

private:
    Clock::duration period_;
    Clock::time_point due_{};
};

}  // namespace zo
