#pragma once

#include <string>

#include "picture/ImageContext.h"

namespace zo {

// The road into the virtual camera: the device module, loaded at first use
// by its file name beside the control's own module (or through the library
// search path when it is not there), and its ZoVirDev_UpdateImage export.
// The module stays loaded while this object lives.
class CameraFeed {
public:
    CameraFeed() = default;
    ~CameraFeed();
    CameraFeed(const CameraFeed&) = delete;
    CameraFeed& operator=(const CameraFeed&) = delete;

    // Loads the module if needed; false (with a trace) when it cannot be found.
    bool Open();
    // Hands one picture (format 1, rows top first) to the camera's frame.
    bool Send(ImageContext* picture);

private:
    using UpdateImageFn = void (*)(ImageContext*, uint8_t);
    void* handle_ = nullptr;
    UpdateImageFn updateImage_ = nullptr;
    bool failed_ = false;
};

// The folder (with its trailing slash) of the module that holds this code.
std::string ThisModuleFolder();

}  // namespace zo
