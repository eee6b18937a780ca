/*
 * Turns synthesised utterances into per-step viseme labels and builds noisy test recordings from
 * them. StepLevels gives the dB level of each 160-sample step. TruthSteps maps each phone to a
 * viseme by the utterance's phone set and paints it over the steps from its start to the next
 * phone's start, pulling espeak stops back over a quiet closure. AppendUtterance joins audio cut
 * to whole steps with its labels and a silent pause. AddNoise uses ColouredNoise for seeded noise
 * and MixAtSnr to scale it so the speech-to-noise power ratio meets a dB target, with speech power
 * from SpeechPower.
 */
#include "components/syncrt/speech/GroundTruth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include "components/syncrt/analysis/Visemes.h"
#include "components/syncrt/speech/PhonemeVisemes.h"

namespace zo::syncrt {

namespace {

// A step counts as closure silence only if it is at least 35 dB below the utterance's loudest
// step, and at most 15 such steps (150 ms) are given to a stop. SpeechPower counts steps within 40
// dB of the peak as speech.
constexpr float kClosureBelowPeakDb = 35.0f;
constexpr int kLongestClosureSteps = 15;
constexpr float kActiveBelowPeakDb = 40.0f;

// The espeak set, like any value not matched above, uses the espeak phoneme mapping.
int VisemeOf(PhoneSet set, std::string_view phone) {
    switch (set) {
        case PhoneSet::kArpabet:
            return VisemeOfArpabetPhone(phone);
        case PhoneSet::kSampa:
            return VisemeOfSampaPhone(phone);
        case PhoneSet::kEspeak:
            break;
    }
    return VisemeOfPhoneme(phone);
}

}  // namespace

// Each whole step's mean square is taken against full scale and turned into dB; a trailing partial
// step is dropped. The 1e-10 floor makes an all-zero step -100 dB instead of minus infinity. A
// steady ±8000 gives (8000/32768)² ≈ 0.0596, about -12.2 dB.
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

    // Rounds a sample index to the nearest step boundary, so sample 2480 (step 15.5) gives step
    // 16.
    auto stepOf = [](int sample) { return (sample + kStepSamples / 2) / kStepSamples; };
    for (std::size_t p = 0; p < phones.size(); ++p) {
        int viseme = VisemeOf(utterance.phoneSet, phones[p].name);
        // A breath (viseme -1) takes the viseme of the first later phone that has one, or kSil
        // when none follows.
        for (std::size_t next = p + 1; viseme < 0; ++next) {
            viseme = next < phones.size() ? VisemeOf(utterance.phoneSet, phones[next].name) : kSil;
        }
        int first = std::clamp(stepOf(phones[p].sample), 0, steps);
        const int last =
            std::clamp(p + 1 < phones.size() ? stepOf(phones[p + 1].sample) : steps, 0, steps);
        // Voices built from recordings label a stop from its closure on; only
        // the espeak-ng events come at the release.
        if (utterance.phoneSet == PhoneSet::kEspeak && IsStop(phones[p].name)) {
            // The stop may not reach back past the step after the previous phone's start, so that
            // phone keeps at least one step.
            const int earliest = p > 0 ? stepOf(phones[p - 1].sample) + 1 : 0;
            // Worked case: a loud vowel in steps 0-9 (about -12 dB), silence in steps 10-15 (-100
            // dB), and "p" at step 16. Steps 15 down to 10 are all below -47 dB, so first moves to
            // 10 and stops at loud step 9.
            for (int back = 1; back <= kLongestClosureSteps && first - 1 >= earliest; ++back) {
                if (levels[static_cast<std::size_t>(first - 1)] > peak - kClosureBelowPeakDb) {
                    break;
                }
                --first;
            }
        }
        // Phones are painted in order, so a stop pulled back overwrites the tail already given to
        // the phone before it.
        for (int s = first; s < last; ++s) {
            truth[static_cast<std::size_t>(s)] = viseme;
        }
    }
    return truth;
}

// The audio is cut to truth.size() whole steps so samples and labels stay aligned. The pause is
// pauseMs/10 steps, rounded down: 25 ms gives 2 steps and a negative value gives none.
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

// Returns the mean of the linear powers (fractions of full scale) of the steps within 40 dB of the
// peak, so long silences do not lower it; it is 0 for fewer than 160 samples.
double SpeechPower(std::span<const std::int16_t> samples) {
    const std::vector<float> levels = StepLevels(samples);
    if (levels.empty()) {
        return 0.0;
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
    return active > 0 ? power / active : 0.0;
}

// The scale makes the noise's mean square equal to the speech power divided by 10^(snr/10), times
// 32768 to reach 16-bit counts. Speech of ±4000 has power ≈ 0.0149, so at 20 dB with unit-variance
// noise the scale is about 0.0122 × 32768 ≈ 400 counts. Nothing is changed when either power is
// zero, including empty noise, where max(...,1) avoids a division by zero.
void MixAtSnr(std::vector<std::int16_t>& samples, std::span<const double> noise, double snrDb) {
    const double power = SpeechPower(samples);
    double noisePower = 0.0;
    for (double n : noise) {
        noisePower += n * n;
    }
    noisePower /= static_cast<double>(std::max<std::size_t>(noise.size(), 1));
    if (power <= 0.0 || noisePower <= 0.0) {
        return;
    }
    const double scale = std::sqrt(power / std::pow(10.0, snrDb / 10.0) / noisePower) * 32768.0;
    // Only the first min(samples, noise) samples are noised, and each sum is clamped to the 16-bit
    // range.
    const std::size_t count = std::min(samples.size(), noise.size());
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(
            std::clamp(std::lround(samples[i] + scale * noise[i]), -32768L, 32767L));
    }
}

// Every colour is built from one seeded normal stream. Its absolute scale does not matter, since
// MixAtSnr normalises by the noise's own power.
std::vector<double> ColouredNoise(std::size_t count, std::uint32_t seed, NoiseColour colour) {
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<double> noise(count);
    // Pink: a sum of first-order low-passes spread over the band approximates
    // the -3 dB an octave slope. Brown: a slightly leaky integrator. Every
    // filter starts in its steady state, so the noise is as loud at the start
    // of the recording as later.
    constexpr std::array<double, 3> kPinkPoles = {0.99765, 0.96300, 0.57000};
    constexpr std::array<double, 3> kPinkGains = {0.0990460, 0.2965164, 1.0526913};
    constexpr double kBrownPole = 0.995;
    // (White noise draws nothing ahead, so a seed gives the same white noise
    // as it always has.)
    std::array<double, 3> pinkState{};
    double brownState = 0.0;
    if (colour == NoiseColour::kPink) {
        for (std::size_t i = 0; i < pinkState.size(); ++i) {
            // Each pink filter state x = a·x + g·w has steady-state spread g/sqrt(1 - a²), so it
            // starts with a draw of that spread.
            pinkState[i] =
                white(random) * kPinkGains[i] / std::sqrt(1.0 - kPinkPoles[i] * kPinkPoles[i]);
        }
    } else if (colour == NoiseColour::kBrown) {
        // With pole 0.995 the steady-state variance is 1/(1 - 0.990025) ≈ 100, so the brown state
        // starts with a standard deviation of about 10.
        brownState = white(random) / std::sqrt(1.0 - kBrownPole * kBrownPole);
    }
    for (auto& n : noise) {
        const double w = white(random);
        switch (colour) {
            case NoiseColour::kWhite:
                n = w;
                break;
            case NoiseColour::kPink:
                n = w * 0.1848;
                for (std::size_t i = 0; i < pinkState.size(); ++i) {
                    pinkState[i] = kPinkPoles[i] * pinkState[i] + w * kPinkGains[i];
                    n += pinkState[i];
                }
                break;
            case NoiseColour::kBrown:
                brownState = kBrownPole * brownState + w;
                n = brownState;
                break;
        }
    }
    return noise;
}

void AddNoise(std::vector<std::int16_t>& samples, double snrDb, std::uint32_t seed,
              NoiseColour colour) {
    // The noise is made as long as the samples, so every sample receives noise.
    MixAtSnr(samples, ColouredNoise(samples.size(), seed, colour), snrDb);
}

}  // namespace zo::syncrt
