#include "tools/zovirdev-bridge/FrameSource.h"

#include <dlfcn.h>

#include "picture/PictureRoutines.h"
#include "platform/shell/Folders.h"

namespace zo::bridge {

std::unique_ptr<FrameSource> FrameSource::Open(const std::string& modulePath, std::string* error) {
    void* handle = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        *error = "cannot load " + modulePath + ": " + (reason != nullptr ? reason : "unknown");
        return nullptr;
    }
    auto fill = reinterpret_cast<decltype(&ZoVirDev_FillImageContext)>(
        dlsym(handle, "ZoVirDev_FillImageContext"));
    if (fill == nullptr) {
        *error = modulePath + " has no ZoVirDev_FillImageContext";
        dlclose(handle);
        return nullptr;
    }
    return std::unique_ptr<FrameSource>(new FrameSource(handle, fill));
}

std::string FrameSource::DefaultModulePath() {
    std::string path = ExecutablePath();
    return path.substr(0, path.rfind('/')) + "/../lib/ZoVirDev.so";
}

FrameSource::~FrameSource() {
    dlclose(handle_);
}

const uint8_t* FrameSource::ReadBgr(int32_t width, int32_t height) {
    bgr_.resize(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
    // Borrowed pixels in format 1 are filled in place: the module scales its
    // composite straight into this buffer. No flip: the top row comes first,
    // which is upright for every consumer of this bridge.
    ImageContext target;
    pictureInit(&target, width, height, kFormatBgr24, false, bgr_.data());
    fill_(&target, 0, 1);
    return bgr_.data();
}

void FrameSource::Read(int32_t width, int32_t height, PixelLayout layout, uint8_t* out,
                       int32_t outStride) {
    const uint8_t* bgr = ReadBgr(width, height);
    ConvertBgr(bgr, width * 3, width, height, layout, out, outStride);
}

}  // namespace zo::bridge
