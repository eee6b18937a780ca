/*
 * Tests Resample with half-second tones. Tones the output can carry must keep their level within 5
 * % and their frequency within 2 %, and tones above the new 8 kHz Nyquist rate must fall below 1 %
 * of their level. Empty input and non-positive rates give nothing, and equal rates give a copy.
 */
#include "components/syncrt/analysis/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zo::syncrt {
namespace {

std::vector<std::int16_t> Tone(double hz, int rate, double seconds, double amplitude) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * seconds));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2.0 * std::numbers::pi * hz * i / rate)));
    }
    return samples;
}

// Root mean square away from the edges, where the filter lacks input.
double Rms(const std::vector<std::int16_t>& samples) {
    double sum = 0.0;
    // Skips a tenth at each end, where the filter lacks input; for 8000 samples that is 800 on
    // each side.
    const std::size_t edge = samples.size() / 10;
    for (std::size_t i = edge; i < samples.size() - edge; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(samples.size() - 2 * edge));
}

TEST(Resampler, KeepsWhatTheNewRateCarriesAndRemovesTheRest) {
    struct Case {
        int from, to;
        double hz;
        bool kept;
    };
    for (const Case& c : {Case{44100, 16000, 1000.0, true}, Case{22050, 16000, 5000.0, true},
                          Case{8000, 16000, 3000.0, true}, Case{48000, 16000, 6500.0, true},
                          Case{44100, 16000, 11000.0, false}, Case{48000, 16000, 9000.0, false}}) {
        const auto in = Tone(c.hz, c.from, 0.5, 10000.0);
        const auto out = Resample(in, c.from, c.to);
        // Matches the truncation in Resample: 22050 samples at 44100 become 8000 at 16000.
        EXPECT_EQ(out.size(), in.size() * static_cast<std::size_t>(c.to) / c.from);
        const double gain = Rms(out) / Rms(in);
        if (c.kept) {
            EXPECT_NEAR(gain, 1.0, 0.05) << c.from << " -> " << c.to << " at " << c.hz;
            // Same frequency: as many upward zero crossings per second.
            int crossings = 0;
            for (std::size_t i = 1; i < out.size(); ++i) {
                // Counts only upward crossings, one per cycle, so over 0.5 s twice the count is
                // the frequency.
                crossings += out[i - 1] < 0 && out[i] >= 0;
            }
            EXPECT_NEAR(crossings / 0.5, c.hz, c.hz * 0.02);
        } else {
            // 0.01 in amplitude is 40 dB down.
            EXPECT_LT(gain, 0.01) << c.from << " -> " << c.to << " at " << c.hz;
        }
    }
}

TEST(Resampler, EmptyInputAndBadRatesGiveNothing) {
    const std::vector<std::int16_t> some(100, 5);
    EXPECT_TRUE(Resample({}, 44100, 16000).empty());
    EXPECT_TRUE(Resample(some, 0, 16000).empty());
    EXPECT_TRUE(Resample(some, 44100, -1).empty());
    EXPECT_EQ(Resample(some, 16000, 16000), some);
}

}  // namespace
}  // namespace zo::syncrt
