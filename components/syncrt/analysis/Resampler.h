#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zo::syncrt {

// Converts a whole 16-bit mono recording from one sample rate to another with
// a windowed-sinc filter that also removes what the new rate cannot carry.
// For files and tools, not for the per-block path.
std::vector<std::int16_t> Resample(std::span<const std::int16_t> input, int inputRate,
                                   int outputRate);

}  // namespace zo::syncrt
