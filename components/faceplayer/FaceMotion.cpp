/*
 * Moves the eyes and head toward targets the host sets, and adds blinks and a head sway while idle
 * life is on. The Set calls only store clamped targets in target_. Each Advance eases current_
 * toward those targets by an exponential step sized by the time since the previous call. It then
 * lays a blink curve and sine sway over a copy, which it returns as the pose. Blink timing comes
 * from a seeded Mersenne Twister, so the same seed and the same call times give the same blinks.
 */
#include "components/faceplayer/FaceMotion.h"

#include <algorithm>
#include <cmath>

namespace zo {

namespace {

// Eyes settle on a new target within about a tenth of a second (a saccade);
// the head takes about half a second.
constexpr float kEyeTimeConstantMs = 35.0f;
constexpr float kHeadTimeConstantMs = 160.0f;

// A blink: the lids fall in 70 ms, stay shut 30 ms and rise in 110 ms.
constexpr int64_t kBlinkCloseMs = 70;
constexpr int64_t kBlinkHoldMs = 30;
constexpr int64_t kBlinkOpenMs = 110;
constexpr int64_t kBlinkMs = kBlinkCloseMs + kBlinkHoldMs + kBlinkOpenMs;

// Exponential easing: after elapsedMs the remaining gap is multiplied by
// exp(-elapsed/timeConstant). An eye 35 ms later has covered about 63% of the way; the head needs
// 160 ms for the same share. With elapsed 1e6 the gap is effectively gone.
float Approach(float current, float target, float elapsedMs, float timeConstantMs) {
    const float keep = std::exp(-elapsedMs / timeConstantMs);
    return target + (current - target) * keep;
}

// Scales to the eye's reach, e.g. 32 gives 0.5, and 200 gives 3.125, which is held at 1.
float LookValue(int16_t value) {
    return std::clamp(static_cast<float>(value) / FaceMotion::kLookReach, -1.0f, 1.0f);
}

// Lid weight at a time since the blink began: 35 ms gives 0.5, 70 to 99 ms gives 1, 155 ms gives 1
// - 55/110 = 0.5, and anything outside 0 to 209 ms gives 0.
float BlinkAt(int64_t sinceStartMs) {
    if (sinceStartMs < 0 || sinceStartMs >= kBlinkMs) {
        return 0.0f;
    }
    if (sinceStartMs < kBlinkCloseMs) {
        return static_cast<float>(sinceStartMs) / kBlinkCloseMs;
    }
    if (sinceStartMs < kBlinkCloseMs + kBlinkHoldMs) {
        return 1.0f;
    }
    return 1.0f - static_cast<float>(sinceStartMs - kBlinkCloseMs - kBlinkHoldMs) / kBlinkOpenMs;
}

}  // namespace

FaceMotion::FaceMotion(uint32_t seed) : random_(seed) {
    ScheduleBlink(0);
}

void FaceMotion::SetLookAt(int16_t leftX, int16_t leftY, int16_t rightX, int16_t rightY) {
    target_.leftEyeX = LookValue(leftX);
    target_.leftEyeY = LookValue(leftY);
    target_.rightEyeX = LookValue(rightX);
    target_.rightEyeY = LookValue(rightY);
}

void FaceMotion::SetHeadPose(int16_t yaw, int16_t pitch, int16_t roll) {
    // The int16 divided by a float gives a float, so fractions of a degree survive; e.g. 1600
    // units is 50 degrees, held at 25.
    target_.yaw = std::clamp(yaw / kPoseUnitsPerDegree, -kMaxYaw, kMaxYaw);
    target_.pitch = std::clamp(pitch / kPoseUnitsPerDegree, -kMaxPitch, kMaxPitch);
    target_.roll = std::clamp(roll / kPoseUnitsPerDegree, -kMaxRoll, kMaxRoll);
}

void FaceMotion::SetSway(int32_t tenthsOfDegree) {
    // E.g. 25 tenths gives 2.5 degrees; negative values give no sway.
    swayDegrees_ = static_cast<float>(std::clamp(tenthsOfDegree, 0, 100)) / 10.0f;
}

void FaceMotion::ScheduleBlink(int64_t afterMs) {
    // People blink every few seconds, now and then twice in a row.
    std::uniform_int_distribution<int64_t> pause(2000, 6000);
    nextBlinkMs_ = afterMs + pause(random_);
}

FaceMotionPose FaceMotion::Advance(int64_t nowMs) {
    // On the first call (lastMs_ still -1), the huge elapsed time makes current_ jump to its
    // targets, and the blink schedule restarts from now. A time earlier than the last one gives
    // zero elapsed, and lastMs_ only rises.
    const float elapsed =
        lastMs_ < 0 ? 1e6f : static_cast<float>(std::max<int64_t>(0, nowMs - lastMs_));
    if (lastMs_ < 0) {
        ScheduleBlink(nowMs);
    }
    lastMs_ = std::max(lastMs_, nowMs);

    current_.leftEyeX = Approach(current_.leftEyeX, target_.leftEyeX, elapsed, kEyeTimeConstantMs);
    current_.leftEyeY = Approach(current_.leftEyeY, target_.leftEyeY, elapsed, kEyeTimeConstantMs);
    current_.rightEyeX =
        Approach(current_.rightEyeX, target_.rightEyeX, elapsed, kEyeTimeConstantMs);
    current_.rightEyeY =
        Approach(current_.rightEyeY, target_.rightEyeY, elapsed, kEyeTimeConstantMs);
    current_.yaw = Approach(current_.yaw, target_.yaw, elapsed, kHeadTimeConstantMs);
    current_.pitch = Approach(current_.pitch, target_.pitch, elapsed, kHeadTimeConstantMs);
    current_.roll = Approach(current_.roll, target_.roll, elapsed, kHeadTimeConstantMs);

    // Blink and sway go only into this copy, so current_ keeps easing toward the targets without
    // them.
    FaceMotionPose pose = current_;
    pose.blink = 0.0f;
    if (idleLife_) {
        if (nowMs >= nextBlinkMs_) {
            // The blink starts at its scheduled time, not at nowMs, so a late frame lands part-way
            // along the curve. One blink in eight is followed by a second one 120 ms after the
            // first ends.
            blinkStartMs_ = nextBlinkMs_;
            const bool twice = std::uniform_int_distribution<int>(0, 7)(random_) == 0;
            if (twice) {
                nextBlinkMs_ = blinkStartMs_ + kBlinkMs + 120;
            } else {
                ScheduleBlink(blinkStartMs_ + kBlinkMs);
            }
        }
        pose.blink = BlinkAt(nowMs - blinkStartMs_);
        // Slow, incommensurate waves: the sway never visibly repeats.
        const double t = static_cast<double>(nowMs) / 1000.0;
        const float s = swayDegrees_;
        pose.yaw += s * static_cast<float>(0.7 * std::sin(2 * M_PI * 0.11 * t) +
                                           0.3 * std::sin(2 * M_PI * 0.27 * t + 1.3));
        pose.pitch += s * static_cast<float>(0.5 * std::sin(2 * M_PI * 0.07 * t + 0.4) +
                                             0.2 * std::sin(2 * M_PI * 0.31 * t));
        pose.roll += s * static_cast<float>(0.6 * std::sin(2 * M_PI * 0.09 * t + 2.1));
    } else if (nowMs >= nextBlinkMs_) {
        ScheduleBlink(nowMs);
    }
    return pose;
}

}  // namespace zo
