#pragma once

#include <cstdint>
#include <vector>

#include "picture/resample/Pic.h"

namespace zo::codec {

// A picture in memory: red, green, blue, alpha bytes, top row first, rows
// without padding.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

// A colour picture over an RgbaImage that outlives it, for the zoom.
class RgbaPic final : public resample::Pic {
public:
    explicit RgbaPic(RgbaImage& image) : image_(image) {}
    int width() const override { return image_.width; }
    int height() const override { return image_.height; }
    int channels() const override { return 4; }
    bool ReadRow(int y, int x0, int count, uint8_t* out) override;
    bool WriteRow(int y, int x0, int count, const uint8_t* in) override;

private:
    uint8_t* At(int y, int x0, int count) const;
    RgbaImage& image_;
};

// Reads every row of the current frame of `pic` (a colour picture).
[[nodiscard]] bool ReadPic(resample::Pic& pic, RgbaImage* image);

// Writes `image` into `pic`, which must have its size, and closes it.
[[nodiscard]] bool WritePic(const RgbaImage& image, resample::Pic& pic);

}  // namespace zo::codec
