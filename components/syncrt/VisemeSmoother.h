#pragma once

#include "components/syncrt/VisemeClassifier.h"
#include "components/syncrt/analysis/VoiceActivity.h"

namespace zo::syncrt {

// Turns the classifier's frame-by-frame probabilities into a steady mouth:
// probabilities are averaged over a few frames, and the mouth only changes
// shape when another viseme is clearly more likely than the current one, so a
// single doubtful frame does not make it flicker. Bilabial closures are kept
// visible by letting them in with a smaller margin and holding them for a
// minimum time. Without voice activity the lips stay closed.
class VisemeSmoother {
public:
    VisemeSmoother() { Reset(); }

    void Reset();

    // The viseme to show for this step.
    int Update(const VisemeScores& scores, const VoiceActivity::Decision& activity);

private:
    VisemeScores m_average{};
    int m_current = kSil;
    int m_heldFrames = 0;
};

}  // namespace zo::syncrt
