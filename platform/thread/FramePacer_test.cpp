#include "platform/thread/FramePacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace zo {
namespace {

constexpr std::int64_t kMs = 1'000'000;  // counter ticks (nanoseconds)
constexpr std::int64_t kPeriod = 50 * kMs;

// A counter the test moves: work advances it, and every sleep wakes up
// `lateness` after the deadline it was given, as a busy machine does.
struct FakeCounter {
    std::int64_t now = 1'000 * kMs;
    std::int64_t lateness = 0;
    std::vector<std::int64_t> deadlines;

    FramePacer MakePacer() {
        return FramePacer(
            kPeriod, [this] { return now; },
            [this](std::int64_t deadline) {
                deadlines.push_back(deadline);
                now = deadline + lateness;
            });
    }
};

TEST(FramePacer, DeadlinesStayOnTheGridWhateverTheWorkAndWakeUps) {
    FakeCounter counter;
    FramePacer pacer = counter.MakePacer();
    const std::int64_t start = counter.now;
    std::mt19937 rng(5);
    for (int frame = 1; frame <= 1000; ++frame) {
        counter.now += static_cast<std::int64_t>(rng() % 40) * kMs;  // the picture's work
        counter.lateness = static_cast<std::int64_t>(rng() % 3'000'000);
        pacer.WaitForSlot();
        ASSERT_EQ(counter.deadlines.size(), static_cast<size_t>(frame));
        ASSERT_EQ(counter.deadlines.back(), start + frame * kPeriod) << "frame " << frame;
    }
    // A thousand late wake-ups cost one lateness, not a thousand.
    EXPECT_LT(counter.now - (start + 1000 * kPeriod), 3 * kMs);
}

TEST(FramePacer, FallingBehind) {
    struct Case {
        const char* name;
        std::int64_t work;         // of the third picture
        std::int64_t fourthStart;  // where the fourth picture's slot ends, from the start
    };
    const Case cases[] = {
        // Within a period of its deadline: sent at once, and the next slot
        // stays where it was, so the rate holds.
        {"a little late", 70 * kMs, 4 * kPeriod},
        {"almost a period late", 95 * kMs, 4 * kPeriod},
        // More than a period behind: a new schedule from the moment the
        // picture is sent, rather than a burst of pictures to catch up.
        {"stalled", 400 * kMs, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCounter counter;
        FramePacer pacer = counter.MakePacer();
        const std::int64_t start = counter.now;
        for (int frame = 1; frame <= 2; ++frame) {
            counter.now += 10 * kMs;
            pacer.WaitForSlot();
        }
        counter.now += c.work;
        std::int64_t sent = counter.now;
        size_t sleeps = counter.deadlines.size();
        pacer.WaitForSlot();
        EXPECT_EQ(counter.deadlines.size(), sleeps) << "a late picture does not wait";
        EXPECT_EQ(counter.now, sent);
        pacer.WaitForSlot();  // the fourth picture costs nothing
        ASSERT_EQ(counter.deadlines.size(), sleeps + 1);
        std::int64_t expected = c.fourthStart != 0 ? start + c.fourthStart : sent + kPeriod;
        EXPECT_EQ(counter.deadlines.back(), expected);
    }
}

TEST(FramePacer, StartBeginsTheFirstSlot) {
    FakeCounter counter;
    FramePacer pacer = counter.MakePacer();
    counter.now += 500 * kMs;  // made long before the stream runs
    pacer.Start();
    EXPECT_EQ(pacer.Deadline(), counter.now + kPeriod);
    pacer.WaitForSlot();
    ASSERT_EQ(counter.deadlines.size(), 1u);
    EXPECT_EQ(counter.deadlines[0], 1'000 * kMs + 500 * kMs + kPeriod);
}

}  // namespace
}  // namespace zo
