#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "components/faceplayer/MouthShapes.h"

namespace zo {

// The mouth track: keys that each hold one mouth shape for a stretch of time,
// blended into mouth-shape weights at any moment of the control's clock.
//
// Key times are milliseconds from the moment the keys arrive: the first key
// added to an empty track fixes that moment (the track's origin) and every key
// after it counts from the same origin until the track is cleared. A host that
// clears the track and then adds the keys of its latest stretch of voice thus
// has them played from the moment they arrived.
//
// A key does not switch its shape on and off: it fades in over the 60 ms
// around its start and out over the 60 ms around its end, so that keys that
// meet cross-fade from one shape into the next. Where fading keys overlap, and
// their weights add up to more than 1, they share the mouth in proportion. What
// the keys leave of 1 goes to the rest shape. A key's strength scales its
// weight: 255 is the full shape.
class VisemeTrack {
public:
    static constexpr int kFadeMs = 60;
    static constexpr std::size_t kMaxKeys = 4096;

    using Weights = std::array<float, kMouthShapeCount>;

    // Adds a key of `lengthMs` (at least 0) from `startMs` after the origin. A shape
    // outside the table, a negative length or start, or a full track refuses the key.
    bool Add(int64_t nowMs, int32_t startMs, int32_t lengthMs, int shape, int strength);
    void Clear();
    bool Empty() const { return keys_.empty(); }

    // Shape weights at `nowMs`; they add up to 1, the rest shape taking what the keys leave.
    Weights WeightsAt(int64_t nowMs) const;

private:
    struct Key {
        int64_t start;  // on the control's clock
        int64_t end;
        int shape;
        float strength;
    };
    void DropPast(int64_t nowMs);

    std::vector<Key> keys_;
    int64_t originMs_ = 0;
};

// The mouth pose that a set of shape weights makes.
MouthPose BlendMouthPose(const VisemeTrack::Weights& weights);

}  // namespace zo
