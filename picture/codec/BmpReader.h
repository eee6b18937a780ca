#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/codec/ByteSource.h"
#include "picture/resample/Pic.h"

namespace zo::codec {

// Largest picture the readers accept, so that a hostile header cannot make
// them allocate without bound.
#ifndef ZO_MAX_PICTURE_PIXELS
#define ZO_MAX_PICTURE_PIXELS (int64_t{1} << 27)
#endif
inline constexpr int64_t kMaxPicturePixels = ZO_MAX_PICTURE_PIXELS;
inline constexpr int kMaxPictureSide = 1 << 16;

// An uncompressed BMP file read row by row: 1, 2, 4 and 8 bits through a
// palette, 16 bits as five bits per channel, 24 and 32 bits as blue, green,
// red (and an unused byte); rows bottom-up or top-down. Rows come out as red,
// green, blue, alpha with alpha 255.
class BmpPic final : public resample::Pic {
public:
    // Reads the headers and the palette and moves to the pixels. On failure
    // prints the reason with `name` to the error stream and returns null.
    static std::unique_ptr<BmpPic> Open(std::unique_ptr<ByteSource> source,
                                        const std::string& name);

    int width() const override { return width_; }
    int height() const override { return height_; }
    int channels() const override { return 4; }
    int bitCount() const { return bitCount_; }
    bool topDown() const { return topDown_; }
    int rowBytes() const { return rowBytes_; }

    bool ReadRow(int y, int x0, int count, uint8_t* out) override;
    // A reader writes nothing.
    bool WriteRow(int, int, int, const uint8_t*) override { return false; }

    bool ReadPixel(int x, int y, uint8_t* value) override;
    bool ReadPixelRgba(int x, int y, uint8_t* rgba) override;
    bool WritePixel(int x, int y, uint8_t value) override;
    bool WritePixelRgba(int x, int y, const uint8_t* rgba) override;

private:
    BmpPic() = default;
    bool LoadRow(int fileRow);

    std::unique_ptr<ByteSource> source_;
    int width_ = 0;
    int height_ = 0;
    int bitCount_ = 0;
    bool topDown_ = false;
    int rowBytes_ = 0;
    uint64_t pixelOffset_ = 0;
    std::array<std::array<uint8_t, 4>, 256> palette_{};
    // The whole pixel block (standard input, bottom-up) or one row.
    std::vector<uint8_t> block_;
    bool wholeBlock_ = false;
    int loadedRow_ = -1;
};

// Bytes per row of a BMP: bits per pixel times width, rounded up to 4 bytes.
int64_t BmpRowBytes(int64_t width, int bitCount);

}  // namespace zo::codec
