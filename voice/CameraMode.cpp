/*
 * Switches live-camera mode by setting face player options and rebuilding or emptying a
 * CameraGraph. Turning it on sets the options first, then opens the device and, only if it opens,
 * empties the graph and builds, connects and runs it for that device. Turning it off empties the
 * graph first, then sets the options.
 */
#include "voice/CameraMode.h"

#include "platform/trace/Trace.h"
#include "voice/VideoDevices.h"

namespace zo {

namespace {

// An empty setter skips the option, and the setter's bool result is ignored.
void Set(const FaceOptionSetter& setOption, std::int32_t option, std::int32_t value) {
    if (setOption)
        setOption(option, value);
}

}  // namespace

bool CameraModeOn(CameraGraph& graph, CameraFrameSink& sink, const std::string& device,
                  const CameraWindow* faceHost, const FaceOptionSetter& setOption) {
    Set(setOption, kOptionCameraMode, 1);
    Set(setOption, kOptionFeedCamera, 0);
    Set(setOption, kOptionSound, 1);
    ComPtr<IBaseFilter> filter = OpenCamera(device);
    // A device that does not open returns here, before the graph is stopped, so the graph is left
    // as it was.
    if (!filter) {
        Trace("Camera mode: no video input device \"" + device + "\"");
        return false;
    }
    graph.Stop();
    graph.TearDown();
    graph.ReleaseAll();
    // Evaluation stops at the first failure, and whatever that step built stays until the next
    // switch empties the graph.
    return graph.Build(filter.Get()) && graph.Connect(faceHost, &sink, false) && graph.Run();
}

void CameraModeOff(CameraGraph& graph, const FaceOptionSetter& setOption, bool callFlag1,
                   bool callFlag2, bool soundEffect) {
    graph.Stop();
    graph.TearDown();
    graph.ReleaseAll();
    // Example: with callFlag1 set, feed is 0, so 8003 gets 0 and 8001 gets 1.
    const std::int32_t feed = !callFlag1 && !callFlag2 ? 1 : 0;
    Set(setOption, kOptionCameraMode, feed);
    Set(setOption, kOptionFeedCamera, feed == 0 ? 1 : 0);
    Set(setOption, kOptionSound, soundEffect ? 0 : 1);
}

}  // namespace zo
