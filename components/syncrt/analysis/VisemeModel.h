#pragma once

#include "components/syncrt/analysis/FeaturePipeline.h"
#include "components/syncrt/analysis/Visemes.h"

namespace zo::syncrt {

// The learned part of the estimator: a network with one hidden layer of
// rectified units that maps FeaturePipeline inputs to viseme probabilities,
// with the input normalisation it was trained with. The tables are learned
// from labelled speech and never change at run time.
struct VisemeModel {
    static constexpr int kInputs = FeaturePipeline::kInputs;
    static constexpr int kMaxHidden = 192;

    int hidden = 0;                 // hidden units, at most kMaxHidden
    const float* cepstralMean;      // FeaturePipeline::kCepstra
    const float* cepstralVariance;  // FeaturePipeline::kCepstra
    const float* inputMean;         // kInputs
    const float* inputScale;        // kInputs, 1 / standard deviation
    const float* hiddenWeights;     // hidden rows of kInputs
    const float* hiddenBias;        // hidden
    const float* outputWeights;     // kVisemeCount rows of hidden
    const float* outputBias;        // kVisemeCount
};

}  // namespace zo::syncrt
