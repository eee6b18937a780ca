#pragma once

#include <cstdint>
#include <string_view>

namespace zo::resample {

// A block of pixels of three bytes each (blue, green, red), rows `stride`
// bytes apart, top row first.
struct PixelBlock {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// The application's resize: filters `src` into `dst` with the named filter on
// both axes (windowed with "blackman" when the filter needs a window).
// Returns 1 when `dst` holds the result, 0 when nothing was done: a null or
// empty block, or a failed zoom. An unknown filter name prints
// "can't find filters %s and %s\n" to the error stream and returns 0.
[[nodiscard]] int ResampleBlock(const PixelBlock& src, const PixelBlock& dst,
                                std::string_view filterName = "triangle");

}  // namespace zo::resample
