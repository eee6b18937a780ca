#pragma once

#include <atomic>
#include <cstdint>

#include "picture/ImageContext.h"
#include "virdev/SharedFrame.h"

namespace zo {

// Reading the layer out of the shared area. Every field there may have been
// written by another process at any moment, so each is read once, as an
// atomic, and checked against the room the area has before it is used.

template <typename T>
T LoadShared(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

template <typename T>
void StoreShared(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

// An inclusive rectangle of the frame.
struct LayerRect {
    int32_t left, top, right, bottom;
    int32_t Width() const { return right - left + 1; }
    int32_t Height() const { return bottom - top + 1; }
};

// The rectangle as SetLayerRect stores it: each edge clamped to the frame.
LayerRect ClampLayerRect(const int32_t* rect);

// The stored rectangle, clamped again on reading: the layer pixels only have
// room for a rectangle inside the frame, whatever another process left there.
LayerRect ReadLayerRect(SharedFrame& frame);

// The layer pixels as a borrowed picture of the rectangle's size in `format`.
// Called with the layer mutex held.
ImageContext DescribeLayer(SharedFrame& frame, int32_t format);

// Blends the layer as stored (rectangle, format, opacity) over `composite`
// (320 x 240, format 1). Returns whether anything was drawn; a rectangle or
// format that does not describe a picture draws nothing. Called with the layer
// mutex held.
bool BlendLayer(SharedFrame& frame, ImageContext* composite);

// Copies `picture` (the frame as stored, 320 x 240, format 1) into `composite`
// with the layer blended over it: the same bytes as a copy and then
// BlendLayer, in one pass over the layer's rectangle. Returns whether the
// layer was drawn; the picture is copied either way. Called with both the
// image and the layer mutex held.
bool CopyUnderLayer(SharedFrame& frame, const ImageContext& picture, ImageContext* composite);

}  // namespace zo
