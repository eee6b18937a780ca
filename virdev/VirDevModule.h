#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "picture/ImageContext.h"
#include "picture/ScalePlan.h"
#include "platform/sync/NamedMutex.h"
#include "platform/sync/SharedSection.h"
#include "virdev/SharedFrame.h"

namespace zo {

// The module's state in one process: its attachment to the shared frame, its
// handles on the two mutexes, and the composite picture that a reader builds
// before scaling it into the caller's record. Made when the module starts in
// a process (it is loaded) and undone when it ends there (it is unloaded, or
// the process exits).
class VirDevModule {
public:
    static constexpr const char* kImageMutexName = "KestovanVirDevImageMutex";
    static constexpr const char* kLayerMutexName = "KestovanVirDevLayerMutex";
    static constexpr const char* kSharedFrameName = "KestovanVirDevShared";
    static constexpr uint32_t kWaitMilliseconds = 1000;

    // The state of this process's copy of the module.
    static VirDevModule& Process();

    // The prefix taken from ZOVIRDEV_NAMESPACE ("" when it is not set).
    static std::string NamePrefix();

    VirDevModule();
    ~VirDevModule();
    VirDevModule(const VirDevModule&) = delete;
    VirDevModule& operator=(const VirDevModule&) = delete;

    // Null when the shared frame could not be attached, or has been shortened
    // since; every export then does nothing (and reads give the initial
    // values), and the module offers no camera.
    SharedFrame* Frame() const {
        return section_ != nullptr && section_->Intact()
                   ? static_cast<SharedFrame*>(section_->Data())
                   : nullptr;
    }
    // Null when the mutex could not be made: waits on it are never obtained.
    NamedMutex* ImageMutex() const { return imageMutex_.get(); }
    NamedMutex* LayerMutex() const { return layerMutex_.get(); }

    // 320 x 240, format 1, owned, rows of 960 bytes. Not shared between
    // processes; CompositeGuard keeps two threads of this process apart.
    ImageContext* Composite() { return &composite_; }
    std::mutex& CompositeGuard() { return compositeGuard_; }

    // The column work of the scalings this process makes again and again:
    // pictures into the frame (used while the image mutex is held) and the
    // composite into the caller's record (while CompositeGuard is held).
    ScalePlan& FramePlan() { return framePlan_; }
    ScalePlan& SamplePlan() { return samplePlan_; }

private:
    std::unique_ptr<SharedSection> section_;
    std::unique_ptr<NamedMutex> imageMutex_;
    std::unique_ptr<NamedMutex> layerMutex_;
    ImageContext composite_{};
    std::mutex compositeGuard_;
    ScalePlan framePlan_;
    ScalePlan samplePlan_;
};

}  // namespace zo
