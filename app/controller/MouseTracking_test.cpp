#include "app/controller/MouseTracking.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

TEST(MouseTrackingTest, PoseFollowsThePointerWithIntegerStepsAndFloatQuotients) {
    struct Case {
        int x, y, width, height;
        std::int16_t look[4];
        std::int16_t head[3];
    };
    const Case cases[] = {
        // The desktop's centre: eyes and head straight ahead.
        {960, 540, 1920, 1080, {0, 0, 0, 0}, {0, 0, 0}},
        // Halves and 128ths are shifts: 1920 -> 960 and 15, 1080 -> 540 and 8.
        {1920, 0, 1920, 1080, {64, 67, 64, 67}, {512, -337, -7}},
        {0, 1080, 1920, 1080, {-64, -67, -64, -67}, {-512, 337, 7}},
        // 1366 / 128 = 10 (not 10.67), 768 / 128 = 6: dx = 31.7, dy = 52.67.
        {1000, 700, 1366, 768, {31, -52, 31, -52}, {253, 263, 168}},
        // Odd sizes: 1025 >> 1 = 512 and 1025 >> 7 = 8, so one pixel right of
        // the true centre is still 0.125.
        {513, 384, 1025, 769, {0, 0, 0, 0}, {1, 0, 0}},
        // Truncation towards zero on both sides.
        {959, 541, 1920, 1080, {0, 0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const MousePose pose = ComputeMousePose(c.x, c.y, c.width, c.height);
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " on " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        ASSERT_TRUE(pose.valid);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pose.lookAt[i], c.look[i]) << "look " << i;
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pose.headPose[i], c.head[i]) << "head " << i;
        }
    }
}

TEST(MouseTrackingTest, ADesktopBelow128PixelsHasNothingToFollow) {
    for (auto [width, height] :
         {std::pair{127, 1080}, std::pair{1920, 100}, std::pair{0, 0}, std::pair{-1920, 1080}}) {
        EXPECT_FALSE(ComputeMousePose(10, 10, width, height).valid) << width << "x" << height;
    }
}

}  // namespace
}  // namespace zo
