#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zo::codec {

enum class LzwStatus {
    kEnd,        // the end code was read
    kOutOfData,  // the data ran out first; what was decoded stands
    kCorrupt,    // a code that cannot occur; what was decoded before it stands
};

// Decodes GIF's variable-length LZW (codes of up to 12 bits, least significant
// bit first) into at most `limit` indices appended to `out`; indices beyond
// the limit are dropped. `minCodeSize` must be 1 to 11, so that the first
// codes fit in 12 bits.
LzwStatus DecodeLzw(std::span<const uint8_t> data, int minCodeSize, std::size_t limit,
                    std::vector<uint16_t>* out);

}  // namespace zo::codec
