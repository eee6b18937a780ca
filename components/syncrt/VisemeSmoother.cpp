#include "components/syncrt/VisemeSmoother.h"

namespace zo::syncrt {

namespace {

constexpr float kNewWeight = 0.5f;       // share of the newest frame in the average
constexpr float kSwitchMargin = 0.15f;   // how much more likely a new shape must be
constexpr float kSameShapeMargin = 0.4f;  // and more between kindred shapes (aa / E)
constexpr float kClosureMargin = 0.08f;  // closures get in more easily
constexpr int kClosureHoldFrames = 4;    // and stay at least 40 ms
constexpr int kShapeHoldFrames = 2;     // any other shape at least 30 ms

}  // namespace

void VisemeSmoother::Reset() {
    m_average.fill(0.0f);
    m_average[kSil] = 1.0f;
    m_current = kSil;
    m_heldFrames = 0;
}

int VisemeSmoother::Update(const VisemeScores& scores, const VoiceActivity::Decision& activity) {
    for (int v = 0; v < kVisemeCount; ++v) {
        const auto k = static_cast<std::size_t>(v);
        m_average[k] += kNewWeight * (scores[k] - m_average[k]);
    }
    int candidate = kSil;
    if (activity.speech) {
        for (int v = 1; v < kVisemeCount; ++v) {
            if (m_average[static_cast<std::size_t>(v)] >
                m_average[static_cast<std::size_t>(candidate)]) {
                candidate = v;
            }
        }
    } else if (m_average[kPP] > m_average[kSil]) {
        // Quiet but not silent to the classifier: a closure inside speech.
        candidate = kPP;
    }

    ++m_heldFrames;
    if (candidate == m_current) {
        return m_current;
    }
    const bool mustClose = !activity.speech && !IsClosed(m_current);
    const bool holding =
        m_heldFrames < (m_current == kPP ? kClosureHoldFrames : kShapeHoldFrames);
    const float margin = candidate == kPP                            ? kClosureMargin
                         : ShapeOf(candidate) == ShapeOf(m_current) ? kSameShapeMargin
                                                                    : kSwitchMargin;
    const bool clearlyBetter = m_average[static_cast<std::size_t>(candidate)] >
                               m_average[static_cast<std::size_t>(m_current)] + margin;
    if (mustClose || (!holding && clearlyBetter)) {
        m_current = candidate;
        m_heldFrames = 0;
    }
    return m_current;
}

}  // namespace zo::syncrt
