/*
 * Builds the product's controller parts, and holds the face view's factory and its script playing.
 * The virtual camera is created first, because ProductCameras takes the camera's frame writer
 * while it is being constructed. The camera is then moved into the parts, which own it from then
 * on.
 */
#include "app/entry/ProductParts.h"

#include "app/controller/WebNotice.h"
#include "app/entry/FacePlayerFaceView.h"
#include "app/entry/ProductCameras.h"
#include "app/entry/ProductVoice.h"
#include "platform/trace/Trace.h"
#include "voice/PlayScript.h"

namespace zo {

std::unique_ptr<FaceView> FacePlayerFaceView::Create() {
    HRESULT result = 0;
    auto control = FacePlayerControl::Create(&result);
    if (!control) {
        Trace("face view: the face player control cannot be created (" +
              std::to_string(static_cast<unsigned>(result)) + ")");
        return nullptr;
    }
    return std::make_unique<FacePlayerFaceView>(std::move(control));
}

bool FacePlayerFaceView::PlayScript(const std::string& path,
                                    const std::function<void(bool)>& busy) {
    // Passes the result of the last SetFaceFile along with the control.
    return zo::PlayScript(control_.get(), faceLoaded_, path, busy);
}

ControllerParts MakeProductParts() {
    ControllerParts parts;
    // Each call makes a new face view, or returns null when the control cannot be created.
    parts.createFace = [] { return FacePlayerFaceView::Create(); };
    auto camera = std::make_unique<DeviceModuleCamera>();
    parts.cameras = std::make_unique<ProductCameras>(*camera);
    parts.virtualCamera = std::move(camera);
    parts.notice = std::make_unique<CurlNoticeFetcher>();
    parts.voice = MakeProductVoice();
    parts.emotions = MakeProductEmotions();
    return parts;
}

}  // namespace zo
