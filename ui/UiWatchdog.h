#pragma once

// Measures how long the user-interface thread is kept from its events: a
// timer asks to run every period; whenever it runs late, the thread was busy
// with something else for that long. Every block longer than the report
// threshold goes to the trace as it happens (with the seconds since the
// watchdog started, to put it beside the trace's other lines), and the
// longest block with the count of long ones goes there when it ends.
//
// The application runs one when VX4SKYPE_UI_WATCHDOG is set, to the report
// threshold in milliseconds (tools/ui-responsiveness measures a call with
// it).
//
// Threads: the user-interface thread.

#include <QTimer>
#include <chrono>
#include <cstdint>
#include <string>

namespace zo {

class UiWatchdog {
public:
    using Clock = std::chrono::steady_clock;

    explicit UiWatchdog(std::chrono::milliseconds period = std::chrono::milliseconds(10),
                        std::chrono::milliseconds reportOver = std::chrono::milliseconds(50));
    ~UiWatchdog();
    UiWatchdog(const UiWatchdog&) = delete;
    UiWatchdog& operator=(const UiWatchdog&) = delete;

    // What a timer tick at `now` tells (called by the timer; tests call it
    // with their own times).
    void Tick(Clock::time_point now);

    // The longest time the thread was kept from the timer beyond its period.
    std::chrono::microseconds longest() const { return longest_; }
    std::uint64_t ticks() const { return ticks_; }
    std::uint64_t blocksOverThreshold() const { return over_; }
    // "ui watchdog: 2999 ticks over 30.0 s; longest block 12 ms at 3.200 s; 0 over 50 ms".
    std::string Summary() const;

private:
    std::chrono::milliseconds period_;
    std::chrono::milliseconds reportOver_;
    QTimer timer_;
    Clock::time_point started_;
    Clock::time_point last_;
    std::chrono::microseconds longest_{0};
    Clock::time_point longestAt_;
    std::uint64_t ticks_ = 0;
    std::uint64_t over_ = 0;
};

}  // namespace zo
