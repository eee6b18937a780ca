/*
 * Tests the face player's animation pieces against fixed time lines measured in milliseconds.
 * VisemeTrack turns timed mouth-shape keys into per-shape weights that always add up to 1.
 * FaceMotion eases the eyes and head toward the host's values and adds seeded blinks and sway.
 * FramePacer hands out frame deadlines on a fixed grid. Every test drives time by hand, so none of
 * them depends on the real clock.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "components/faceplayer/FaceMotion.h"
#include "components/faceplayer/FramePacer.h"
#include "components/faceplayer/VisemeTrack.h"

namespace zo {
namespace {

// Keys count from the moment the first of them arrives; later keys share
// that origin until the track is cleared.
TEST(VisemeTrack, PlaysKeysFromTheirArrival) {
    VisemeTrack track;
    // The arguments are arrival time, start and length relative to the origin, shape, and
    // strength. This key makes the mouth open from 1100 to 1300.
    ASSERT_TRUE(track.Add(1000, 100, 200, kMouthOpen, 255));
    // Its start of 400 counts from 1000, not 1090, so the mouth is round from 1400 to 1500.
    ASSERT_TRUE(track.Add(1090, 400, 100, kMouthRound, 255));  // origin stays at 1000
    struct Case {
        int64_t at;
        float open, round, rest;
    };
    // At 1000 the first key has not begun, at 1200 it is at full weight, 1350 falls in the gap
    // between the keys, 1450 is inside the second key, and by 1600 both keys are over.
    const Case cases[] = {
        {1000, 0, 0, 1}, {1200, 1, 0, 0}, {1350, 0, 0, 1}, {1450, 0, 1, 0}, {1600, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const auto w = track.WeightsAt(c.at);
        EXPECT_NEAR(w[kMouthOpen], c.open, 0.01f) << c.at;
        EXPECT_NEAR(w[kMouthRound], c.round, 0.01f) << c.at;
        EXPECT_NEAR(w[kMouthRest], c.rest, 0.01f) << c.at;
    }
    track.Clear();
    EXPECT_NEAR(track.WeightsAt(1200)[kMouthRest], 1.0f, 1e-6f);
    // After a clear the next key starts a new origin.
    ASSERT_TRUE(track.Add(5000, 0, 100, kMouthSmile, 255));
    EXPECT_NEAR(track.WeightsAt(5050)[kMouthSmile], 1.0f, 0.01f);
}

// Keys that meet cross-fade: the weights always add up to 1, meet at one half
// at the boundary, and never jump from one millisecond to the next.
TEST(VisemeTrack, BlendsSmoothlyFromShapeToShape) {
    VisemeTrack track;
    ASSERT_TRUE(track.Add(0, 0, 100, kMouthOpen, 255));
    // This key starts exactly where the first one ends, so the test looks at one cross-fade
    // boundary at 100 ms.
    ASSERT_TRUE(track.Add(0, 100, 100, kMouthRound, 255));
    auto previous = track.WeightsAt(-50);
    // Each millisecond from before the first key to after the second, the weights must add up to
    // 1. No weight may change by more than 1.6 times a straight fade's step of 1 / kFadeMs.
    for (int64_t t = -49; t <= 260; ++t) {
        const auto w = track.WeightsAt(t);
        float sum = 0.0f;
        for (float weight : w) {
            sum += weight;
        }
        ASSERT_NEAR(sum, 1.0f, 1e-4f) << t;
        for (int s = 0; s < kMouthShapeCount; ++s) {
            ASSERT_LE(std::fabs(w[s] - previous[s]), 1.6f / VisemeTrack::kFadeMs) << t;
        }
        previous = w;
    }
    EXPECT_NEAR(track.WeightsAt(100)[kMouthOpen], 0.5f, 0.01f);
    EXPECT_NEAR(track.WeightsAt(100)[kMouthRound], 0.5f, 0.01f);
}

TEST(VisemeTrack, ScalesByStrengthAndRefusesBadKeys) {
    VisemeTrack track;
    // Strength 128 of 255 scales the shape's weight to about 0.5. BlendMouthPose scales the
    // shape's pose by that same weight.
    ASSERT_TRUE(track.Add(0, 0, 200, kMouthOpen, 128));
    EXPECT_NEAR(track.WeightsAt(100)[kMouthOpen], 128.0f / 255.0f, 0.01f);
    EXPECT_NEAR(BlendMouthPose(track.WeightsAt(100)).open,
                PoseOfMouthShape(kMouthOpen).open * 128.0f / 255.0f, 0.01f);
    struct Bad {
        int32_t start, length;
        int shape;
    };
    // The track refuses a shape below 0 or at kMouthShapeCount, a negative length, and a negative
    // start.
    for (const Bad& bad : {Bad{0, 10, -1}, Bad{0, 10, kMouthShapeCount}, Bad{0, -5, kMouthOpen},
                           Bad{-1, 10, kMouthOpen}}) {
        EXPECT_FALSE(track.Add(0, bad.start, bad.length, bad.shape, 255));
    }
}

TEST(FaceMotion, EyesAndHeadSettleOnTheHostsValues) {
    FaceMotion motion;
    // With idle life off there are no blinks or sway, so the pose depends only on the host's
    // values. Advance(0) sets the starting time.
    motion.SetIdleLife(false);
    motion.Advance(0);
    int64_t now = 0;
    struct Case {
        int16_t x, y;
        float eyeX, eyeY;
    };
    // Look-at values map to eye offsets at 1/64 per unit and are clamped to -1..1: 64 gives 1, -32
    // gives -0.5, and ±300 give ±1.
    for (const Case& c : {Case{64, 0, 1, 0}, Case{-32, 32, -0.5f, 0.5f}, Case{300, -300, 1, -1}}) {
        motion.SetLookAt(c.x, c.y, c.x, c.y);
        motion.SetHeadPose(512, 320, -256);
        FaceMotionPose pose;
        // 300 steps of 10 ms give the pose three seconds to settle.
        for (int step = 0; step < 300; ++step) {
            pose = motion.Advance(now += 10);
        }
        EXPECT_NEAR(pose.leftEyeX, c.eyeX, 0.01f);
        EXPECT_NEAR(pose.rightEyeY, c.eyeY, 0.01f);
        // The head values 512, 320 and -256 come out as 16, 10 and -8 degrees, which is 1/32 per
        // unit.
        EXPECT_NEAR(pose.yaw, 16.0f, 0.05f);
        EXPECT_NEAR(pose.pitch, 10.0f, 0.05f);
        EXPECT_NEAR(pose.roll, -8.0f, 0.05f);
    }
    // The eyes move quickly but not at once.
    FaceMotion fresh;
    fresh.SetIdleLife(false);
    fresh.Advance(0);
    fresh.SetLookAt(64, 0, 64, 0);
    // After one 10 ms step the eye has covered more than a tenth but less than half of its way to
    // 1.
    const float after10 = fresh.Advance(10).leftEyeX;
    EXPECT_GT(after10, 0.1f);
    EXPECT_LT(after10, 0.5f);
}

// Over a simulated minute the face blinks every two to six seconds (now and
// then twice in a row) and sways within the option's amplitude.
TEST(FaceMotion, IdleLifeBlinksAndSways) {
    for (uint32_t seed : {1u, 7u, 42u}) {
        // Each seed must give the same limits, so the rules hold for different random blink times.
        FaceMotion motion(seed);
        motion.SetSway(10);
        int blinks = 0;
        bool closed = false;
        int64_t lastBlink = -1;
        float maxYaw = 0.0f;
        for (int64_t t = 0; t <= 60000; t += 10) {
            const FaceMotionPose pose = motion.Advance(t);
            maxYaw = std::max(maxYaw, std::fabs(pose.yaw));
            // A blink is counted once, when the lid passes 0.9 after being open. The closed flag
            // stops one blink from being counted on every frame it stays shut.
            if (pose.blink > 0.9f && !closed) {
                ++blinks;
                if (lastBlink >= 0) {
                    const int64_t gap = t - lastBlink;
                    // The gap between blinks is either the normal 2 to 6.3 seconds or 300 to 400
                    // ms for the second blink of a double.
                    EXPECT_TRUE((gap >= 2000 && gap <= 6300) || (gap >= 300 && gap <= 400))
                        << "gap " << gap;
                }
                lastBlink = t;
            }
            closed = pose.blink > 0.9f;
        }
        EXPECT_GE(blinks, 10);
        EXPECT_LE(blinks, 35);
        EXPECT_GT(maxYaw, 0.3f);
        // A sway setting of 10 keeps the yaw within 1 degree but must move it past 0.3.
        EXPECT_LE(maxYaw, 1.0f + 1e-3f);
    }
    // With idle life off, blink and yaw stay exactly zero over 20 seconds.
    FaceMotion still;
    still.SetIdleLife(false);
    for (int64_t t = 0; t <= 20000; t += 10) {
        const FaceMotionPose pose = still.Advance(t);
        ASSERT_EQ(pose.blink, 0.0f);
        ASSERT_EQ(pose.yaw, 0.0f);
    }
}

TEST(FramePacer, KeepsItsScheduleWithoutCatchUpBursts) {
    using namespace std::chrono;
    const FramePacer::Clock::time_point t0{};
    FramePacer pacer(milliseconds(40));
    pacer.Restart(t0);
    // The first deadline is one 40 ms period after Restart, whatever time Next is asked at.
    EXPECT_EQ(pacer.Next(t0 + milliseconds(5)), t0 + milliseconds(40));
    // Being 7 ms late keeps the grid, so the answer is 80 and not 47 + 40.
    EXPECT_EQ(pacer.Next(t0 + milliseconds(47)),
              t0 + milliseconds(80));  // late, not a period behind
    // At 200 the 120 ms slot is already 80 ms past, more than a whole period. The pacer answers
    // with the current time and counts its grid from there, so the frames it missed are not drawn
    // one after another.
    EXPECT_EQ(pacer.Next(t0 + milliseconds(200)), t0 + milliseconds(200));  // fell behind: restart
    EXPECT_EQ(pacer.Next(t0 + milliseconds(203)), t0 + milliseconds(240));
}

}  // namespace
}  // namespace zo
