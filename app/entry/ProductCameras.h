#pragma once

#include <memory>
#include <vector>

#include "app/controller/ControllerParts.h"
#include "voice/CameraFrameSink.h"
#include "voice/CameraGraph.h"
#include "voice/DeviceModule.h"

namespace zo {

// The device module as the controller feeds it: blank frames from the
// controller, and a camera's frames in live-camera mode. Loaded once.
class DeviceModuleCamera final : public VirtualCamera {
public:
    bool PushBlankFrame() override;
    // The module's frame writer; null when the module cannot be loaded.
    UpdateImageFn UpdateImage();

private:
    DeviceModule module_;
};

// The machine's cameras and the registered video input devices, and the
// live-camera graph whose frames go to the device module. The face player
// options that go with the mode are the controller's to set.
class ProductCameras final : public CameraDevices {
public:
    explicit ProductCameras(DeviceModuleCamera& camera);
    ~ProductCameras() override;

    std::vector<std::string> VideoDevices() override;
    bool FirstRealCamera(std::string& name) override;
    bool IsVideoDevicePresent(const std::string& name) override;
    bool StartLive(const std::string& name, WindowHandle pictureArea) override;
    void StopLive() override;

private:
    CameraFrameSink sink_;
    CameraGraph graph_;
};

}  // namespace zo
