#include "virdev/VirDevModule.h"

#include <cstdlib>

#include "picture/PicturePool.h"
#include "picture/PictureRoutines.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

// The pools are made first so that they outlive the module state: when the
// module ends in a process, the state goes, then the pools clean their folder.
PicturePool& gPools = PicturePool::Process();

// Module start in this process; its destructor is the module end.
VirDevModule gModule;

}  // namespace

VirDevModule& VirDevModule::Process() {
    return gModule;
}

std::string VirDevModule::NamePrefix() {
    const char* prefix = std::getenv("ZOVIRDEV_NAMESPACE");
    return prefix != nullptr ? prefix : "";
}

VirDevModule::VirDevModule() {
    (void)gPools;
    std::string prefix = NamePrefix();
    section_ = SharedSection::Attach(
        prefix + kSharedFrameName, sizeof(SharedFrame),
        [](void* data, size_t) { InitialiseSharedFrame(static_cast<SharedFrame*>(data)); });
    imageMutex_ = NamedMutex::Open(prefix + kImageMutexName);
    layerMutex_ = NamedMutex::Open(prefix + kLayerMutexName);
    if (section_ == nullptr || imageMutex_ == nullptr || layerMutex_ == nullptr) {
        Trace("ZoVirDev: the shared frame or its mutexes are not available in this process");
    }
    if (!pictureCreate(&composite_, kFrameWidth, kFrameHeight, kFormatBgr24)) {
        Trace("ZoVirDev: no room for the composite picture");
    }
}

VirDevModule::~VirDevModule() {
    layerMutex_.reset();
    imageMutex_.reset();
    pictureFree(&composite_);
    section_.reset();
}

}  // namespace zo
