/*
 * Loads the device module with dlopen and resolves its ZoVirDev_UpdateImage entry. An explicit
 * path is tried alone; otherwise three places derived from the running program are tried in order.
 * The destructor closes the handle. A module that lacks the entry is unloaded at once, so Open can
 * run again.
 */
#include "voice/DeviceModule.h"

#include <dlfcn.h>

#include <vector>

#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

constexpr const char* kModuleName = "ZoVirDev.so";

}  // namespace

DeviceModule::~DeviceModule() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

bool DeviceModule::Open(const std::string& path) {
    if (updateImage_ != nullptr)
        return true;
    std::vector<std::string> candidates;
    if (!path.empty()) {
        candidates.push_back(path);
    } else {
        std::string program = ExecutablePath();
        std::string folder = program.substr(0, program.rfind('/') + 1);
        // For a program at /opt/app/bin/prog, folder is "/opt/app/bin/", and the bare name is
        // looked up on the library search path; a path with no slash gives an empty folder, since
        // rfind's npos plus one is 0.
        candidates = {folder + "../lib/" + kModuleName, folder + kModuleName, kModuleName};
    }
    for (const std::string& candidate : candidates) {
        handle_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr)
            break;
    }
    if (handle_ == nullptr) {
        // dlerror describes only the last failed try.
        const char* reason = dlerror();
        Trace(std::string("DeviceModule: cannot load ") + kModuleName + ": " +
              (reason != nullptr ? reason : "not found"));
        return false;
    }
    updateImage_ = reinterpret_cast<UpdateImageFn>(dlsym(handle_, "ZoVirDev_UpdateImage"));
    if (updateImage_ == nullptr) {
        Trace("DeviceModule: the module has no ZoVirDev_UpdateImage");
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    return true;
}

}  // namespace zo
