#pragma once

#include <array>

#include "components/syncrt/analysis/VisemeModel.h"

namespace zo::syncrt {

using VisemeScores = std::array<float, kVisemeCount>;

// Evaluates a VisemeModel. Holds its scratch space, so it never allocates.
class VisemeClassifier {
public:
    explicit VisemeClassifier(const VisemeModel& model) : m_model(model) {}

    // Probabilities of the visemes (they sum to 1) for one step's inputs.
    void Classify(const std::array<float, VisemeModel::kInputs>& inputs, VisemeScores& out);

private:
    const VisemeModel& m_model;
    std::array<float, VisemeModel::kInputs> m_normalised{};
    std::array<float, VisemeModel::kMaxHidden> m_hidden{};
};

}  // namespace zo::syncrt
