#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dshow/CameraStream.h"

namespace zo {

// How a camera's Y'CbCr values are scaled: the video range (Y' 16-235,
// Cb/Cr 16-240, what cameras send unless they say otherwise) or the full
// range (0-255, as in JPEG files).
enum class YuvRange { kVideo, kFull };

// Converts packed 4:2:2 Y'CbCr (Y0 Cb Y1 Cr per two pixels, BT.601), rows
// `bytesPerLine` apart, into the picture (its size is the frame's). An odd
// last column takes its Cr from the pair before it. False, with the picture
// untouched, when the frame is shorter than its format says or the sizes do
// not fit each other.
[[nodiscard]] bool ConvertYuyvFrame(const std::uint8_t* data, std::size_t length,
                                    std::int32_t bytesPerLine, YuvRange range,
                                    const CameraPicture& picture);

// Decodes one Motion-JPEG frame (a JPEG image; missing Huffman tables are
// taken as the standard ones) into the picture. False when the data is not
// a JPEG image of exactly the picture's size, is damaged, or ends early; the
// picture may then hold part of the frame.
[[nodiscard]] bool ConvertMjpegFrame(const std::uint8_t* data, std::size_t length,
                                     const CameraPicture& picture);

}  // namespace zo
