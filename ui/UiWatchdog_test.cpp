#include "ui/UiWatchdog.h"

#include <gtest/gtest.h>

#include "components/skin/SkinTestApp.h"

namespace zo {
namespace {

using std::chrono::milliseconds;

// Ticks at the given gaps after a start; only what exceeds the 10 ms period
// counts as the thread being busy, and only blocks over 50 ms as too long.
TEST(UiWatchdog, LatenessBeyondThePeriodIsTheBlock) {
    struct Case {
        const char* name;
        std::vector<int> gapsMs;
        long longestMs;
        std::uint64_t over;
    };
    const Case cases[] = {
        {"on time", {10, 10, 10}, 0, 0},
        {"early ticks are no block", {5, 10, 3}, 0, 0},
        {"one block", {10, 70, 10}, 60, 1},
        {"exactly the threshold is allowed", {60, 10}, 50, 0},
        {"longest of several", {40, 90, 75}, 80, 2},
    };
    TestApplication();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UiWatchdog watchdog(milliseconds(10), milliseconds(50));
        auto at = UiWatchdog::Clock::now();
        watchdog.Tick(at);  // the start of the gaps
        for (const int gap : c.gapsMs) {
            at += milliseconds(gap);
            watchdog.Tick(at);
        }
        EXPECT_EQ(watchdog.longest().count() / 1000, c.longestMs);
        EXPECT_EQ(watchdog.blocksOverThreshold(), c.over);
        EXPECT_NE(watchdog.Summary().find("longest block " + std::to_string(c.longestMs) + " ms"),
                  std::string::npos)
            << watchdog.Summary();
    }
}

}  // namespace
}  // namespace zo
