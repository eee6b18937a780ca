#pragma once

#include <array>

#include "components/syncrt/analysis/FeatureFrontend.h"
#include "components/syncrt/analysis/VoiceActivity.h"

namespace zo::syncrt {

// Everything the classifier sees for one 10 ms step: the cepstra of the last
// few frames, with the speaker's and the channel's long-term average removed
// and their spread brought to that of the average speaker, and how loud each frame is against the
// noise floor and against recent speech. Nothing here depends on the input gain, so any voice at
// any level looks alike to the classifier.
class FeaturePipeline {
public:
    static constexpr int kCepstra = FrameFeatures::kCepstra - 1;  // c1..c12
    static constexpr int kFrameDims = kCepstra + 2;
    static constexpr std::array<int, 5> kContext = {0, 1, 2, 4, 6};  // frames back
    static constexpr int kInputs = kFrameDims * static_cast<int>(kContext.size());
    static constexpr int kHistory = 7;

    struct Step {
        std::array<float, kInputs> inputs{};
        VoiceActivity::Decision activity;
        float levelDb = 0.0f;
    };

    // initialMean, initialVariance: kCepstra values each, the long-term
    // cepstral average and variance of speech that the running ones start from.
    FeaturePipeline(const float* initialMean, const float* initialVariance);

    void Reset();

    // Takes FeatureFrontend::kHop samples in [-1, 1].
    void Push(const float* hop, Step& out);

private:
    FeatureFrontend m_frontend;
    VoiceActivity m_activity;
    std::array<float, kCepstra> m_initialMean{};
    std::array<float, kCepstra> m_runningMean{};
    std::array<float, kCepstra> m_initialVariance{};
    std::array<float, kCepstra> m_runningVariance{};
    std::array<float, kCepstra> m_scale{};  // 1 / running standard deviation
    std::array<std::array<float, kFrameDims>, kHistory> m_history{};
    int m_newest = 0;
    FrameFeatures m_features;
};

}  // namespace zo::syncrt
