#pragma once

#include <cstdint>
#include <string>

#include "picture/ImageContext.h"

#include "app/controller/ControllerParts.h"

namespace zo {

// The device module ZoVirDev.so, loaded as an ordinary library for its
// ZoVirDev_UpdateImage export: beside the program's library folder
// ("../lib/" from the program folder), else through the library search path.
// The module stays loaded while this object lives.
class VirtualCameraFeed final : public VirtualCamera {
public:
    VirtualCameraFeed() = default;
    ~VirtualCameraFeed() override;
    VirtualCameraFeed(const VirtualCameraFeed&) = delete;
    VirtualCameraFeed& operator=(const VirtualCameraFeed&) = delete;

    bool PushBlankFrame() override;

private:
    bool Open();
    void* handle_ = nullptr;
    void (*updateImage_)(ImageContext*, std::uint8_t) = nullptr;
    bool failed_ = false;
};

}  // namespace zo
