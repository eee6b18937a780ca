/*
 * Reads the layer's rectangle out of the shared area, clamped to the frame, and draws the layer
 * over a 320 x 240 BGR24 composite. ClampLayerRect bounds each edge, and ReadLayerRect applies the
 * same clamp to the stored values. DescribeLayer and StoredLayer wrap layerPixels as a picture of
 * that rectangle's size. BlendLayer blends over a composite that is already filled. CopyUnderLayer
 * copies the frame around the rectangle and blends inside it in one pass for a BGRA32 layer; for
 * any other layer it copies and then blends. Callers hold the mutexes the header names.
 */
#include "virdev/SharedLayer.h"

#include <algorithm>

#include "picture/FrameSize.h"
#include "picture/PictureRoutines.h"
#include "picture/kernels/BlendRows.h"

namespace zo {

// Example: {-5, 10, 400, 300} becomes {0, 10, 319, 239}, a rectangle of 320 x 230.
LayerRect ClampLayerRect(const int32_t* rect) {
    return {std::clamp(rect[0], 0, kFrameWidth - 2), std::clamp(rect[1], 0, kFrameHeight - 2),
            std::clamp(rect[2], 0, kFrameWidth - 1), std::clamp(rect[3], 0, kFrameHeight - 1)};
}

LayerRect ReadLayerRect(SharedFrame& frame) {
    // Each edge is loaded exactly once, so a concurrent writer cannot change an edge between its
    // check and its use.
    int32_t stored[4] = {LoadShared(frame.layerLeft), LoadShared(frame.layerTop),
                         LoadShared(frame.layerRight), LoadShared(frame.layerBottom)};
    return ClampLayerRect(stored);
}

ImageContext DescribeLayer(SharedFrame& frame, int32_t format) {
    LayerRect rect = ReadLayerRect(frame);
    ImageContext layer;
    // Because the rectangle is clamped, its size at 4 bytes a pixel or less never runs past
    // layerPixels.
    pictureInit(&layer, rect.Width(), rect.Height(), format, false, frame.layerPixels);
    return layer;
}

namespace {

// The layer as stored, read once: one reading of the rectangle serves the
// picture and the blend, so a change by another process in between cannot
// make them disagree.
struct StoredLayer {
    explicit StoredLayer(SharedFrame& frame)
        : rect(ReadLayerRect(frame)),
          format(LoadShared(frame.layerFormat)),
          opacity(LoadShared(frame.layerOpacity)) {
        pictureInit(&picture, rect.Width(), rect.Height(), format, false, frame.layerPixels);
    }
    bool Drawable() const {
        // Edges left inverted by clamping give a width or height of 0 or less, and a format with
        // no pixel size is refused, so either draws nothing.
        return rect.Width() >= 1 && rect.Height() >= 1 && PictureBytesPerPixel(format) != 0;
    }
    bool Blend(ImageContext* composite) const {
        return Drawable() && pictureBlend(composite, rect.left, rect.top, &picture, 0, 0,
                                          rect.Width(), rect.Height(), opacity);
    }

    LayerRect rect;
    int32_t format;
    uint8_t opacity;
    ImageContext picture;
};

}  // namespace

bool BlendLayer(SharedFrame& frame, ImageContext* composite) {
    return StoredLayer(frame).Blend(composite);
}

bool CopyUnderLayer(SharedFrame& frame, const ImageContext& picture, ImageContext* composite) {
    const StoredLayer layer(frame);
    const LayerRect& rect = layer.rect;
    const bool sameShape = composite->format == kFormatBgr24 && picture.format == kFormatBgr24 &&
                           composite->width == kFrameWidth && composite->height == kFrameHeight &&
                           picture.width == kFrameWidth && picture.height == kFrameHeight;
    // Any layer that is not BGRA32, and any picture that is not the 320 x 240 BGR24 frame, takes
    // the plain copy and then the general blend.
    if (!layer.Drawable() || layer.format != kFormatBgra32 || !sameShape) {
        pictureCopyRect(composite, 0, 0, &picture, 0, 0, kFrameWidth, kFrameHeight);
        return layer.Blend(composite);
    }
    // Around the rectangle the picture is copied as it is; inside it the
    // layer is laid over the picture on the way, so those bytes are written
    // once instead of copied and then blended.
    const int32_t below = rect.bottom + 1;
    const int32_t right = rect.right + 1;
    pictureCopyRect(composite, 0, 0, &picture, 0, 0, kFrameWidth, rect.top);
    pictureCopyRect(composite, 0, below, &picture, 0, below, kFrameWidth, kFrameHeight - below);
    pictureCopyRect(composite, 0, rect.top, &picture, 0, rect.top, rect.left, rect.Height());
    pictureCopyRect(composite, right, rect.top, &picture, right, rect.top, kFrameWidth - right,
                    rect.Height());
    // The address of the rectangle's top-left pixel inside a picture of the given stride and pixel
    // size.
    auto at = [&rect](const ImageContext& ctx) {
        return PicturePixels(ctx) + static_cast<ptrdiff_t>(rect.top) * ctx.stride +
               static_cast<ptrdiff_t>(rect.left) * ctx.bytesPerPixel;
    };
    // Every row of the rectangle is read from the picture, blended with the layer row at its
    // opacity, and written into the composite.
    kernels::BlendBgraOverBgrRows(at(*composite), composite->stride, at(picture), picture.stride,
                                  PicturePixels(layer.picture), layer.picture.stride,
                                  static_cast<size_t>(rect.Width()),
                                  static_cast<size_t>(rect.Height()), layer.opacity);
    return true;
}

}  // namespace zo
