#include "picture/ScalePlan.h"

#include <algorithm>

namespace zo {

void ScalePlan::Prepare(int32_t sourceWidth, int32_t width, size_t bytesPerPixel) {
    if (sourceWidth == sourceWidth_ && width == width_ && bytesPerPixel == bytesPerPixel_) {
        return;
    }
    sourceWidth_ = sourceWidth;
    width_ = width;
    bytesPerPixel_ = bytesPerPixel;
    offsets_.clear();
    wide_ = 0;
    gathered_ = false;
    if (sourceWidth == width || sourceWidth < 1 || width < 1) {
        return;
    }
    // Whole steps and a single-precision fraction; the accumulator advances
    // one extra pixel each time it reaches 1.0.
    const double ratio = static_cast<double>(sourceWidth) / width;
    const auto step = static_cast<int64_t>(ratio);
    const auto fraction = static_cast<float>(ratio - static_cast<double>(step));
    offsets_.resize(static_cast<size_t>(width));
    const size_t lastOffset = static_cast<size_t>(sourceWidth - 1) * bytesPerPixel;
    int64_t column = 0;
    float carry = 0.0f;
    for (size_t& offset : offsets_) {
        // The clamp only guards against a rounding drift past the last pixel.
        offset = static_cast<size_t>(std::min<int64_t>(column, sourceWidth - 1)) * bytesPerPixel;
        wide_ += offset < lastOffset ? 1 : 0;
        column += step;
        carry += fraction;
        if (carry >= 1.0f) {
            carry -= 1.0f;
            ++column;
        }
    }
    wide_ = std::min(wide_, offsets_.size() - 1);
    gathered_ =
        gather_.Make(offsets_, bytesPerPixel, static_cast<size_t>(sourceWidth) * bytesPerPixel);
}

}  // namespace zo
