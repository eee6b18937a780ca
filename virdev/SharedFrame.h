#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/FrameSize.h"

namespace zo {

constexpr int32_t kFrameStride = kFrameWidth * 3;  // format 1, rows not rounded
constexpr int32_t kLayerMaxBytesPerPixel = 4;

// The module's data shared by every process that loads it, byte for byte as
// other builds of the module expect it. The frame is the camera picture (format
// 1, row 0 on top); the layer is drawn over it. The layer rectangle is
// inclusive and kept clamped to the frame; the layer pixels are rows of
// layerRight - layerLeft + 1 pixels in layerFormat, with no row rounding.
//
// The image mutex guards framePixels; the layer mutex guards layerPixels, the
// rectangle and layerFormat. layerEnabled and layerOpacity are single bytes
// read and written without a lock.
struct SharedFrame {
    uint8_t framePixels[kFrameHeight * kFrameStride];
    uint8_t layerPixels[kFrameWidth * kFrameHeight * kLayerMaxBytesPerPixel];
    uint8_t layerEnabled;
    uint8_t layerOpacity;
    uint8_t reserved[6];
    int32_t layerLeft;
    int32_t layerTop;
    int32_t layerRight;
    int32_t layerBottom;
    int32_t layerFormat;
};

static_assert(sizeof(SharedFrame) == 537628);
static_assert(offsetof(SharedFrame, framePixels) == 0);
static_assert(offsetof(SharedFrame, layerPixels) == 230400);
static_assert(offsetof(SharedFrame, layerEnabled) == 537600);
static_assert(offsetof(SharedFrame, layerOpacity) == 537601);
static_assert(offsetof(SharedFrame, reserved) == 537602);
static_assert(offsetof(SharedFrame, layerLeft) == 537608);
static_assert(offsetof(SharedFrame, layerTop) == 537612);
static_assert(offsetof(SharedFrame, layerRight) == 537616);
static_assert(offsetof(SharedFrame, layerBottom) == 537620);
static_assert(offsetof(SharedFrame, layerFormat) == 537624);

// What a fresh machine starts with: a black frame and a disabled 128 x 96
// layer at the top-left corner, opacity 200, in format 0.
inline void InitialiseSharedFrame(SharedFrame* frame) {
    frame->layerEnabled = 0;
    frame->layerOpacity = 200;
    frame->layerLeft = 0;
    frame->layerTop = 0;
    frame->layerRight = 127;
    frame->layerBottom = 95;
    frame->layerFormat = 0;
}

}  // namespace zo
