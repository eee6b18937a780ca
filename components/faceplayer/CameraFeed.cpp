/*
 * Loads the virtual camera's device module the first time a picture is sent and passes each
 * picture to its exported update function. Open remembers both success and failure, so the module
 * is looked for at most once per CameraFeed. Send calls Open first, so a failed load makes every
 * Send return false without touching the module.
 */
#include "components/faceplayer/CameraFeed.h"

#include <dlfcn.h>

#include "platform/com/InprocModule.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

constexpr const char* kDeviceModule = "ZoVirDev.so";

}  // namespace

std::string ThisModuleFolder() {
    // Finds the file of the loaded module that holds this function's own address.
    const std::string path = ModuleFileContaining(reinterpret_cast<const void*>(&ThisModuleFolder));
    const auto slash = path.rfind('/');
    // Keeps everything up to and including the last slash. With no slash it returns an empty
    // string, and Open then tries the bare file name.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

CameraFeed::~CameraFeed() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

bool CameraFeed::Open() {
    // A resolved export means an earlier call succeeded.
    if (updateImage_ != nullptr) {
        return true;
    }
    if (failed_) {
        return false;
    }
    const std::string beside = ThisModuleFolder() + kDeviceModule;
    // RTLD_NOW resolves all of the module's symbols at load time, so a module with missing
    // dependencies fails here rather than at a later call.
    handle_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        handle_ = dlopen(kDeviceModule, RTLD_NOW | RTLD_LOCAL);
    }
    if (handle_ != nullptr) {
        updateImage_ = reinterpret_cast<UpdateImageFn>(dlsym(handle_, "ZoVirDev_UpdateImage"));
    }
    if (updateImage_ == nullptr) {
        Trace(
            "FacePlayer: the virtual camera's module cannot be loaded; pictures stay in the "
            "control");
        if (handle_ != nullptr) {
            dlclose(handle_);
            handle_ = nullptr;
        }
        // Asked once: a control that cannot reach the camera does not retry each picture.
        failed_ = true;
        return false;
    }
    return true;
}

bool CameraFeed::Send(ImageContext* picture) {
    if (!Open()) {
        return false;
    }
    // The second argument is always 0 here.
    updateImage_(picture, 0);
    return true;
}

}  // namespace zo
