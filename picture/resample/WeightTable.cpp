/*
 * Turns a continuous filter kernel into 14-bit fixed-point weight tables, one entry per output
 * sample. For each sample centre it takes the source pixels within the support and evaluates the
 * kernel at their centres. It then scales the values to sum to kWeightOne, rounds them, optionally
 * drops zero weights at both ends, and puts the rounding error on one tap so each entry sums
 * exactly to kWeightOne. One failing entry empties the whole table.
 */
#include "picture/resample/WeightTable.h"

#include <cmath>
#include <cstdint>

namespace zo::resample {
namespace {

// trunc() of a tap bound, kept inside 0..limit so that absurd positions cannot
// overflow the conversion to int.
int TruncClamped(double v, int limit) {
    const double t = std::trunc(v);
    // The negated comparison sends NaN as well as negatives to 0.
    if (!(t > 0.0)) {
        return 0;
    }
    if (t > static_cast<double>(limit)) {
        return limit;
    }
    return static_cast<int>(t);
}

bool BuildEntry(const Filter& filter, double filterScale, double support, double c,
                int sourceLength, bool trimZeros, WeightEntry* entry) {
    if (!std::isfinite(c)) {
        return false;
    }
    // Pixel i's centre is at i + 0.5. Example: c = 1.0 and support 2.0 give i0 = trunc(-0.5) = 0
    // and i1 = trunc(3.5) = 3, so taps 0..2.
    int i0 = TruncClamped(c - support + 0.5, sourceLength);
    int i1 = TruncClamped(c + support + 0.5, sourceLength);
    if (i1 <= i0) {
        return false;
    }
    std::vector<double> raw(static_cast<std::size_t>(i1 - i0));
    double sum = 0.0;
    for (int i = i0; i < i1; ++i) {
        raw[i - i0] = filter(((i + 0.5) - c) / filterScale);
        sum += raw[i - i0];
    }
    // A zero sum keeps the raw values times kWeightOne rather than dividing by zero.
    const double factor = sum == 0.0 ? kWeightOne : kWeightOne / sum;
    std::vector<int> rounded(raw.size());
    bool allZero = true;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const double v = std::floor(raw[k] * factor + 0.5);
        // Written so that NaN also fails.
        if (!(v >= INT16_MIN && v <= INT16_MAX)) {
            return false;
        }
        rounded[k] = static_cast<int>(v);
        allZero = allZero && rounded[k] == 0;
    }
    // Used when no tap keeps a non-zero weight: the middle tap takes the whole weight.
    if (allZero) {
        entry->first = (i0 + i1) / 2;
        entry->weights.assign(1, static_cast<int16_t>(kWeightOne));
        return true;
    }
    int begin = 0;
    int end = static_cast<int>(rounded.size());
    if (trimZeros) {
        // These loops stop because the check above guarantees at least one non-zero weight.
        while (rounded[begin] == 0) {
            ++begin;
        }
        while (rounded[end - 1] == 0) {
            --end;
        }
    }
    int total = 0;
    for (int k = begin; k < end; ++k) {
        total += rounded[k];
    }
    if (total != kWeightOne) {
        // The rounding error goes to the tap under the sample's centre, the one
        // whose weight is relatively least disturbed by it.
        const int centre = TruncClamped(c, sourceLength);
        // Example: the halving edge entry rounds to 7022, 7022, 2341 (total 16385). trunc(1.0) - 0
        // selects index 1, which becomes 7021.
        int k = centre - i0;
        if (k < begin) {
            k = begin;
        }
        if (k > end - 1) {
            k = end - 1;
        }
        const int repaired = rounded[k] + (kWeightOne - total);
        if (repaired < INT16_MIN || repaired > INT16_MAX) {
            return false;
        }
        rounded[k] = repaired;
    }
    entry->first = i0 + begin;
    entry->weights.resize(static_cast<std::size_t>(end - begin));
    for (int k = begin; k < end; ++k) {
        entry->weights[k - begin] = static_cast<int16_t>(rounded[k]);
    }
    return true;
}

}  // namespace

bool BuildWeightTable(const Filter& filter, double filterScale, double support,
                      const SampleGrid& grid, int sourceLength, bool trimZeros,
                      std::vector<WeightEntry>* table) {
    if (grid.count < 0 || sourceLength <= 0 || !(filterScale > 0.0)) {
        return false;
    }
    // Sample j is centred at firstCentre + j * step. Failures clear the table, so callers never
    // see a partial table.
    table->assign(static_cast<std::size_t>(grid.count), WeightEntry{});
    for (int j = 0; j < grid.count; ++j) {
        const double c = grid.firstCentre + j * grid.step;
        if (!BuildEntry(filter, filterScale, support, c, sourceLength, trimZeros,
                        &(*table)[static_cast<std::size_t>(j)])) {
            table->clear();
            return false;
        }
    }
    return true;
}

}  // namespace zo::resample
