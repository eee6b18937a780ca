#pragma once

#include <cstdint>
#include <random>

namespace zo {

// Where the face looks and how its head stands at one moment.
struct FaceMotionPose {
    // Each eye's gaze, -1 to 1 of the eye's reach: x to the right of the
    // picture, y to its top.
    float leftEyeX = 0.0f;
    float leftEyeY = 0.0f;
    float rightEyeX = 0.0f;
    float rightEyeY = 0.0f;
    // Head turn in degrees: yaw to the picture's right, pitch downwards (a
    // nod), roll clockwise in the picture.
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    // Eyelids: 0 open, 1 closed.
    float blink = 0.0f;
};

// The motion of the eyes and the head: targets set by the host (look-at and
// head pose), approached smoothly as a person's eyes and head would, plus the
// face's idle life: a blink every two to six seconds and a slight sway of the
// head. Time is the control's clock in milliseconds; Advance must be called
// with times that do not go backwards. Not thread-safe: the control guards it.
class FaceMotion {
public:
    // Look-at values: about -64 to 64 across the host's screen for each eye,
    // x to the right, y upwards; larger values are held at the edge.
    static constexpr float kLookReach = 64.0f;
    // Head pose units: 32 per degree, held within the head's limits.
    static constexpr float kPoseUnitsPerDegree = 32.0f;
    static constexpr float kMaxYaw = 25.0f;
    static constexpr float kMaxPitch = 20.0f;
    static constexpr float kMaxRoll = 20.0f;

    explicit FaceMotion(uint32_t seed = 1);

    void SetLookAt(int16_t leftX, int16_t leftY, int16_t rightX, int16_t rightY);
    void SetHeadPose(int16_t yaw, int16_t pitch, int16_t roll);
    void SetIdleLife(bool on) { idleLife_ = on; }
    // Sway amplitude in tenths of a degree, 0 to 100.
    void SetSway(int32_t tenthsOfDegree);

    // Moves everything on to `nowMs` and gives the pose there.
    FaceMotionPose Advance(int64_t nowMs);

    // The next blink's start, for tests of the idle life.
    int64_t NextBlinkMs() const { return nextBlinkMs_; }

private:
    void ScheduleBlink(int64_t afterMs);

    FaceMotionPose target_;
    FaceMotionPose current_;
    bool idleLife_ = true;
    float swayDegrees_ = 1.0f;
    int64_t lastMs_ = -1;
    int64_t blinkStartMs_ = -1'000'000;
    int64_t nextBlinkMs_ = 0;
    std::mt19937 random_;
};

}  // namespace zo
