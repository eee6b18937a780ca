#pragma once

#include <cstdint>

namespace zo {

// The size of the face picture: the face player renders its pictures at it,
// and the device module's shared frame, which the virtual camera shows, holds
// one picture of it.
constexpr int32_t kFrameWidth = 320;
constexpr int32_t kFrameHeight = 240;

}  // namespace zo
