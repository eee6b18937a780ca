#include "virdev/SharedLayer.h"

#include <algorithm>

#include "picture/PictureRoutines.h"

namespace zo {

LayerRect ClampLayerRect(const int32_t* rect) {
    return {std::clamp(rect[0], 0, kFrameWidth - 2), std::clamp(rect[1], 0, kFrameHeight - 2),
            std::clamp(rect[2], 0, kFrameWidth - 1), std::clamp(rect[3], 0, kFrameHeight - 1)};
}

LayerRect ReadLayerRect(SharedFrame& frame) {
    int32_t stored[4] = {LoadShared(frame.layerLeft), LoadShared(frame.layerTop),
                         LoadShared(frame.layerRight), LoadShared(frame.layerBottom)};
    return ClampLayerRect(stored);
}

ImageContext DescribeLayer(SharedFrame& frame, int32_t format) {
    LayerRect rect = ReadLayerRect(frame);
    ImageContext layer;
    pictureInit(&layer, rect.Width(), rect.Height(), format, false, frame.layerPixels);
    return layer;
}

bool BlendLayer(SharedFrame& frame, ImageContext* composite) {
    // One reading of the rectangle serves the picture and the blend, so a
    // change by another process in between cannot make them disagree.
    const LayerRect rect = ReadLayerRect(frame);
    const int32_t format = LoadShared(frame.layerFormat);
    if (rect.Width() < 1 || rect.Height() < 1 || PictureBytesPerPixel(format) == 0) {
        return false;
    }
    ImageContext layer;
    pictureInit(&layer, rect.Width(), rect.Height(), format, false, frame.layerPixels);
    return pictureBlend(composite, rect.left, rect.top, &layer, 0, 0, rect.Width(), rect.Height(),
                        LoadShared(frame.layerOpacity));
}

}  // namespace zo
