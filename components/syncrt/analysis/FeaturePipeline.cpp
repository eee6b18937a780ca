#include "components/syncrt/analysis/FeaturePipeline.h"

#include <algorithm>
#include <cmath>

namespace zo::syncrt {

namespace {

// The running cepstral average follows speech with a time constant of about
// three seconds: long enough to ignore single sounds, short enough to settle on
// a new speaker or microphone within a sentence or two.
constexpr float kMeanWeight = 0.0033f;
// The spread follows the same time constant; it never falls below a tenth of
// the starting one, so a steady hum cannot blow the cepstra up.
constexpr float kLeastVarianceShare = 0.1f;

}  // namespace

FeaturePipeline::FeaturePipeline(const float* initialMean, const float* initialVariance) {
    std::copy(initialMean, initialMean + kCepstra, m_initialMean.begin());
    std::copy(initialVariance, initialVariance + kCepstra, m_initialVariance.begin());
    Reset();
}

void FeaturePipeline::Reset() {
    m_frontend.Reset();
    m_activity.Reset();
    m_runningMean = m_initialMean;
    m_runningVariance = m_initialVariance;
    for (int c = 0; c < kCepstra; ++c) {
        const auto k = static_cast<std::size_t>(c);
        m_scale[k] = 1.0f / std::sqrt(std::max(m_runningVariance[k], 1e-6f));
    }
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
            const auto k = static_cast<std::size_t>(c);
            auto& mean = m_runningMean[k];
            auto& variance = m_runningVariance[k];
            const float x = m_features.cepstrum[k + 1];
            mean += kMeanWeight * (x - mean);
            variance += kMeanWeight * ((x - mean) * (x - mean) - variance);
            variance = std::max(variance, kLeastVarianceShare * m_initialVariance[k]);
            m_scale[k] = 1.0f / std::sqrt(std::max(variance, 1e-6f));
        }
    }

    m_newest = (m_newest + 1) % kHistory;
    auto& frame = m_history[static_cast<std::size_t>(m_newest)];
    for (int c = 0; c < kCepstra; ++c) {
        const auto k = static_cast<std::size_t>(c);
        frame[k] = (m_features.cepstrum[k + 1] - m_runningMean[k]) * m_scale[k];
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
