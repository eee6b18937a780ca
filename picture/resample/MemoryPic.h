#pragma once

#include <cstdint>

#include "picture/resample/Pic.h"

namespace zo::resample {

// A picture over a pixel block someone else owns. Three or four bytes per
// pixel are blue, green, red (and alpha), the byte order of device-independent
// bitmaps; one byte per pixel is a single channel. Rows are `stride` bytes
// apart, row 0 first.
class MemoryPic final : public Pic {
public:
    MemoryPic(uint8_t* pixels, int width, int height, int bytesPerPixel, int stride);

    int width() const override { return width_; }
    int height() const override { return height_; }
    int channels() const override { return bytesPerPixel_ == 1 ? 1 : 4; }

    bool ReadRow(int y, int x0, int count, uint8_t* out) override;
    bool WriteRow(int y, int x0, int count, const uint8_t* in) override;
    bool ReadPixelRgba(int x, int y, uint8_t* rgba) override {
        return channels() == 4 && ReadRow(y, x, 1, rgba);
    }
    bool WritePixelRgba(int x, int y, const uint8_t* rgba) override {
        return channels() == 4 && WriteRow(y, x, 1, rgba);
    }

private:
    bool Fits(int y, int x0, int count) const;

    uint8_t* pixels_;
    int width_;
    int height_;
    int bytesPerPixel_;
    int stride_;
};

}  // namespace zo::resample
