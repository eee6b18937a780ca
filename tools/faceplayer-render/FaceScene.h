#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/faceplayer/EmotionScript.h"
#include "components/faceplayer/FaceMotion.h"
#include "components/faceplayer/FaceRig.h"
#include "components/faceplayer/VisemeTrack.h"
#include "picture/ImageContext.h"

namespace zo {

// A face as the control animates it, driven by a clock the caller sets
// instead of the wall clock, so that the same inputs always give the same
// pictures. Times are milliseconds on that clock and must not go backwards.
class FaceScene {
public:
    explicit FaceScene(std::shared_ptr<const FaceRig> face) : face_(std::move(face)) {
        motion_.SetIdleLife(false);
        motion_.SetSway(0);
    }

    void SetIdleLife(bool on) {
        motion_.SetIdleLife(on);
        motion_.SetSway(on ? 10 : 0);
    }
    void SetLookAt(int16_t x, int16_t y) { motion_.SetLookAt(x, y, x, y); }
    void SetHeadPose(int16_t yaw, int16_t pitch, int16_t roll) {
        motion_.SetHeadPose(yaw, pitch, roll);
    }
    // A mouth key as the host sends it: from `startMs` after the first key, for `lengthMs`.
    bool AddMouthKey(int64_t nowMs, int32_t startMs, int32_t lengthMs, int shape,
                     int strength = 255) {
        return mouth_.Add(nowMs, startMs, lengthMs, shape, strength);
    }
    void Play(std::shared_ptr<const EmotionScript> script, int64_t nowMs) {
        script_ = std::move(script);
        scriptStartMs_ = nowMs;
    }
    bool Playing() const { return script_ != nullptr; }

    // Moves the motion on without drawing (to let the eyes and head settle).
    void Advance(int64_t nowMs) { motion_.Advance(nowMs); }

    // Draws the picture at `nowMs` into a 320 x 240 format 1 picture.
    bool Render(int64_t nowMs, ImageContext* target);

private:
    std::shared_ptr<const FaceRig> face_;
    FaceMotion motion_;
    VisemeTrack mouth_;
    std::shared_ptr<const EmotionScript> script_;
    int64_t scriptStartMs_ = 0;
};

// The moment of a script at which its expression is strongest.
int64_t PeakOf(const EmotionScript& script);

}  // namespace zo
