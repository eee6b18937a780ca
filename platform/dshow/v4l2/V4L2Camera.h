#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/CameraStream.h"
#include "platform/dshow/v4l2/FrameConversion.h"

namespace zo {

// One video capture node of the machine.
struct V4L2DeviceInfo {
    std::string path;  // "/dev/video0"
    std::string card;  // the driver's name for the camera: its friendly name
};

// The capture nodes (able to stream video frames) in the folder named by
// VX4SKYPE_V4L2_DIR, else /dev, in the order of their numbers. Nodes that
// cannot be opened or asked are left out.
std::vector<V4L2DeviceInfo> ListV4L2Cameras();

// The sizes a camera offers in the pixel formats it can be read in (4:2:2
// Y'CbCr and Motion-JPEG), each with the range of its frame times, largest
// first; empty when the node cannot be opened or offers neither format.
std::vector<CameraMode> ProbeV4L2Modes(const std::string& path);

// A camera streaming through memory-mapped buffers, converted to 24-bit
// pictures. Made on the streaming thread; the node is closed when it goes.
class V4L2Capture {
public:
    // Opens the node and starts streaming at that size and frame time, in
    // 4:2:2 when the camera offers it there, else Motion-JPEG. Null, with a
    // trace, when the camera refuses.
    static std::unique_ptr<V4L2Capture> Start(const std::string& path, std::int32_t width,
                                              std::int32_t height, REFERENCE_TIME frameTime);
    ~V4L2Capture();
    V4L2Capture(const V4L2Capture&) = delete;
    V4L2Capture& operator=(const V4L2Capture&) = delete;

    enum class Result { kFrame, kStopped, kEnded };
    // Waits for the next frame that converts (damaged ones are skipped),
    // looking at `stop` every 100 ms. kEnded when the camera went away.
    Result Read(const CameraPicture& picture, const std::function<bool()>& stop);

private:
    struct Buffer {
        void* start;
        std::size_t length;
    };
    V4L2Capture() = default;

    int fd_ = -1;
    std::uint32_t pixelFormat_ = 0;
    std::int32_t bytesPerLine_ = 0;
    YuvRange range_ = YuvRange::kVideo;
    std::vector<Buffer> buffers_;
    bool streaming_ = false;
};

}  // namespace zo
