/*
 * Keeps mouth keys on the control's clock and turns them into shape weights and a blended mouth
 * pose. Add anchors each key to the track's origin, WeightsAt sums a smooth fade envelope per key
 * into its shape and gives the leftover to the rest shape, and BlendMouthPose mixes the shapes'
 * poses by those weights.
 */
#include "components/faceplayer/VisemeTrack.h"

#include <algorithm>

namespace zo {

namespace {

// Rises from 0 at t=0 through 0.5 at t=0.5 to 1 at t=1, and is flat outside that range.
float SmoothStep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

bool VisemeTrack::Add(int64_t nowMs, int32_t startMs, int32_t lengthMs, int shape, int strength) {
    if (shape < 0 || shape >= kMouthShapeCount || lengthMs < 0 || startMs < 0) {
        return false;
    }
    if (keys_.empty()) {
        // The origin moves only when the track is empty as the call begins.
        originMs_ = nowMs;
    }
    // Expired keys are dropped before the size check, so they free room for new ones.
    DropPast(nowMs);
    if (keys_.size() >= kMaxKeys) {
        return false;
    }
    const int64_t start = originMs_ + startMs;
    keys_.push_back({start, start + lengthMs, shape,
                     static_cast<float>(std::clamp(strength, 0, 255)) / 255.0f});
    return true;
}

void VisemeTrack::Clear() {
    keys_.clear();
}

void VisemeTrack::DropPast(int64_t nowMs) {
    std::erase_if(keys_, [nowMs](const Key& key) { return key.end + kFadeMs < nowMs; });
}

VisemeTrack::Weights VisemeTrack::WeightsAt(int64_t nowMs) const {
    Weights weights{};
    const float half = kFadeMs / 2.0f;
    float total = 0.0f;
    for (const Key& key : keys_) {
        const float since = static_cast<float>(nowMs - key.start);
        const float until = static_cast<float>(key.end - nowMs);
        // With kFadeMs 60, at since=-30 the rising factor is SmoothStep(0)=0, at the key's start
        // SmoothStep(0.5)=0.5, and at since=+30 it is 1; the end fades the same way.
        const float envelope =
            SmoothStep((since + half) / kFadeMs) * SmoothStep((until + half) / kFadeMs);
        const float weight = envelope * key.strength;
        weights[static_cast<std::size_t>(key.shape)] += weight;
        total += weight;
    }
    // For example, overlapping weights of 0.8 and 0.6 total 1.4, become about 0.571 and 0.429, and
    // leave the rest shape 0.
    if (total > 1.0f) {
        for (float& weight : weights) {
            weight /= total;
        }
        total = 1.0f;
    }
    weights[kMouthRest] += 1.0f - total;
    return weights;
}

MouthPose BlendMouthPose(const VisemeTrack::Weights& weights) {
    MouthPose pose;
    for (int shape = 0; shape < kMouthShapeCount; ++shape) {
        const float w = weights[static_cast<std::size_t>(shape)];
        // Zero weights are skipped, so unused shapes' poses are never looked up.
        if (w == 0.0f) {
            continue;
        }
        const MouthPose p = PoseOfMouthShape(shape);
        pose.open += p.open * w;
        pose.width += p.width * w;
        pose.corners += p.corners * w;
        pose.upperLip += p.upperLip * w;
        pose.lowerLip += p.lowerLip * w;
        pose.tongue += p.tongue * w;
    }
    return pose;
}

}  // namespace zo
