/*
 * Connects the device module to the controller's camera interfaces. DeviceModuleCamera sends the
 * module a black frame on request. ProductCameras takes the module's frame writer once, in its
 * constructor, as the sink of the live-camera graph, and forwards device listing and lookup to the
 * voice library's functions.
 */
#include "app/entry/ProductCameras.h"

#include "voice/CameraMode.h"
#include "voice/VideoDevices.h"

namespace zo {

namespace {

constexpr int kFrameWidth = 320;
constexpr int kFrameHeight = 240;

}  // namespace

UpdateImageFn DeviceModuleCamera::UpdateImage() {
    // Returns null when the module cannot be opened.
    return module_.Open() ? module_.UpdateImage() : nullptr;
}

bool DeviceModuleCamera::PushBlankFrame() {
    const UpdateImageFn update = UpdateImage();
    if (update == nullptr) {
        return false;
    }
    // A value-initialised vector holds only zero bytes, so these 320 × 240 × 3 = 230400 bytes make
    // a black BGR frame.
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
    // The picture is marked borrowed, and its pixels live only until this method returns.
    update(&picture, 0);
    return true;
}

// The writer is fetched only here. If the module cannot be loaded at this point, the sink is built
// from null.
ProductCameras::ProductCameras(DeviceModuleCamera& camera) : sink_(camera.UpdateImage()) {}

ProductCameras::~ProductCameras() {
    // The graph is stopped before the graph_ and sink_ members are destroyed.
    StopLive();
}

std::vector<std::string> ProductCameras::VideoDevices() {
    return RealCameraNames();
}

bool ProductCameras::FirstRealCamera(std::string& name) {
    return zo::FirstRealCamera(&name);
}

bool ProductCameras::IsVideoDevicePresent(const std::string& name) {
    return zo::IsVideoDevicePresent(name);
}

bool ProductCameras::StartLive(const std::string& name, WindowHandle) {
    // The picture goes to the virtual camera; the window that shows it is the
    // view's, which draws the graph's latest frame itself.
    return CameraModeOn(graph_, sink_, name, nullptr, {});
}

void ProductCameras::StopLive() {
    CameraModeOff(graph_, {}, false, false, true);
}

}  // namespace zo
