#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "components/syncrt/speech/GroundTruth.h"

namespace zo::syncrt {

// Ways to make one labelled recording sound like another speaker, room or
// microphone, so that the estimator learns speech rather than one voice.

// Plays the recording faster (factor above 1) or slower: pitch, formants and
// tempo move together, as between a small and a tall speaker. The truth
// follows the new timeline.
LabelledRecording ChangeSpeed(const LabelledRecording& in, double factor);

// A microphone's colour: a high-pass at lowHz, a low-pass at highHz (each
// second order) and a spectral tilt in dB per octave around 1 kHz.
void ColourAsMicrophone(std::vector<std::int16_t>& samples, double lowHz, double highHz,
                        double tiltDb);

// A room: a dense reverberation that falls by 60 dB in rt60 seconds, mixed in
// at wet (0 to 1) against the direct sound.
void AddReverberation(std::vector<std::int16_t>& samples, double rt60, double wet);

// What the host does to the microphone: up to 48 kHz and back to 16 kHz.
void ThroughHostRate(std::vector<std::int16_t>& samples);

// Backgrounds besides coloured noise, count samples at 16 kHz of any scale
// (MixAtSnr sets their level); same seed, same sound.

// Mains hum (50 or 60 Hz and its harmonics) under the broadband rush of a fan
// whose speed wavers slowly.
std::vector<double> HumAndFan(std::size_t count, std::uint32_t seed);

// Typing: bright clicks of a few milliseconds at irregular times, several a
// second, each key sometimes clicking again as it comes up, over a faint room
// noise.
std::vector<double> Typing(std::size_t count, std::uint32_t seed);

// Other people talking at once: the talkers' recordings, each from a random
// place and going round when it ends, summed at equal speech power.
std::vector<double> Babble(std::span<const std::vector<std::int16_t>* const> talkers,
                           std::size_t count, std::uint32_t seed);

}  // namespace zo::syncrt
