#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "components/syncrt/speech/SpeechSynthesizer.h"

namespace zo::syncrt {

inline constexpr int kStepSamples = 160;  // 10 ms at 16 kHz

// The viseme the mouth should show in each 10 ms step of an utterance, judged
// at the middle of the step from the phonemes the synthesiser spoke. The
// closure before a stop belongs to the stop (the synthesiser reports it at
// the release); a breath "h" takes the mouth of the sound after it.
std::vector<int> TruthSteps(const Utterance& utterance);

// A recording of several utterances with its truth, one viseme per 10 ms step.
struct LabelledRecording {
    std::vector<std::int16_t> samples;
    std::vector<int> truth;
};

// Appends an utterance (cut to whole steps) and then a pause of silence, as
// between sentences in conversation; the synthesiser itself leaves almost none.
void AppendUtterance(LabelledRecording& recording, const Utterance& utterance, int pauseMs);

// The spectrum of added noise: flat (white), falling 3 dB an octave (pink, like
// a fan or a room) or 6 dB an octave (brown, like traffic or wind rumble).
enum class NoiseColour { kWhite, kPink, kBrown };

// The power of speech (mean square against full scale) where the recording
// is not silent: over the 10 ms steps within 40 dB of the loudest.
double SpeechPower(std::span<const std::int16_t> samples);

// Adds noise (any scale; as long as samples or shorter) at the given ratio of
// speech power to noise power in dB.
void MixAtSnr(std::vector<std::int16_t>& samples, std::span<const double> noise, double snrDb);

// Noise of the colour, count samples long; same seed, same noise. Every filter
// starts in its steady state, so the noise is as loud at the start as later.
std::vector<double> ColouredNoise(std::size_t count, std::uint32_t seed, NoiseColour colour);

// Adds noise at the given ratio of speech power to noise power in dB; speech
// power is measured where the utterance is not silent. Same seed, same noise.
void AddNoise(std::vector<std::int16_t>& samples, double snrDb, std::uint32_t seed,
              NoiseColour colour = NoiseColour::kWhite);

// Level of each 10 ms step in dB relative to full scale.
std::vector<float> StepLevels(std::span<const std::int16_t> samples);

}  // namespace zo::syncrt
