/*
 * Turns blocks of 16-bit samples into mouth keys. Scaled samples fill a hop buffer that survives
 * between blocks. Each full hop goes through the feature pipeline, the classifier, the smoother
 * and KeyWeight, and the result starts a new key or extends the last one. Key times are whole
 * milliseconds from the block's start.
 */
#include "components/syncrt/VisemeEstimator.h"

#include <algorithm>

namespace zo::syncrt {

namespace {

constexpr int kSamplesPerMs = FeatureFrontend::kSampleRate / 1000;
constexpr int kStepMs = FeatureFrontend::kHop / kSamplesPerMs;
constexpr int kMaxWeight = 400;

}  // namespace

VisemeEstimator::VisemeEstimator(const VisemeModel& model)
    : m_pipeline(model.cepstralMean, model.cepstralVariance), m_classifier(model) {}

void VisemeEstimator::Reset() {
    m_pipeline.Reset();
    m_smoother.Reset();
    m_hopFill = 0;
    m_lastViseme = kSil;
    m_lastWeight = 0;
}

// Closed lips always get 400 and narrow shapes 280; other shapes open with loudness. With range
// -15 and belowPeakDb -7.5, open is 0.5 and the weight is 300. weightPercent 50 then gives 150,
// and the result is clamped to 0..400.
int VisemeEstimator::KeyWeight(int viseme, float belowPeakDb,
                               const EstimatorSettings& settings) const {
    int weight = 0;
    switch (ShapeOf(viseme)) {
        case MouthShape::kClosed:
            weight = kMaxWeight;
            break;
        case MouthShape::kNarrow:
            weight = 280;
            break;
        default: {
            // A louder vowel opens the mouth wider.
            const float range = static_cast<float>(std::min(settings.loudnessRangeDb, -1));
            const float open = std::clamp(1.0f - belowPeakDb / range, 0.0f, 1.0f);
            weight = static_cast<int>(200.0f + 200.0f * open);
            break;
        }
    }
    const long scaled = static_cast<long>(weight) * settings.weightPercent / 100;
    return static_cast<int>(std::clamp(scaled, 0L, static_cast<long>(kMaxWeight)));
}

int VisemeEstimator::ProcessBlock(const std::int16_t* samples, int count,
                                  const EstimatorSettings& settings,
                                  std::array<VisemeKey, kMaxKeys>& keys) {
    count = std::clamp(count, 0, kMaxBlockSamples);
    // inputGain is 16.16 fixed point and samples are 16-bit, so with the default gain the sample
    // 16384 becomes 0.5.
    const float gain = static_cast<float>(settings.inputGain) / 65536.0f / 32768.0f;
    int keyCount = 0;
    for (int i = 0; i < count; ++i) {
        // m_hopFill carries over from the previous block, so a hop can begin there and complete
        // here.
        m_hop[static_cast<std::size_t>(m_hopFill++)] = std::clamp(samples[i] * gain, -1.0f, 1.0f);
        if (m_hopFill < FeatureFrontend::kHop) {
            continue;
        }
        m_hopFill = 0;
        m_pipeline.Push(m_hop.data(), m_step);
        m_classifier.Classify(m_step.inputs, m_scores);
        const int viseme = m_smoother.Update(m_scores, m_step.activity);
        const int weight = KeyWeight(viseme, m_step.activity.belowPeakDb, settings);
        m_lastViseme = viseme;
        m_lastWeight = weight;

        // The step's window ends with this sample; its key covers the 10 ms before.
        const int end = (i + 1) / kSamplesPerMs;
        const int start = std::max(0, end - kStepMs);
        if (keyCount > 0 && settings.mergeKeys &&
            keys[static_cast<std::size_t>(keyCount - 1)].viseme == viseme) {
            auto& key = keys[static_cast<std::size_t>(keyCount - 1)];
            key.end = end;
            key.weight = std::max(key.weight, weight);
            continue;
        }
        // The previous key is cut where this one begins, so neighbouring keys neither overlap nor
        // leave a gap.
        if (keyCount > 0) {
            keys[static_cast<std::size_t>(keyCount - 1)].end = start;
        }
        // The first key of a block reaches back to its start, which the step
        // before it (ending in the previous block) leaves uncovered.
        const int keyStart = keyCount == 0 ? 0 : start;
        keys[static_cast<std::size_t>(keyCount)] = {keyStart, end, viseme, weight};
        ++keyCount;
    }
    const int duration = count / kSamplesPerMs;
    // When no hop completed, the block repeats the last shown viseme over its whole length. A
    // block too short to last 1 ms returns 0 keys.
    if (keyCount == 0) {
        keys[0] = {0, duration, m_lastViseme, m_lastWeight};
        return duration > 0 ? 1 : 0;
    }
    // Samples after the last completed hop still belong to the last key.
    keys[static_cast<std::size_t>(keyCount - 1)].end = duration;
    return keyCount;
}

}  // namespace zo::syncrt
