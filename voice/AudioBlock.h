#pragma once

#include <cstdint>

#include "platform/wave/WaveTypes.h"

namespace zo {

// One block in flight between a player or recorder and its device. The
// header's data and length describe the same bytes as `data` and `bytes`.
// The player or recorder owns its blocks (BlockStore) and lends them to the
// hooks for the length of a call.
struct AudioBlock {
    std::uint32_t bytes = 0;  // recorded, or to play
    char* data = nullptr;
    std::uint8_t prepared = 0;
    std::uint8_t discard = 0;  // a recorded block that does not count in the recording
    WaveHeader header;
};

}  // namespace zo
