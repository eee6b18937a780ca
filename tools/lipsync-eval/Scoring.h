#pragma once

#include <array>
#include <vector>

#include "components/syncrt/analysis/Visemes.h"

#include "components/syncrt/hostsim/HostDriver.h"

namespace zo::syncrt {

// Frame-level agreement of the component's mouth with the phonemes spoken,
// both as one viseme per 10 ms step.
struct Scores {
    int steps = 0;
    int bestLagMs = 0;                // shift of the output that agrees best (positive: late)
    double openClosedBalanced = 0.0;  // mean of the hit rates on closed and on open steps
    double closureHitsClosed = 0.0;   // p/b/m closures during which the lips closed
    double closureHitsPP = 0.0;       // ... during which the output said "PP"
    int closures = 0;
    double fifteenWay = 0.0;
    double coarse = 0.0;  // closed / open / round / narrow
    double switchesPerSecond = 0.0;
    double truthSwitchesPerSecond = 0.0;
    // confusion[truth][output], in steps
    std::array<std::array<int, kVisemeCount>, kVisemeCount> confusion{};
};

// The viseme shown in each 10 ms step (judged at its middle) by keys on a
// timeline of the given number of steps; steps no key covers count as "sil".
std::vector<int> StepsFromKeys(const std::vector<TimedKey>& keys, int steps);

Scores Score(const std::vector<int>& output, const std::vector<int>& truth);

}  // namespace zo::syncrt
