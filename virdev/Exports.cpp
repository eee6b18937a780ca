// The exported functions of the device module.

#include <algorithm>
#include <atomic>
#include <mutex>

#include "picture/PictureRoutines.h"
#include "virdev/VirDevModule.h"
#include "virdev/ZoVirDev.h"

namespace zo {
namespace {

// The bytes and the rectangle are written by other processes at any time, so
// they are read and written as atomics (relaxed: each value stands alone).
template <typename T>
T Load(T& field) {
    return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}

template <typename T>
void Store(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

struct LayerRect {
    int32_t left, top, right, bottom;
    int32_t Width() const { return right - left + 1; }
    int32_t Height() const { return bottom - top + 1; }
};

LayerRect ClampLayerRect(const int32_t* rect) {
    return {std::clamp(rect[0], 0, kFrameWidth - 2), std::clamp(rect[1], 0, kFrameHeight - 2),
            std::clamp(rect[2], 0, kFrameWidth - 1), std::clamp(rect[3], 0, kFrameHeight - 1)};
}

// Clamped again on reading: the layer pixels only have room for a rectangle
// inside the frame, whatever another process left in the shared area.
LayerRect ReadLayerRect(SharedFrame& frame) {
    int32_t stored[4] = {Load(frame.layerLeft), Load(frame.layerTop), Load(frame.layerRight),
                         Load(frame.layerBottom)};
    return ClampLayerRect(stored);
}

// The layer pixels described as a borrowed picture of the rectangle's size.
// Called with the layer mutex held.
ImageContext DescribeLayer(SharedFrame& frame, int32_t format) {
    LayerRect rect = ReadLayerRect(frame);
    ImageContext layer;
    pictureInit(&layer, rect.Width(), rect.Height(), format, false, frame.layerPixels);
    return layer;
}

ImageContext DescribeFrame(SharedFrame& frame) {
    ImageContext picture;
    pictureInit(&picture, kFrameWidth, kFrameHeight, kFormatBgr24, false, frame.framePixels);
    return picture;
}

}  // namespace
}  // namespace zo

using zo::VirDevModule;

int32_t ZoVirDev_GetBufferWidth() {
    return zo::kFrameWidth;
}

int32_t ZoVirDev_GetBufferHeight() {
    return zo::kFrameHeight;
}

uint8_t ZoVirDev_GetLayerEnable() {
    zo::SharedFrame* frame = VirDevModule::Process().Frame();
    return frame != nullptr ? zo::Load(frame->layerEnabled) : 0;
}

uint8_t ZoVirDev_GetLayerOpacity() {
    zo::SharedFrame* frame = VirDevModule::Process().Frame();
    return frame != nullptr ? zo::Load(frame->layerOpacity) : 200;
}

void ZoVirDev_EnableLayer(uint8_t enable) {
    if (zo::SharedFrame* frame = VirDevModule::Process().Frame(); frame != nullptr) {
        zo::Store(frame->layerEnabled, enable);
    }
}

void ZoVirDev_SetLayerOpacity(uint8_t opacity) {
    if (zo::SharedFrame* frame = VirDevModule::Process().Frame(); frame != nullptr) {
        zo::Store(frame->layerOpacity, opacity);
    }
}

void ZoVirDev_GetLayerRect(int32_t* rect) {
    zo::SharedFrame* frame = VirDevModule::Process().Frame();
    if (rect == nullptr) {
        return;
    }
    if (frame == nullptr) {
        const int32_t initial[4] = {0, 0, 127, 95};
        std::copy(initial, initial + 4, rect);
        return;
    }
    rect[0] = zo::Load(frame->layerLeft);
    rect[1] = zo::Load(frame->layerTop);
    rect[2] = zo::Load(frame->layerRight);
    rect[3] = zo::Load(frame->layerBottom);
}

uint32_t ZoVirDev_SetLayerRect(const int32_t* rect) {
    VirDevModule& module = VirDevModule::Process();
    zo::SharedFrame* frame = module.Frame();
    if (rect == nullptr || frame == nullptr) {
        return 0;
    }
    zo::NamedMutexHold hold(module.LayerMutex(), VirDevModule::kWaitMilliseconds);
    if (!hold.Obtained()) {
        return hold.Status();
    }
    zo::LayerRect clamped = zo::ClampLayerRect(rect);
    zo::Store(frame->layerLeft, clamped.left);
    zo::Store(frame->layerTop, clamped.top);
    zo::Store(frame->layerRight, clamped.right);
    zo::Store(frame->layerBottom, clamped.bottom);
    return hold.Release() ? 1 : 0;
}

void ZoVirDev_UpdateImage(zo::ImageContext* source, uint8_t flip) {
    VirDevModule& module = VirDevModule::Process();
    zo::SharedFrame* frame = module.Frame();
    if (source == nullptr || frame == nullptr) {
        return;
    }
    zo::NamedMutexHold hold(module.ImageMutex(), VirDevModule::kWaitMilliseconds);
    if (!hold.Obtained()) {
        return;
    }
    // The frame is borrowed and in format 1, so a source in another format
    // fails to scale and leaves it as it was.
    zo::ImageContext target = zo::DescribeFrame(*frame);
    zo::pictureScale(source, zo::kFrameWidth, zo::kFrameHeight, &target, flip != 0);
}

void ZoVirDev_UpdateLayer(zo::ImageContext* source, uint8_t flip) {
    VirDevModule& module = VirDevModule::Process();
    zo::SharedFrame* frame = module.Frame();
    if (source == nullptr || frame == nullptr || !zo::pictureHasPixels(source)) {
        return;
    }
    zo::NamedMutexHold hold(module.LayerMutex(), VirDevModule::kWaitMilliseconds);
    if (!hold.Obtained()) {
        return;
    }
    zo::Store(frame->layerFormat, source->format);
    zo::ImageContext layer = zo::DescribeLayer(*frame, source->format);
    zo::pictureScale(source, layer.width, layer.height, &layer, flip != 0);
}

void ZoVirDev_FillImageContext(zo::ImageContext* target, uint8_t flip, uint8_t withLayer) {
    VirDevModule& module = VirDevModule::Process();
    zo::SharedFrame* frame = module.Frame();
    if (target == nullptr || frame == nullptr) {
        return;
    }
    std::lock_guard composing(module.CompositeGuard());
    zo::ImageContext* composite = module.Composite();
    {
        // Held for one straight copy; on a time-out the previous picture stays.
        zo::NamedMutexHold hold(module.ImageMutex(), VirDevModule::kWaitMilliseconds);
        if (hold.Obtained()) {
            zo::ImageContext source = zo::DescribeFrame(*frame);
            zo::pictureCopyRect(composite, 0, 0, &source, 0, 0, zo::kFrameWidth, zo::kFrameHeight);
        }
    }
    if (zo::Load(frame->layerEnabled) != 0 && withLayer != 0) {
        zo::NamedMutexHold hold(module.LayerMutex(), VirDevModule::kWaitMilliseconds);
        if (hold.Obtained()) {
            zo::LayerRect rect = zo::ReadLayerRect(*frame);
            zo::ImageContext layer = zo::DescribeLayer(*frame, zo::Load(frame->layerFormat));
            zo::pictureBlend(composite, rect.left, rect.top, &layer, 0, 0, rect.Width(),
                             rect.Height(), zo::Load(frame->layerOpacity));
        }
    }
    zo::pictureScale(composite, target->width, target->height, target, flip != 0);
}
