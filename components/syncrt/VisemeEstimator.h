#pragma once

#include <array>
#include <cstdint>

#include "components/syncrt/VisemeClassifier.h"
#include "components/syncrt/VisemeSmoother.h"
#include "components/syncrt/analysis/FeaturePipeline.h"

namespace zo::syncrt {

// One mouth key: a viseme shown from start to end (milliseconds from the start
// of the block that produced it) with a weight from 0 to 400.
struct VisemeKey {
    int start = 0;
    int end = 0;
    int viseme = kSil;
    int weight = 0;
};

struct EstimatorSettings {
    std::int32_t inputGain = 65536;      // 16.16 fixed point; 65536 leaves the level alone
    std::int32_t weightPercent = 100;    // scales every weight
    std::int32_t loudnessRangeDb = -15;  // below recent speech by this much, vowels are half open
    bool mergeKeys = true;               // one key per run of a viseme instead of one per 10 ms
};

// The whole analysis of the component: 16 kHz samples in, mouth keys out, one
// block at a time. Keeps its state from block to block (a window straddles two
// blocks) and never allocates after construction.
class VisemeEstimator {
public:
    static constexpr int kMaxBlockSamples = 1600;  // 100 ms
    static constexpr int kMaxKeys = kMaxBlockSamples / FeatureFrontend::kHop + 1;

    explicit VisemeEstimator(const VisemeModel& model);

    void Reset();

    // Analyses count samples (at most kMaxBlockSamples) and returns the number of
    // keys written; together they cover the block from 0 to its duration.
    int ProcessBlock(const std::int16_t* samples, int count, const EstimatorSettings& settings,
                     std::array<VisemeKey, kMaxKeys>& keys);

private:
    int KeyWeight(int viseme, float belowPeakDb, const EstimatorSettings& settings) const;

    FeaturePipeline m_pipeline;
    VisemeClassifier m_classifier;
    VisemeSmoother m_smoother;
    std::array<float, FeatureFrontend::kHop> m_hop{};
    int m_hopFill = 0;
    int m_lastViseme = kSil;
    int m_lastWeight = 0;
    FeaturePipeline::Step m_step;
    VisemeScores m_scores{};
};

}  // namespace zo::syncrt
