#pragma once

#include <cstdint>

namespace zo {

// Where the face looks for a pointer at (x, y) on a desktop of width x height:
// dx and dy run from about -64 to +64 across the screen. The halves and the
// 128ths of the desktop are integer divisions (shifts); the quotients are
// single precision, and every value is cut to an integer towards zero.
struct MousePose {
    bool valid = false;             // false on a desktop narrower or lower than 128 pixels
    std::int16_t lookAt[4] = {};    // dx, -dy, dx, -dy
    std::int16_t headPose[3] = {};  // dx * 8, dy * 5, 2 * (dx + dy)
};

MousePose ComputeMousePose(int x, int y, int width, int height);

}  // namespace zo
