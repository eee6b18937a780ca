#pragma once

#include <string>

#include "voice/CameraFrameSink.h"

namespace zo {

// The application's link to the device module ZoVirDev.so, loaded as an
// ordinary library: from the program's library folder ("../lib/" beside the
// program), then the program's own folder, then the library search path. The
// module stays loaded while this object lives. One thread at a time.
class DeviceModule {
public:
    DeviceModule() = default;
    ~DeviceModule();
    DeviceModule(const DeviceModule&) = delete;
    DeviceModule& operator=(const DeviceModule&) = delete;

    // Loads the module (once); false, with a trace, when it cannot be found.
    // `path` names the file instead of the search.
    bool Open(const std::string& path = {});
    // The module's ZoVirDev_UpdateImage, or null before a successful Open.
    UpdateImageFn UpdateImage() const { return updateImage_; }

private:
    void* handle_ = nullptr;
    UpdateImageFn updateImage_ = nullptr;
};

}  // namespace zo
