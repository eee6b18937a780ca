#pragma once

#include <cstdint>
#include <optional>

#include "platform/dshow/CameraStream.h"

namespace zo {

// The test camera's picture for frame `counter`: a band at the top carrying
// the counter's low 16 bits as black (1) and white (0) cells, most
// significant first; vertical colour bars in the middle that move 4 pixels to
// the right per frame; a blue band at the bottom with the counter in white
// digits. Any size of at least 16 x 8 shows all of it.
void DrawTestPattern(const CameraPicture& picture, std::uint32_t counter);

// Reads the counter back from a picture of the pattern (scaled in any way
// that keeps the bands), or nothing when the picture is not the pattern the
// right way up: every cell must be clearly black or white, and the bottom
// band blue.
std::optional<std::uint16_t> ReadTestPatternCounter(const CameraPicture& picture);

}  // namespace zo
