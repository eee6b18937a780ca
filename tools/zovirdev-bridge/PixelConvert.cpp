/*
 * Converts packed 24-bit BGR rows into the three output layouts the camera offers, and gives each
 * layout's packed row size. ConvertBgr steps through the input and output with their own strides,
 * so padding at the end of a row is neither read nor written. Each row goes to RowToYuyv or
 * RowToFourBytes according to the layout.
 */
#include "tools/zovirdev-bridge/PixelConvert.h"

namespace zo::bridge {
namespace {

// BT.601 studio range in 8-bit fixed point (coefficients times 256). Chroma
// takes the sum of two pixels, so its shift is one more and its rounding
// constant twice as large.
inline uint8_t Luma(int32_t r, int32_t g, int32_t b) {
    // White (255, 255, 255) gives (220 * 255 + 128) >> 8 = 219, plus 16 makes 235; black gives 0 +
    // 16 = 16.
    return static_cast<uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
}
inline uint8_t BlueDifference(int32_t r2, int32_t g2, int32_t b2) {
    // The coefficients sum to 0, so a grey pair leaves 256 >> 9 = 0 and the result is 128; the
    // same holds for RedDifference.
    return static_cast<uint8_t>(((-38 * r2 - 74 * g2 + 112 * b2 + 256) >> 9) + 128);
}
inline uint8_t RedDifference(int32_t r2, int32_t g2, int32_t b2) {
    return static_cast<uint8_t>(((112 * r2 - 94 * g2 - 18 * b2 + 256) >> 9) + 128);
}

void RowToYuyv(const uint8_t* bgr, int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; x += 2) {
        const uint8_t* first = bgr + x * 3;
        // The last pixel of an odd row is its own neighbour.
        const uint8_t* second = x + 1 < width ? first + 3 : first;
        // The output order is Y0 U Y1 V, with U and V taken from the sum of both pixels.
        out[0] = Luma(first[2], first[1], first[0]);
        out[2] = Luma(second[2], second[1], second[0]);
        const int32_t r2 = first[2] + second[2];
        const int32_t g2 = first[1] + second[1];
        const int32_t b2 = first[0] + second[0];
        out[1] = BlueDifference(r2, g2, b2);
        out[3] = RedDifference(r2, g2, b2);
        out += 4;
    }
}

void RowToFourBytes(const uint8_t* bgr, int32_t width, bool swapRedBlue, uint8_t* out) {
    // For RGBx the first output byte is red (input index 2) and the third is blue; green stays in
    // the middle and the fourth byte is an opaque 255.
    const int first = swapRedBlue ? 2 : 0;
    const int third = 2 - first;
    for (int32_t x = 0; x < width; ++x) {
        out[0] = bgr[first];
        out[1] = bgr[1];
        out[2] = bgr[third];
        out[3] = 255;
        bgr += 3;
        out += 4;
    }
}

}  // namespace

int32_t PackedStride(PixelLayout layout, int32_t width) {
    switch (layout) {
        case PixelLayout::kYuyv:
            // Odd widths round up to a whole pixel pair: width 5 gives 3 * 4 = 12 bytes.
            return (width + 1) / 2 * 4;
        case PixelLayout::kBgrx:
        case PixelLayout::kRgbx:
            return width * 4;
    }
    return 0;
}

void ConvertBgr(const uint8_t* bgr, int32_t bgrStride, int32_t width, int32_t height,
                PixelLayout layout, uint8_t* out, int32_t outStride) {
    for (int32_t y = 0; y < height; ++y) {
        switch (layout) {
            case PixelLayout::kYuyv:
                RowToYuyv(bgr, width, out);
                break;
            case PixelLayout::kBgrx:
                RowToFourBytes(bgr, width, false, out);
                break;
            case PixelLayout::kRgbx:
                RowToFourBytes(bgr, width, true, out);
                break;
        }
        // The input and output pointers advance by their own strides, which may differ from width
        // * 3 and the packed stride.
        bgr += bgrStride;
        out += outStride;
    }
}

std::string_view LayoutName(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::kYuyv:
            return "YUYV";
        case PixelLayout::kBgrx:
            return "BGRx";
        case PixelLayout::kRgbx:
            return "RGBx";
    }
    // An out-of-range layout value gives an empty name.
    return "";
}

}  // namespace zo::bridge
