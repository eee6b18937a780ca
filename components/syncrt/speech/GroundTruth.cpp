#include "components/syncrt/speech/GroundTruth.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "components/syncrt/analysis/Visemes.h"
#include "components/syncrt/speech/PhonemeVisemes.h"

namespace zo::syncrt {

namespace {

constexpr float kClosureBelowPeakDb = 35.0f;
constexpr int kLongestClosureSteps = 15;
constexpr float kActiveBelowPeakDb = 40.0f;

}  // namespace

std::vector<float> StepLevels(std::span<const std::int16_t> samples) {
    std::vector<float> levels(samples.size() / kStepSamples);
    for (std::size_t s = 0; s < levels.size(); ++s) {
        double energy = 0.0;
        for (int i = 0; i < kStepSamples; ++i) {
            const double x = samples[s * kStepSamples + static_cast<std::size_t>(i)] / 32768.0;
            energy += x * x;
        }
        levels[s] = static_cast<float>(10.0 * std::log10(energy / kStepSamples + 1e-10));
    }
    return levels;
}

std::vector<int> TruthSteps(const Utterance& utterance) {
    const std::vector<float> levels = StepLevels(utterance.samples);
    const int steps = static_cast<int>(levels.size());
    std::vector<int> truth(levels.size(), kSil);
    const float peak = levels.empty() ? 0.0f : *std::max_element(levels.begin(), levels.end());
    const auto& phones = utterance.phones;

    auto stepOf = [](int sample) { return (sample + kStepSamples / 2) / kStepSamples; };
    for (std::size_t p = 0; p < phones.size(); ++p) {
        int viseme = VisemeOfPhoneme(phones[p].name);
        for (std::size_t next = p + 1; viseme < 0; ++next) {
            viseme = next < phones.size() ? VisemeOfPhoneme(phones[next].name) : kSil;
        }
        int first = std::clamp(stepOf(phones[p].sample), 0, steps);
        const int last =
            std::clamp(p + 1 < phones.size() ? stepOf(phones[p + 1].sample) : steps, 0, steps);
        if (IsStop(phones[p].name)) {
            const int earliest = p > 0 ? stepOf(phones[p - 1].sample) + 1 : 0;
            for (int back = 1; back <= kLongestClosureSteps && first - 1 >= earliest; ++back) {
                if (levels[static_cast<std::size_t>(first - 1)] > peak - kClosureBelowPeakDb) {
                    break;
                }
                --first;
            }
        }
        for (int s = first; s < last; ++s) {
            truth[static_cast<std::size_t>(s)] = viseme;
        }
    }
    return truth;
}

void AppendUtterance(LabelledRecording& recording, const Utterance& utterance, int pauseMs) {
    const std::vector<int> truth = TruthSteps(utterance);
    recording.samples.insert(
        recording.samples.end(), utterance.samples.begin(),
        utterance.samples.begin() + static_cast<std::ptrdiff_t>(truth.size() * kStepSamples));
    recording.truth.insert(recording.truth.end(), truth.begin(), truth.end());
    const int pauseSteps = std::max(0, pauseMs / 10);
    recording.samples.insert(recording.samples.end(),
                             static_cast<std::size_t>(pauseSteps) * kStepSamples, 0);
    recording.truth.insert(recording.truth.end(), static_cast<std::size_t>(pauseSteps), kSil);
}

void AddNoise(std::vector<std::int16_t>& samples, double snrDb, std::uint32_t seed) {
    const std::vector<float> levels = StepLevels(samples);
    if (levels.empty()) {
        return;
    }
    const float peak = *std::max_element(levels.begin(), levels.end());
    double power = 0.0;
    int active = 0;
    for (float level : levels) {
        if (level > peak - kActiveBelowPeakDb) {
            power += std::pow(10.0, level / 10.0);
            ++active;
        }
    }
    if (active == 0) {
        return;
    }
    power /= active;
    const double sigma = std::sqrt(power / std::pow(10.0, snrDb / 10.0)) * 32768.0;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (auto& sample : samples) {
        sample = static_cast<std::int16_t>(
            std::clamp(std::lround(sample + noise(random)), -32768L, 32767L));
    }
}

}  // namespace zo::syncrt
