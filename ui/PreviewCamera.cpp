/*
 * Runs a camera graph on a named video input device and hands out its newest frame as a QImage, at
 * most once per frame sequence number. Start always stops first, so a second Start replaces the
 * running graph. LatestPicture fills the reusable pixels_ buffer from the graph, then copies it
 * into an image the caller owns.
 */
#include "ui/PreviewCamera.h"

#include "platform/trace/Trace.h"
#include "voice/VideoDevices.h"

namespace zo {

PreviewCamera::~PreviewCamera() {
    Stop();
}

bool PreviewCamera::Start(const std::string& name) {
    Stop();
    ComPtr<IBaseFilter> device = OpenCamera(name);
    if (!device) {
        Trace("PreviewCamera: no video input device named " + name);
        return false;
    }
    // The preview's area: the renderer keeps its frames for the picture view
    // to draw.
    const CameraWindow window{0, 320, 240};
    if (!graph_.Build(device.Get()) || !graph_.Connect(&window, nullptr, true) || !graph_.Run()) {
        Trace("PreviewCamera: the display graph for " + name + " cannot run");
        // Stop here releases whatever part of the graph was built before the failing step.
        Stop();
        return false;
    }
    running_ = true;
    lastSequence_ = 0;
    return true;
}

void PreviewCamera::Stop() {
    graph_.Stop();
    graph_.TearDown();
    graph_.ReleaseAll();
    running_ = false;
}

bool PreviewCamera::LatestPicture(QImage& picture) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t sequence = 0;
    // Rejects a frame already given out, empty sizes, or a buffer shorter than width × height × 3
    // bytes; e.g. 320 × 240 needs 230400 bytes.
    if (!running_ || !graph_.LatestFrame(&pixels_, &width, &height, &sequence) ||
        sequence == lastSequence_ || width <= 0 || height <= 0 ||
        pixels_.size() < static_cast<std::size_t>(width) * height * 3) {
        return false;
    }
    lastSequence_ = sequence;
    // 24-bit video keeps blue, green, red per pixel.
    picture = QImage(pixels_.data(), width, height, width * 3, QImage::Format_BGR888).copy();
    return true;
}

}  // namespace zo
