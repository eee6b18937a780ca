/*
 * Checks PowerSpectrum against a direct double-precision DFT on four frames: a constant, a sine of
 * exactly 32 cycles, a cosine falling halfway between the two highest bins, and uniform noise.
 */
#include "components/syncrt/analysis/Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace zo::syncrt {
namespace {

constexpr int kN = PowerSpectrum::kSize;

// The definition, term by term, to hold the fast transform against.
std::array<float, PowerSpectrum::kBins> SlowPower(const std::array<float, kN>& frame) {
    std::array<float, PowerSpectrum::kBins> power{};
    for (int k = 0; k < PowerSpectrum::kBins; ++k) {
        std::complex<double> sum;
        for (int n = 0; n < kN; ++n) {
            sum += static_cast<double>(frame[static_cast<std::size_t>(n)]) *
                   std::polar(1.0, -2.0 * std::numbers::pi * k * n / kN);
        }
        power[static_cast<std::size_t>(k)] = static_cast<float>(std::norm(sum));
    }
    return power;
}

TEST(PowerSpectrum, MatchesTheDefinitionForTonesDcAndNoise) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::array<std::array<float, kN>, 4> frames{};
    for (int n = 0; n < kN; ++n) {
        const auto i = static_cast<std::size_t>(n);
        // A constant 0.25 puts all its power in bin 0: (0.25 * 512)^2 = 16384.
        frames[0][i] = 0.25f;
        frames[1][i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 32 * n / kN));
        frames[2][i] = static_cast<float>(std::cos(2.0 * std::numbers::pi * 255.5 * n / kN));
        frames[3][i] = uniform(random);
    }
    PowerSpectrum fast;
    for (const auto& frame : frames) {
        std::array<float, PowerSpectrum::kBins> power{};
        fast.Power(frame, power);
        const auto expected = SlowPower(frame);
        for (int k = 0; k < PowerSpectrum::kBins; ++k) {
            const float want = expected[static_cast<std::size_t>(k)];
            // The tolerance is 0.1 % relative for large bins and 0.001 absolute near zero, so the
            // empty bins of the constant and the sine must come out near 0 as well.
            EXPECT_NEAR(power[static_cast<std::size_t>(k)], want, 1e-3f * (1.0f + want))
                << "bin " << k;
        }
    }
}

}  // namespace
}  // namespace zo::syncrt
