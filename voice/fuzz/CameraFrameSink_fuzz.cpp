// libFuzzer target: a grabbed camera buffer of any length under any reported
// bitmap size reaches the virtual camera's writer only when it holds the
// whole picture, and the writer (scaling into the 320 x 240 frame, as the
// device module does) never reads past it. The first 8 bytes are the
// reported width and height.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "picture/PictureRoutines.h"
#include "voice/CameraFrameSink.h"

namespace {

void ScaleIntoFrame(zo::ImageContext* source, std::uint8_t flip) {
    static std::vector<std::uint8_t> frame(320 * 240 * 3);
    zo::ImageContext target{};
    zo::pictureInit(&target, 320, 240, 1, false, frame.data());
    zo::pictureScale(source, 320, 240, &target, flip != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return 0;
    zo::VIDEOINFOHEADER header{};
    std::memcpy(&header.bmiHeader.biWidth, data, 4);
    std::memcpy(&header.bmiHeader.biHeight, data + 4, 4);
    zo::CameraFrameSink sink(&ScaleIntoFrame);
    sink.SetVideoFormat(header);
    // An exactly sized copy, so that a read past the buffer is caught.
    std::vector<std::uint8_t> buffer(data + 8, data + size);
    sink.BufferCB(0.0, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    return 0;
}
