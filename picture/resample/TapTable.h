#pragma once

#include <cstdint>
#include <vector>

#include "picture/resample/Scanline.h"

namespace zo::resample {

// One axis' weight table laid out for the fast passes: every output sample
// takes the same number of taps, so the loops over taps have a fixed length.
// Entries shorter than that are padded with zero weights; near the end of the
// source the padding goes in front, so that no tap reads past the row. A zero
// weight adds nothing, so the sums are those of the table it came from.
struct TapTable {
    int taps = 0;                  // taps of every entry
    std::vector<int> first;        // first source index of each entry
    std::vector<int16_t> weights;  // `taps` weights per entry, entry after entry
    // With an even tap count, the same weights two to a word (the first in
    // the low 16 bits), for the vector x pass; empty otherwise.
    std::vector<uint32_t> pairs;
    int64_t largestAbsSum = 0;  // largest sum of |weight| over the entries
};

// Lays out `entries` for a source of `sourceLength` samples, with an even tap
// count where the source is long enough; false when an entry reads outside
// the source.
[[nodiscard]] bool MakeTapTable(const std::vector<WeightEntry>& entries, int sourceLength,
                                TapTable* table);

}  // namespace zo::resample
