#pragma once

#include <cstdint>
#include <string_view>

namespace zo::bridge {

// The pixel layouts the camera is published in. The device module's frame is
// format 1 (blue, green, red); each layout here is one conversion of it.
enum class PixelLayout {
    // Two pixels in four bytes: Y0, Cb, Y1, Cr, with studio-range BT.601
    // luma (16..235) and chroma (16..240) and one chroma pair per two pixels.
    // What webcams deliver, and what every video-call program reads.
    kYuyv,
    // Four bytes per pixel in memory order blue, green, red, unused (255).
    kBgrx,
    // Four bytes per pixel in memory order red, green, blue, unused (255).
    kRgbx,
};

// Bytes per row of a picture `width` pixels wide in `layout`, without padding.
// YUYV rows hold an even number of pixels: an odd width is rounded up.
int32_t PackedStride(PixelLayout layout, int32_t width);

// Converts a top-down format 1 picture of `width` x `height` into `layout`.
// `bgr` rows are `bgrStride` bytes apart, `out` rows `outStride` apart; the
// caller has checked that both hold `height` rows. With YUYV and an odd width
// the last pixel stands in for its missing neighbour.
void ConvertBgr(const uint8_t* bgr, int32_t bgrStride, int32_t width, int32_t height,
                PixelLayout layout, uint8_t* out, int32_t outStride);

// The layout's name as traces spell it: "YUYV", "BGRx", "RGBx".
std::string_view LayoutName(PixelLayout layout);

}  // namespace zo::bridge
