// libFuzzer target: any bytes a camera delivers, read as a 4:2:2 or
// Motion-JPEG frame of any size and row order, must convert into a picture of
// exactly that size or be refused, never touching memory outside either.
// The first 8 bytes choose the format, the size and the row length.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/dshow/v4l2/FrameConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return 0;
    const bool jpeg = data[0] & 1;
    const bool bottomUp = data[0] & 2;
    const bool full = data[0] & 4;
    const std::int32_t width = 1 + (data[1] | (data[2] & 3) << 8);  // 1 to 1024
    const std::int32_t height = 1 + (data[3] | (data[4] & 3) << 8);
    const std::int32_t bytesPerLine = width * 2 + (data[5] % 8) - 2;
    const std::int32_t stride = (width * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
    zo::CameraPicture picture{pixels.data(), stride, width, height, bottomUp};
    // An exactly sized copy, so that a read past the frame is caught.
    std::vector<std::uint8_t> frame(data + 8, data + size);
    if (jpeg) {
        (void)zo::ConvertMjpegFrame(frame.data(), frame.size(), picture);
    } else {
        (void)zo::ConvertYuyvFrame(frame.data(), frame.size(), bytesPerLine,
                                   full ? zo::YuvRange::kFull : zo::YuvRange::kVideo, picture);
    }
    return 0;
}
