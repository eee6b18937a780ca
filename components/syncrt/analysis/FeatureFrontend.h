#pragma once

#include <array>

#include "components/syncrt/analysis/Fft.h"

namespace zo::syncrt {

// What one 10 ms step of 16 kHz voice looks like to the classifier: the
// mel-frequency cepstrum of the 25 ms window that ends with the step, with the
// steady noise of the room taken out of each band, and the window's level in
// dB relative to full scale.
struct FrameFeatures {
    static constexpr int kCepstra = 13;
    std::array<float, kCepstra> cepstrum{};
    float levelDb = 0.0f;
};

// Turns a stream of 16 kHz samples, one hop at a time, into FrameFeatures.
// Holds the last window of samples; allocates nothing after construction.
class FeatureFrontend {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kHop = 160;     // 10 ms
    static constexpr int kWindow = 400;  // 25 ms
    static constexpr int kBands = 26;

    FeatureFrontend();

    // Forgets the samples seen so far (the window starts out silent) and the noise.
    void Reset();

    // Takes kHop samples scaled to [-1, 1] and describes the window ending with them.
    void Push(const float* hop, FrameFeatures& out);

private:
    PowerSpectrum m_spectrum;
    std::array<float, kWindow> m_history{};
    std::array<float, kWindow> m_hamming{};
    std::array<float, PowerSpectrum::kSize> m_frame{};
    std::array<float, PowerSpectrum::kBins> m_power{};
    // Triangular mel filters as (first bin, weights) rows over the power bins.
    std::array<std::array<float, PowerSpectrum::kBins>, kBands> m_filters{};
    std::array<int, kBands> m_firstBin{};
    std::array<int, kBands> m_lastBin{};
    std::array<std::array<float, kBands>, FrameFeatures::kCepstra> m_dct{};
    // The noise of each band: its lowest power over the current and the last
    // stretch of kNoiseFrames (speech always has quiet moments; steady noise
    // is never quieter than itself).
    static constexpr int kNoiseFrames = 60;
    std::array<float, kBands> m_currentLowest{};
    std::array<float, kBands> m_lastLowest{};
    int m_noiseFrame = 0;
};

}  // namespace zo::syncrt
