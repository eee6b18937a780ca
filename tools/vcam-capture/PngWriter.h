#pragma once

#include <cstdint>
#include <string>

namespace zo {

// Writes a 24-bit bitmap (blue, green, red; rows padded to 4 bytes) as an RGB
// PNG file, upright: a positive height means the bottom row is stored first.
bool WriteBitmapAsPng(const std::string& path, const std::uint8_t* pixels, int width, int height);

}  // namespace zo
