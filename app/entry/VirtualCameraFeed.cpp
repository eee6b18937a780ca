/*
 * Loads the device module on first need and sends it black frames. Open has two lasting outcomes.
 * A writer that is found is kept until the object is destroyed. A load that fails is remembered,
 * so later calls return false without trying dlopen again.
 */
#include "app/entry/VirtualCameraFeed.h"

#include <dlfcn.h>

#include <vector>

#include "app/Folders.h"
#include "picture/ImageContext.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;

}  // namespace

VirtualCameraFeed::~VirtualCameraFeed() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

bool VirtualCameraFeed::Open() {
    if (updateImage_ != nullptr) {
        return true;
    }
    if (failed_) {
        return false;
    }
    // The module beside the program is tried before the library search path.
    const std::string beside = ProgramFolder() + "../lib/ZoVirDev.so";
    handle_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        handle_ = dlopen("ZoVirDev.so", RTLD_NOW | RTLD_LOCAL);
    }
    if (handle_ != nullptr) {
        updateImage_ =
            reinterpret_cast<decltype(updateImage_)>(dlsym(handle_, "ZoVirDev_UpdateImage"));
    }
    if (updateImage_ == nullptr) {
        Trace("virtual camera: the device module cannot be loaded");
        if (handle_ != nullptr) {
            // A module that lacks the export is unloaded, so handle_ is non-null only while
            // updateImage_ is set.
            dlclose(handle_);
            handle_ = nullptr;
        }
        failed_ = true;
        return false;
    }
    return true;
}

bool VirtualCameraFeed::PushBlankFrame() {
    if (!Open()) {
        return false;
    }
    // 320 × 240 × 3 bytes, all zero: a black BGR frame.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kFrameWidth) * kFrameHeight * 3);
    ImageContext picture{};
    picture.width = kFrameWidth;
    picture.height = kFrameHeight;
    picture.format = kFormatBgr24;
    picture.bytesPerPixel = PictureBytesPerPixel(kFormatBgr24);
    picture.pixels = pixels.data();
    picture.dpiX = kPictureDpi;
    picture.dpiY = kPictureDpi;
    picture.stride = kFrameWidth * 3;
    picture.storage = kStorageBorrowed;
    // The second argument is 0, the same as in DeviceModuleCamera::PushBlankFrame.
    updateImage_(&picture, 0);
    return true;
}

}  // namespace zo
