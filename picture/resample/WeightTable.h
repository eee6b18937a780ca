#pragma once

#include <vector>

#include "picture/resample/Filter.h"
#include "picture/resample/Scanline.h"

namespace zo::resample {

// One in 14-bit fixed point: every weight-table entry sums to exactly this.
inline constexpr int kWeightOne = 16384;

// Where the output samples of one axis fall in the source: sample j has its
// centre at source position firstCentre + j * step, in edge-based source
// coordinates (source pixel i spans i to i + 1, counted from the source
// window's first pixel).
struct SampleGrid {
    double firstCentre = 0.5;
    double step = 1.0;
    int count = 0;
};

// Builds one entry per output sample. `filterScale` stretches the kernel and
// `support` is the half-width in source pixels that taps are taken from.
// Fails (and prints nothing) when an entry has no taps or a weight does not
// fit in 16 bits. With `trimZeros`, zero weights at either end are dropped.
[[nodiscard]] bool BuildWeightTable(const Filter& filter, double filterScale, double support,
                                    const SampleGrid& grid, int sourceLength, bool trimZeros,
                                    std::vector<WeightEntry>* table);

}  // namespace zo::resample
