#include "ui/UiWatchdog.h"

#include <time.h>

#include <cstdio>

#include "platform/trace/Trace.h"

namespace zo {

namespace {

double Seconds(UiWatchdog::Clock::duration span) {
    return std::chrono::duration<double>(span).count();
}

long Milliseconds(std::chrono::microseconds span) {
    return static_cast<long>(span.count() / 1000);
}

}  // namespace

UiWatchdog::UiWatchdog(std::chrono::milliseconds period, std::chrono::milliseconds reportOver)
    : period_(period), reportOver_(reportOver), started_(Clock::now()), last_(started_) {
    // A precise timer: a coarse one may legally fire 5 % late, which would
    // read as the thread being busy.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(Clock::now()); });
    timer_.start(period_);
}

UiWatchdog::~UiWatchdog() {
    if (ticks_ > 0) {
        Trace(Summary());
    }
}

void UiWatchdog::Tick(Clock::time_point now) {
    const auto gap = std::chrono::duration_cast<std::chrono::microseconds>(now - last_);
    last_ = now;
    ++ticks_;
    const auto late = gap > period_ ? gap - period_ : std::chrono::microseconds(0);
    if (late > longest_) {
        longest_ = late;
        longestAt_ = now;
    }
    if (late > reportOver_) {
        ++over_;
        // The time of day, as other programs' logs (skype-sim's) give it, so
        // a block can be placed in what happened around it.
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        tm local{};
        localtime_r(&wall.tv_sec, &local);
        char line[160];
        std::snprintf(line, sizeof line,
                      "ui watchdog: blocked %ld ms until %02d:%02d:%02d.%03ld (%.3f s)",
                      Milliseconds(late), local.tm_hour, local.tm_min, local.tm_sec,
                      wall.tv_nsec / 1000000, Seconds(now - started_));
        Trace(line);
    }
}

std::string UiWatchdog::Summary() const {
    char line[192];
    std::snprintf(line, sizeof line,
                  "ui watchdog: %llu ticks over %.1f s; longest block %ld ms at %.3f s; %llu over "
                  "%ld ms",
                  static_cast<unsigned long long>(ticks_), Seconds(last_ - started_),
                  Milliseconds(longest_), Seconds(longestAt_ - started_),
                  static_cast<unsigned long long>(over_), static_cast<long>(reportOver_.count()));
    return line;
}

}  // namespace zo
