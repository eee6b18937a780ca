// Fuzz target for the layer fields of the shared area (rectangle, format,
// opacity), which any process of the user writes: blending the layer over a
// frame never reaches outside the area's layer pixels or the frame, and the
// copy that blends on the way gives the bytes of a copy and a blend.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "picture/PictureRoutines.h"
#include "virdev/SharedLayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    constexpr std::size_t kFields = offsetof(zo::SharedFrame, layerFormat) + sizeof(int32_t) -
                                    offsetof(zo::SharedFrame, layerEnabled);
    auto frame = std::make_unique<zo::SharedFrame>();
    std::memcpy(&frame->layerEnabled, data, std::min(size, kFields));
    zo::ImageContext composite{};
    if (!zo::pictureCreate(&composite, zo::kFrameWidth, zo::kFrameHeight, zo::kFormatBgr24)) {
        std::abort();
    }
    // A frame and a layer of varied bytes; the frame copied with the layer
    // laid over it on the way is the frame copied and then blended.
    for (std::size_t i = 0; i < sizeof(frame->framePixels); ++i) {
        frame->framePixels[i] = static_cast<uint8_t>(i * 7 + size);
    }
    for (std::size_t i = 0; i < sizeof(frame->layerPixels); ++i) {
        frame->layerPixels[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    }
    zo::ImageContext picture{};
    zo::pictureInit(&picture, zo::kFrameWidth, zo::kFrameHeight, zo::kFormatBgr24, false,
                    frame->framePixels);
    zo::pictureCopyRect(&composite, 0, 0, &picture, 0, 0, zo::kFrameWidth, zo::kFrameHeight);
    const bool blended = zo::BlendLayer(*frame, &composite);
    zo::ImageContext fused{};
    if (!zo::pictureCreate(&fused, zo::kFrameWidth, zo::kFrameHeight, zo::kFormatBgr24)) {
        std::abort();
    }
    if (zo::CopyUnderLayer(*frame, picture, &fused) != blended) {
        std::abort();
    }
    for (int32_t y = 0; y < zo::kFrameHeight; ++y) {
        if (std::memcmp(zo::PicturePixels(composite) + y * composite.stride,
                        zo::PicturePixels(fused) + y * fused.stride, zo::kFrameStride) != 0) {
            std::abort();
        }
    }
    zo::pictureFree(&fused);
    const zo::LayerRect rect = zo::ReadLayerRect(*frame);
    if (rect.left < 0 || rect.top < 0 || rect.right >= zo::kFrameWidth ||
        rect.bottom >= zo::kFrameHeight) {
        std::abort();
    }
    // A picture of the widest format written into the layer, as UpdateLayer
    // does, stays inside its pixels.
    zo::ImageContext source{};
    if (!zo::pictureCreate(&source, 7, 5, zo::kFormatBgra32)) {
        std::abort();
    }
    zo::ImageContext layer = zo::DescribeLayer(*frame, source.format);
    zo::pictureScale(&source, layer.width, layer.height, &layer, size % 2 == 0);
    zo::pictureFree(&source);
    zo::pictureFree(&composite);
    return 0;
}
