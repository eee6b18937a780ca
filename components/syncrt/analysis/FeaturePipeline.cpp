#include "components/syncrt/analysis/FeaturePipeline.h"

#include <algorithm>

namespace zo::syncrt {

namespace {

// The running cepstral average follows speech with a time constant of about
// three seconds: long enough to ignore single sounds, short enough to settle on
// a new speaker or microphone within a sentence or two.
constexpr float kMeanWeight = 0.0033f;

}  // namespace

FeaturePipeline::FeaturePipeline(const float* initialMean) {
    std::copy(initialMean, initialMean + kCepstra, m_initialMean.begin());
    Reset();
}

void FeaturePipeline::Reset() {
    m_frontend.Reset();
    m_activity.Reset();
    m_runningMean = m_initialMean;
    for (auto& frame : m_history) {
        frame.fill(0.0f);
    }
    m_newest = 0;
}

void FeaturePipeline::Push(const float* hop, Step& out) {
    m_frontend.Push(hop, m_features);
    out.levelDb = m_features.levelDb;
    out.activity = m_activity.Update(m_features.levelDb);

    if (out.activity.speech) {
        for (int c = 0; c < kCepstra; ++c) {
            auto& mean = m_runningMean[static_cast<std::size_t>(c)];
            mean += kMeanWeight * (m_features.cepstrum[static_cast<std::size_t>(c + 1)] - mean);
        }
    }

    m_newest = (m_newest + 1) % kHistory;
    auto& frame = m_history[static_cast<std::size_t>(m_newest)];
    for (int c = 0; c < kCepstra; ++c) {
        frame[static_cast<std::size_t>(c)] = m_features.cepstrum[static_cast<std::size_t>(c + 1)] -
                                             m_runningMean[static_cast<std::size_t>(c)];
    }
    frame[kCepstra] = std::clamp(out.activity.aboveFloorDb / 10.0f, 0.0f, 8.0f);
    frame[kCepstra + 1] = std::clamp(out.activity.belowPeakDb / 10.0f, -8.0f, 1.0f);

    std::size_t at = 0;
    for (int back : kContext) {
        const auto& past =
            m_history[static_cast<std::size_t>((m_newest - back + kHistory) % kHistory)];
        std::copy(past.begin(), past.end(), out.inputs.begin() + static_cast<std::ptrdiff_t>(at));
        at += past.size();
    }
}

}  // namespace zo::syncrt
