/*
 * Adapts a caller-owned pixel block to the Pic row interface without copying the block. One-byte
 * pixels copy straight through. Three- and four-byte pixels are reordered between the block's
 * blue-green-red(-alpha) layout and the four-byte red, green, blue, alpha rows the zoom exchanges.
 * Each row access checks Fits first.
 */
#include "picture/resample/MemoryPic.h"

#include <cstring>

namespace zo::resample {

MemoryPic::MemoryPic(uint8_t* pixels, int width, int height, int bytesPerPixel, int stride)
    : pixels_(pixels),
      width_(width),
      height_(height),
      bytesPerPixel_(bytesPerPixel),
      stride_(stride) {}

bool MemoryPic::Fits(int y, int x0, int count) const {
    // Comparing count with width - x0 avoids the overflow x0 + count could cause. Any byte count
    // other than 1, 3 or 4 fails every access.
    return pixels_ != nullptr && y >= 0 && y < height_ && x0 >= 0 && count >= 0 &&
           count <= width_ - x0 &&
           (bytesPerPixel_ == 1 || bytesPerPixel_ == 3 || bytesPerPixel_ == 4);
}

bool MemoryPic::ReadRow(int y, int x0, int count, uint8_t* out) {
    if (!Fits(y, x0, count)) {
        return false;
    }
    // The offset is computed in ptrdiff_t, so large strides do not overflow int.
    const uint8_t* p = pixels_ + static_cast<std::ptrdiff_t>(y) * stride_ +
                       static_cast<std::ptrdiff_t>(x0) * bytesPerPixel_;
    if (bytesPerPixel_ == 1) {
        std::memcpy(out, p, static_cast<std::size_t>(count));
        return true;
    }
    for (int x = 0; x < count; ++x, p += bytesPerPixel_, out += 4) {
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        // Three-byte pixels read as opaque. For example, stored bytes 250, 10, 0 become 0, 10,
        // 250, 255.
        out[3] = bytesPerPixel_ == 4 ? p[3] : 255;
    }
    return true;
}

bool MemoryPic::WriteRow(int y, int x0, int count, const uint8_t* in) {
    if (!Fits(y, x0, count)) {
        return false;
    }
    uint8_t* p = pixels_ + static_cast<std::ptrdiff_t>(y) * stride_ +
                 static_cast<std::ptrdiff_t>(x0) * bytesPerPixel_;
    if (bytesPerPixel_ == 1) {
        std::memcpy(p, in, static_cast<std::size_t>(count));
        return true;
    }
    // The input advances four bytes per pixel while the block advances three or four, so alpha is
    // dropped for three-byte blocks.
    for (int x = 0; x < count; ++x, p += bytesPerPixel_, in += 4) {
        p[0] = in[2];
        p[1] = in[1];
        p[2] = in[0];
        if (bytesPerPixel_ == 4) {
            p[3] = in[3];
        }
    }
    return true;
}

}  // namespace zo::resample
