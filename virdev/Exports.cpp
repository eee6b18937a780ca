// The exported functions of the device module.

#include <algorithm>
#include <mutex>

#include "picture/PictureRoutines.h"
#include "virdev/SharedLayer.h"
#include "virdev/VirDevModule.h"
#include "virdev/ZoVirDev.h"

namespace zo {
namespace {

// Wraps framePixels, without copying, as the 320 x 240 picture in format 1 that the rest of this
// file scales into and copies from.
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
    // Without the shared frame, 0 is returned, which matches the disabled state a fresh shared
    // frame starts with.
    return frame != nullptr ? zo::LoadShared(frame->layerEnabled) : 0;
}

uint8_t ZoVirDev_GetLayerOpacity() {
    zo::SharedFrame* frame = VirDevModule::Process().Frame();
    // 200 is the opacity a fresh shared frame starts with.
    return frame != nullptr ? zo::LoadShared(frame->layerOpacity) : 200;
}

void ZoVirDev_EnableLayer(uint8_t enable) {
    if (zo::SharedFrame* frame = VirDevModule::Process().Frame(); frame != nullptr) {
        // A single-byte atomic store with no mutex; readers may see the new value at any point in
        // their work.
        zo::StoreShared(frame->layerEnabled, enable);
    }
}

void ZoVirDev_SetLayerOpacity(uint8_t opacity) {
    if (zo::SharedFrame* frame = VirDevModule::Process().Frame(); frame != nullptr) {
        zo::StoreShared(frame->layerOpacity, opacity);
    }
}

void ZoVirDev_GetLayerRect(int32_t* rect) {
    zo::SharedFrame* frame = VirDevModule::Process().Frame();
    if (rect == nullptr) {
        return;
    }
    if (frame == nullptr) {
        // The rectangle a fresh shared frame starts with: a 128 x 96 layer at the top-left corner.
        const int32_t initial[4] = {0, 0, 127, 95};
        std::copy(initial, initial + 4, rect);
        return;
    }
    rect[0] = zo::LoadShared(frame->layerLeft);
    rect[1] = zo::LoadShared(frame->layerTop);
    rect[2] = zo::LoadShared(frame->layerRight);
    rect[3] = zo::LoadShared(frame->layerBottom);
}

uint32_t ZoVirDev_SetLayerRect(const int32_t* rect) {
    VirDevModule& module = VirDevModule::Process();
    zo::SharedFrame* frame = module.Frame();
    if (rect == nullptr || frame == nullptr) {
        return 0;
    }
    // On a time-out, whatever status the hold reports is returned instead of 0 or 1.
    zo::NamedMutexHold hold(module.LayerMutex(), VirDevModule::kWaitMilliseconds);
    if (!hold.Obtained()) {
        return hold.Status();
    }
    // Each edge is clamped on its own, e.g. {-5, 10, 400, 300} becomes {0, 10, 319, 239}; left can
    // still end up greater than right, and readers then draw nothing.
    zo::LayerRect clamped = zo::ClampLayerRect(rect);
    zo::StoreShared(frame->layerLeft, clamped.left);
    zo::StoreShared(frame->layerTop, clamped.top);
    zo::StoreShared(frame->layerRight, clamped.right);
    zo::StoreShared(frame->layerBottom, clamped.bottom);
    // 1 only when the mutex is released again.
    return hold.Release() ? 1 : 0;
}

void ZoVirDev_UpdateImage(zo::ImageContext* source, uint8_t flip) {
    VirDevModule& module = VirDevModule::Process();
    zo::SharedFrame* frame = module.Frame();
    if (source == nullptr || frame == nullptr) {
        return;
    }
    // An update that cannot get the image mutex within the wait is dropped without notice.
    zo::NamedMutexHold hold(module.ImageMutex(), VirDevModule::kWaitMilliseconds);
    if (!hold.Obtained()) {
        return;
    }
    // The frame is borrowed and in format 1, so a source in another format
    // fails to scale and leaves it as it was.
    zo::ImageContext target = zo::DescribeFrame(*frame);
    zo::pictureScale(source, zo::kFrameWidth, zo::kFrameHeight, &target, flip != 0,
                     module.FramePlan());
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
    // The format is stored before the pixels, and both are written under the layer mutex, so
    // readers never pair new pixels with the old format.
    zo::StoreShared(frame->layerFormat, source->format);
    zo::ImageContext layer = zo::DescribeLayer(*frame, source->format);
    // The source is scaled to the stored rectangle's size; at up to 4 bytes a pixel, even a full
    // 320 x 240 rectangle fits in layerPixels.
    zo::pictureScale(source, layer.width, layer.height, &layer, flip != 0);
}

void ZoVirDev_FillImageContext(zo::ImageContext* target, uint8_t flip, uint8_t withLayer) {
    VirDevModule& module = VirDevModule::Process();
    zo::SharedFrame* frame = module.Frame();
    if (target == nullptr || frame == nullptr) {
        return;
    }
    // Composite is a single picture per process, so two threads filling at once would overwrite
    // each other.
    std::lock_guard composing(module.CompositeGuard());
    zo::ImageContext* composite = module.Composite();
    const bool wantLayer = withLayer != 0 && zo::LoadShared(frame->layerEnabled) != 0;
    bool fresh = false;
    bool layered = false;
    {
        // Held for one straight copy; on a time-out the previous picture stays.
        zo::NamedMutexHold hold(module.ImageMutex(), VirDevModule::kWaitMilliseconds);
        if (hold.Obtained()) {
            zo::ImageContext source = zo::DescribeFrame(*frame);
            // With the layer free at once, it is laid over the picture on the
            // way; the picture's writer is never kept waiting for the layer.
            zo::NamedMutexHold layerHold(wantLayer ? module.LayerMutex() : nullptr, 0);
            if (layerHold.Obtained()) {
                zo::CopyUnderLayer(*frame, source, composite);
                layered = true;
            } else {
                zo::pictureCopyRect(composite, 0, 0, &source, 0, 0, zo::kFrameWidth,
                                    zo::kFrameHeight);
            }
            fresh = true;
        }
    }
    // The previous composite already carries its layer: laid over it again
    // after each time-out, the layer would grow stronger and stronger.
    if (fresh && wantLayer && !layered) {
        // Here the image mutex is already released, so waiting up to the full time for the layer
        // delays no writer of the picture.
        zo::NamedMutexHold hold(module.LayerMutex(), VirDevModule::kWaitMilliseconds);
        if (hold.Obtained()) {
            zo::BlendLayer(*frame, composite);
        }
    }
    // This runs even when nothing was fresh, so after a time-out the caller gets the previous
    // composite scaled to the target's own size.
    zo::pictureScale(composite, target->width, target->height, target, flip != 0,
                     module.SamplePlan());
}
