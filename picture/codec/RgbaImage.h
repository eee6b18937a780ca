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

// Reads every row of the current frame of `pic` (a colour picture).
[[nodiscard]] bool ReadPic(resample::Pic& pic, RgbaImage* image);

// Writes `image` into `pic`, which must have its size, and closes it.
[[nodiscard]] bool WritePic(const RgbaImage& image, resample::Pic& pic);

}  // namespace zo::codec
