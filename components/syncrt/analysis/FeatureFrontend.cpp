/*
 * Turns each 10 ms hop of 16 kHz samples into a level in dB and 13 cepstral coefficients. The
 * constructor builds the Hamming window, the triangular mel filters with the bin range each one
 * covers, and the cosine-transform rows, then calls Reset to clear the sliding window and the
 * noise minima. Each Push shifts the hop into the 400-sample window, pre-emphasises and windows it
 * into a zero-padded 512-sample frame, takes its power spectrum, sums each band, subtracts that
 * band's tracked noise, and transforms the log bands into the cepstrum.
 */
#include "components/syncrt/analysis/FeatureFrontend.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zo::syncrt {

namespace {

constexpr float kPreEmphasis = 0.97f;
constexpr float kLowHz = 80.0f;
constexpr float kHighHz = 7600.0f;
// Keeps the logarithms finite on digital silence; about -100 dB per band.
constexpr float kBandFloor = 1e-7f;
// The lowest power of a band over a second or so lies below the noise's
// average; this brings it up to it.
constexpr float kLowestToAverage = 1.5f;
// What remains of a band after the noise is taken out, at the least, as a
// share of the noise: the band never falls into a hole that noise alone fills.
constexpr float kNoiseFloorShare = 0.1f;
// Marks "no minimum yet": any real band power is smaller, so the first frame after Reset, or after
// a stretch ends, becomes the minimum at once.
constexpr float kUnknown = 1e30f;

float HzToMel(float hz) {
    return 2595.0f * std::log10(1.0f + hz / 700.0f);
}

float MelToHz(float mel) {
    return 700.0f * (std::pow(10.0f, mel / 2595.0f) - 1.0f);
}

}  // namespace

FeatureFrontend::FeatureFrontend() {
    for (int i = 0; i < kWindow; ++i) {
        // The ends weigh 0.08 and the centre nearly 1.
        m_hamming[static_cast<std::size_t>(i)] =
            static_cast<float>(0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / (kWindow - 1)));
    }
    const float lowMel = HzToMel(kLowHz);
    const float highMel = HzToMel(kHighHz);
    std::array<float, kBands + 2> edgesHz{};
    // There are kBands + 2 edges, equally spaced in mel from 80 to 7600 Hz. Band b rises from edge
    // b, peaks at edge b + 1 and falls to edge b + 2, so neighbouring triangles overlap by half.
    for (int i = 0; i < kBands + 2; ++i) {
        edgesHz[static_cast<std::size_t>(i)] =
            MelToHz(lowMel + (highMel - lowMel) * static_cast<float>(i) / (kBands + 1));
    }
    const float binHz = static_cast<float>(kSampleRate) / PowerSpectrum::kSize;
    for (int b = 0; b < kBands; ++b) {
        const float left = edgesHz[static_cast<std::size_t>(b)];
        const float centre = edgesHz[static_cast<std::size_t>(b + 1)];
        const float right = edgesHz[static_cast<std::size_t>(b + 2)];
        auto& filter = m_filters[static_cast<std::size_t>(b)];
        // first and last start past either end, so a band whose triangle catches no bin keeps an
        // empty range and sums to zero in Push.
        int first = PowerSpectrum::kBins;
        int last = -1;
        for (int k = 0; k < PowerSpectrum::kBins; ++k) {
            const float hz = static_cast<float>(k) * binHz;
            float w = 0.0f;
            if (hz > left && hz <= centre) {
                w = (hz - left) / (centre - left);
            } else if (hz > centre && hz < right) {
                w = (right - hz) / (right - centre);
            }
            filter[static_cast<std::size_t>(k)] = w;
            if (w > 0.0f) {
                first = std::min(first, k);
                last = std::max(last, k);
            }
        }
        m_firstBin[static_cast<std::size_t>(b)] = first;
        m_lastBin[static_cast<std::size_t>(b)] = last;
    }
    for (int c = 0; c < FrameFeatures::kCepstra; ++c) {
        for (int b = 0; b < kBands; ++b) {
            m_dct[static_cast<std::size_t>(c)][static_cast<std::size_t>(b)] = static_cast<float>(
                std::sqrt(2.0 / kBands) * std::cos(std::numbers::pi * c * (b + 0.5) / kBands));
        }
    }
    Reset();
}

void FeatureFrontend::Reset() {
    m_history.fill(0.0f);
    m_currentLowest.fill(kUnknown);
    m_lastLowest.fill(kUnknown);
    m_noiseFrame = 0;
}

void FeatureFrontend::Push(const float* hop, FrameFeatures& out) {
    // Slides the window back one hop and appends the new one; after Reset the older part is still
    // zeros, so the first few frames see partial silence.
    std::copy(m_history.begin() + kHop, m_history.end(), m_history.begin());
    std::copy(hop, hop + kHop, m_history.end() - kHop);

    double energy = 0.0;
    // Pre-emphasis starts afresh in every window, so a window is analysed the
    // same way whatever came before it.
    float previous = m_history[0];
    // The 112 samples past kWindow stay zero, so the 512-point transform sees a zero-padded
    // window.
    m_frame.fill(0.0f);
    for (int i = 0; i < kWindow; ++i) {
        const float x = m_history[static_cast<std::size_t>(i)];
        energy += static_cast<double>(x) * x;
        const float emphasised = x - kPreEmphasis * previous;
        previous = x;
        m_frame[static_cast<std::size_t>(i)] = emphasised * m_hamming[static_cast<std::size_t>(i)];
    }
    // Mean square of the raw window: the 1e-10 bounds silence at -100 dB, and a full-scale sine
    // gives about -3 dB.
    out.levelDb = static_cast<float>(10.0 * std::log10(energy / kWindow + 1e-10));

    m_spectrum.Power(m_frame, m_power);
    std::array<float, kBands> logBands{};
    for (int b = 0; b < kBands; ++b) {
        const auto& filter = m_filters[static_cast<std::size_t>(b)];
        float sum = 0.0f;
        for (int k = m_firstBin[static_cast<std::size_t>(b)];
             k <= m_lastBin[static_cast<std::size_t>(b)]; ++k) {
            sum += filter[static_cast<std::size_t>(k)] * m_power[static_cast<std::size_t>(k)];
        }
        auto& current = m_currentLowest[static_cast<std::size_t>(b)];
        // On the first frame after Reset, current becomes sum, so noise is 1.5 * sum and clean is
        // floored at 0.15 * sum.
        current = std::min(current, sum);
        const float noise =
            kLowestToAverage * std::min(current, m_lastLowest[static_cast<std::size_t>(b)]);
        const float clean = std::max(sum - noise, kNoiseFloorShare * noise);
        logBands[static_cast<std::size_t>(b)] = std::log(clean + kBandFloor);
    }
    // Every kNoiseFrames hops (600 ms) the stretch ends and its minimum becomes the last one. Once
    // two stretches have passed, the noise estimate covers the last 60 to 120 frames.
    if (++m_noiseFrame == kNoiseFrames) {
        m_noiseFrame = 0;
        m_lastLowest = m_currentLowest;
        m_currentLowest.fill(kUnknown);
    }
    for (int c = 0; c < FrameFeatures::kCepstra; ++c) {
        const auto& row = m_dct[static_cast<std::size_t>(c)];
        float sum = 0.0f;
        for (int b = 0; b < kBands; ++b) {
            sum += row[static_cast<std::size_t>(b)] * logBands[static_cast<std::size_t>(b)];
        }
        out.cepstrum[static_cast<std::size_t>(c)] = sum;
    }
}

}  // namespace zo::syncrt
