/*
 * Presents a V4L2 camera as a DirectShow source filter with one capture pin. Open probes the
 * node's modes first and refuses a camera that offers none. The pin keeps the node's path and
 * starts a V4L2Capture when capture begins. Each CaptureFrame call reads one converted frame, and
 * StopCapture drops the capture, which closes the node.
 */
#include "platform/dshow/v4l2/V4L2Source.h"

#include "platform/dshow/v4l2/V4L2Camera.h"

namespace zo {

namespace {

class V4L2Stream final : public CameraStream {
public:
    V4L2Stream(CSource* filter, std::string path, std::vector<CameraMode> modes)
        : CameraStream(filter, std::move(modes), 333'333), path_(std::move(path)) {}

protected:
    HRESULT StartCapture(std::int32_t width, std::int32_t height,
                         REFERENCE_TIME frameTime) override {
        capture_ = V4L2Capture::Start(path_, width, height, frameTime);
        return capture_ ? S_OK : E_FAIL;
    }

    // S_FALSE covers three cases alike: no capture, a stop request, and a camera that went away.
    // Only a converted frame gives S_OK.
    HRESULT CaptureFrame(const CameraPicture& picture) override {
        if (!capture_)
            return S_FALSE;
        return capture_->Read(picture, [this] { return StopRequested(); }) ==
                       V4L2Capture::Result::kFrame
                   ? S_OK
                   : S_FALSE;
    }

    void StopCapture() override { capture_.reset(); }

private:
    std::string path_;
    std::unique_ptr<V4L2Capture> capture_;
};

}  // namespace

V4L2Source::V4L2Source(const std::string& path, const std::string& name,
                       std::vector<CameraMode> modes)
    : CSource(name, kClsid) {
    AddPin(std::make_unique<V4L2Stream>(this, path, std::move(modes)));
}

ComPtr<IBaseFilter> V4L2Source::Open(const std::string& path, const std::string& name) {
    std::vector<CameraMode> modes = ProbeV4L2Modes(path);
    if (modes.empty())
        return {};
    return ComPtr<IBaseFilter>::Adopt(new (std::nothrow) V4L2Source(path, name, std::move(modes)));
}

}  // namespace zo
