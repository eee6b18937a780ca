/*
 * Runs a small network for one step: inputs are centred and scaled by the model's statistics,
 * passed through hidden units clipped at zero, mapped to one score per viseme and turned into
 * probabilities by a softmax. Both member arrays are scratch space rewritten on every call.
 */
#include "components/syncrt/VisemeClassifier.h"

#include <algorithm>
#include <cmath>

namespace zo::syncrt {

void VisemeClassifier::Classify(const std::array<float, VisemeModel::kInputs>& inputs,
                                VisemeScores& out) {
    constexpr int n = VisemeModel::kInputs;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        m_normalised[k] = (inputs[k] - m_model.inputMean[i]) * m_model.inputScale[i];
    }
    // Capping at kMaxHidden keeps m_hidden in range; the output rows are then read with this
    // capped count as their stride.
    const int hidden = std::min(m_model.hidden, VisemeModel::kMaxHidden);
    for (int h = 0; h < hidden; ++h) {
        const float* row = m_model.hiddenWeights + static_cast<std::ptrdiff_t>(h) * n;
        float sum = m_model.hiddenBias[h];
        for (int i = 0; i < n; ++i) {
            sum += row[i] * m_normalised[static_cast<std::size_t>(i)];
        }
        m_hidden[static_cast<std::size_t>(h)] = std::max(sum, 0.0f);
    }
    float largest = -1e30f;
    for (int v = 0; v < kVisemeCount; ++v) {
        const float* row = m_model.outputWeights + static_cast<std::ptrdiff_t>(v) * hidden;
        float sum = m_model.outputBias[v];
        for (int h = 0; h < hidden; ++h) {
            sum += row[h] * m_hidden[static_cast<std::size_t>(h)];
        }
        out[static_cast<std::size_t>(v)] = sum;
        largest = std::max(largest, sum);
    }
    float total = 0.0f;
    for (auto& score : out) {
        // Subtracting the largest score keeps every exponent at most 0, so std::exp cannot
        // overflow: scores 3 and 1 become 1 and about 0.14, and total is always at least 1.
        score = std::exp(score - largest);
        total += score;
    }
    for (auto& score : out) {
        score /= total;
    }
}

}  // namespace zo::syncrt
