/*
 * Turns the display mode into an icon-size slot: the mode is clamped to 0..2, so mode 0 gives
 * index 2 and mode 5 gives index 0.
 */
#include "components/browser/CZoFMInfo.h"

#include <algorithm>

namespace zo {

namespace {

std::size_t SizeIndex(int displayMode) {
    return static_cast<std::size_t>(2 - std::clamp(displayMode, 0, 2));
}

}  // namespace

QSize CZoFMInfo::IconSize() const {
    // Never smaller than 1×1.
    return iconSizes[SizeIndex(displayMode)].expandedTo(QSize(1, 1));
}

QSize CZoFMInfo::Spacing() const {
    return iconSpacing[SizeIndex(displayMode)];
}

}  // namespace zo
