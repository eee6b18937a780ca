#pragma once

#include <cstddef>
#include <cstdint>

namespace zo::resample {

// The x pass's sums for four-channel rows, in vector code chosen for the
// processor when it first runs. For every output pixel j < count and channel
// c: sums[4 j + c] = sum over k < 2 * pairs of w[j][k] * in[4 (first[j] + k) + c],
// exactly, provided no sum leaves 32 bits. `weightPairs` holds, entry after
// entry, `pairs` words of two weights each: w[j][2 i] in the low 16 bits and
// w[j][2 i + 1] in the high 16 bits.
void TapSums4(const int16_t* in, const int* first, const uint32_t* weightPairs, int pairs,
              size_t count, int32_t* sums);

}  // namespace zo::resample
