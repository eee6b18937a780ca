/*
 * Draws one picture of a FaceScene at a caller-given time by moving its motion on, taking the
 * mouth weights and, while a script plays, the script's expression weights at its own time. It
 * then clears a 320x240 BGR picture to black and lets the face rig draw the frame into it. PeakOf
 * samples a script every 50 ms for its strongest moment.
 */
#include "tools/faceplayer-render/FaceScene.h"

#include <cmath>

#include "components/faceplayer/FaceFrame.h"
#include "components/faceplayer/Rasterizer.h"
#include "picture/PictureRoutines.h"

namespace zo {

bool FaceScene::Render(int64_t nowMs, ImageContext* target) {
    FaceFrame frame;
    frame.motion = motion_.Advance(nowMs);
    frame.mouth = mouth_.WeightsAt(nowMs);
    if (script_) {
        const int64_t at = nowMs - scriptStartMs_;
        // Past its duration the script is dropped, so Playing() turns false. A time equal to the
        // duration is still sampled.
        if (at > script_->DurationMs()) {
            script_.reset();
        } else {
            script_->Sample(at, &frame.expressions);
        }
    }
    if (!pictureCreate(target, 320, 240, kFormatBgr24)) {
        return false;
    }
    Rasterizer rasterizer(target);
    rasterizer.Clear(0, 0, 0);
    face_->Render(frame, rasterizer, true);
    return true;
}

// Every sample's total is at least 0, so the first sample always beats -1. The midpoint remains
// only when the loop never runs, and on a tie the earlier time is kept.
int64_t PeakOf(const EmotionScript& script) {
    int64_t best = script.DurationMs() / 2;
    float strongest = -1.0f;
    for (int64_t t = 0; t <= script.DurationMs(); t += 50) {
        ExpressionWeights w{};
        script.Sample(t, &w);
        float total = 0.0f;
        for (int c = 0; c < kExpressionChannelCount; ++c) {
            // Degrees count less than morph weights.
            total += std::fabs(w[static_cast<std::size_t>(c)]) *
                     (c >= kExprHeadYaw && c <= kExprHeadRoll ? 0.05f : 1.0f);
        }
        if (total > strongest) {
            strongest = total;
            best = t;
        }
    }
    return best;
}

}  // namespace zo
