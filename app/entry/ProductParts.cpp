#include "app/entry/ProductParts.h"

#include "app/controller/WebNotice.h"
#include "app/entry/FacePlayerFaceView.h"
#include "app/entry/ProductCameras.h"
#include "platform/shell/Folders.h"
#include "platform/trace/Trace.h"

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
    if (!faceLoaded_ || !FileExists(path)) {
        return false;
    }
    control_->Stop();
    if (busy) {
        busy(true);
    }
    const bool set = control_->SetScriptFile(path);
    if (busy) {
        busy(false);
    }
    return control_->Play(0) && set;
}

ControllerParts MakeProductParts() {
    ControllerParts parts;
    parts.createFace = [] { return FacePlayerFaceView::Create(); };
    auto camera = std::make_unique<DeviceModuleCamera>();
    parts.cameras = std::make_unique<ProductCameras>(*camera);
    parts.virtualCamera = std::move(camera);
    parts.notice = std::make_unique<CurlNoticeFetcher>();
    return parts;
}

}  // namespace zo
