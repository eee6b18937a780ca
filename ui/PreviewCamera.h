#pragma once

// The preview's display graph: opens a video input device by name (the
// program's own virtual camera "ZoRazAro" for the preview) like any client
// of the camera does, runs it into the platform's video renderer and hands
// the renderer's latest picture to the preview's picture view.
//
// Threads: the user-interface thread; the graph streams on its own thread
// and LatestPicture only copies the newest frame.

#include <QImage>
#include <cstdint>
#include <string>

#include "voice/CameraGraph.h"

namespace zo {

class PreviewCamera {
public:
    PreviewCamera() = default;
    ~PreviewCamera();
    PreviewCamera(const PreviewCamera&) = delete;
    PreviewCamera& operator=(const PreviewCamera&) = delete;

    // Stops and releases any previous graph, then builds, connects and runs
    // one on the device named exactly `name`. False when there is no such
    // device or the graph cannot be built (the preview then stays empty).
    bool Start(const std::string& name);
    // Stops, tears down and releases the graph.
    void Stop();
    bool IsRunning() const { return running_; }

    // The newest picture when it is newer than the last one given out.
    bool LatestPicture(QImage& picture);

private:
    CameraGraph graph_;
    bool running_ = false;
    std::uint64_t lastSequence_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace zo
