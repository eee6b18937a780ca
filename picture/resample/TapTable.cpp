/*
 * Lays a weight table out for fixed-length tap loops. Every entry is padded to the widest entry's
 * tap count, and entries near the source end slide backwards so the padding goes in front. The
 * largest absolute weight sum is recorded, and with an even tap count the weights are also packed
 * two per 32-bit word. An entry reading outside the source fails before the table is touched.
 */
#include "picture/resample/TapTable.h"

#include <algorithm>
#include <cstdlib>

namespace zo::resample {

bool MakeTapTable(const std::vector<WeightEntry>& entries, int sourceLength, TapTable* table) {
    // Starting at 1 gives even an empty entry list one tap.
    int taps = 1;
    for (const WeightEntry& e : entries) {
        const int n = static_cast<int>(e.weights.size());
        // The check is written as first > sourceLength - n so that first + n cannot overflow.
        if (e.first < 0 || n > sourceLength || e.first > sourceLength - n) {
            return false;
        }
        taps = std::max(taps, n);
    }
    // Rounding an odd count up to even lets pairs be built. It is skipped when the extra tap would
    // not fit in the source.
    if (taps % 2 != 0 && taps < sourceLength) {
        ++taps;
    }
    table->taps = taps;
    table->first.assign(entries.size(), 0);
    table->weights.assign(entries.size() * static_cast<std::size_t>(taps), 0);
    table->largestAbsSum = 0;
    for (std::size_t j = 0; j < entries.size(); ++j) {
        const WeightEntry& e = entries[j];
        // Example: with a source of 10, 4 taps and an entry at 8 with 2 weights, the entry starts
        // at 6 and its weights land at slots 2 and 3.
        const int first = std::min(e.first, sourceLength - taps);
        table->first[j] = first;
        int16_t* w = &table->weights[j * static_cast<std::size_t>(taps)];
        int64_t absSum = 0;
        for (std::size_t k = 0; k < e.weights.size(); ++k) {
            w[static_cast<std::size_t>(e.first - first) + k] = e.weights[k];
            absSum += std::abs(static_cast<int>(e.weights[k]));
        }
        table->largestAbsSum = std::max(table->largestAbsSum, absSum);
    }
    table->pairs.clear();
    if (taps % 2 == 0) {
        table->pairs.resize(table->weights.size() / 2);
        for (std::size_t i = 0; i < table->pairs.size(); ++i) {
            // The cast through uint16_t keeps a negative weight's low bits without sign-extending
            // into the other half of the word.
            table->pairs[i] =
                static_cast<uint16_t>(table->weights[2 * i]) |
                static_cast<uint32_t>(static_cast<uint16_t>(table->weights[2 * i + 1])) << 16;
        }
    }
    return true;
}

}  // namespace zo::resample
