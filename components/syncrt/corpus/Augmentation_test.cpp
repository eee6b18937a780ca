#include "components/syncrt/corpus/Augmentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "components/syncrt/analysis/Visemes.h"

namespace zo::syncrt {
namespace {

std::vector<std::int16_t> Sine(double hz, int samples, double amplitude = 8000.0) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(
            amplitude * std::sin(2.0 * std::numbers::pi * hz * i / 16000.0));
    }
    return out;
}

// Level in dB of samples [from, to), against a full-scale square.
double LevelDb(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double energy = 1e-9;
    for (std::size_t i = from; i < to && i < s.size(); ++i) {
        energy += static_cast<double>(s[i]) * s[i];
    }
    return 10.0 * std::log10(energy / static_cast<double>(to - from) / (32768.0 * 32768.0));
}

// A burst of tone labelled "aa" between silences labelled "sil": faster or
// slower, the label still lies on the burst.
TEST(Augmentation, SpeedChangesMoveTheTruthWithTheSound) {
    LabelledRecording r;
    r.samples.assign(50 * kStepSamples, 0);
    const auto tone = Sine(500.0, 30 * kStepSamples);
    std::copy(tone.begin(), tone.end(), r.samples.begin() + 10 * kStepSamples);
    r.truth.assign(50, kSil);
    std::fill(r.truth.begin() + 10, r.truth.begin() + 40, kAA);
    for (double factor : {0.88, 1.0, 1.14}) {
        SCOPED_TRACE(factor);
        const LabelledRecording out = ChangeSpeed(r, factor);
        ASSERT_EQ(out.samples.size(), out.truth.size() * kStepSamples);
        EXPECT_NEAR(static_cast<double>(out.truth.size()), 50.0 / factor, 1.0);
        int agree = 0;
        for (std::size_t s = 0; s < out.truth.size(); ++s) {
            const bool loud =
                LevelDb(out.samples, s * kStepSamples, (s + 1) * kStepSamples) > -40.0;
            agree += loud == (out.truth[s] == kAA);
        }
        EXPECT_GE(agree, static_cast<int>(out.truth.size()) - 2);
    }
}

TEST(Augmentation, MicrophoneCutsWhatLiesOutsideItsBand) {
    struct Case {
        double hz;
        double lowestDb;
        double highestDb;  // change of level through a 300 - 3400 Hz microphone
    };
    for (const Case& c :
         {Case{60.0, -100.0, -15.0}, Case{1000.0, -1.5, 1.5}, Case{7000.0, -100.0, -15.0}}) {
        SCOPED_TRACE(c.hz);
        std::vector<std::int16_t> s = Sine(c.hz, 16000);
        const double before = LevelDb(s, 4000, 16000);
        ColourAsMicrophone(s, 300.0, 3400.0, 0.0);
        const double change = LevelDb(s, 4000, 16000) - before;
        EXPECT_GT(change, c.lowestDb);
        EXPECT_LT(change, c.highestDb);
    }
    // A tilt lifts the highs against the lows.
    std::vector<std::int16_t> low = Sine(300.0, 16000), high = Sine(4000.0, 16000);
    ColourAsMicrophone(low, 60.0, 7600.0, 6.0);
    ColourAsMicrophone(high, 60.0, 7600.0, 6.0);
    EXPECT_GT(LevelDb(high, 4000, 16000) - LevelDb(low, 4000, 16000), 4.0);
}

TEST(Augmentation, ReverberationRingsOnAfterTheSoundStops) {
    std::vector<std::int16_t> s = Sine(700.0, 8000);
    s.resize(16000, 0);
    std::vector<std::int16_t> dry = s;
    AddReverberation(s, 0.5, 0.3);
    EXPECT_LT(LevelDb(dry, 8800, 9600), -100.0);
    EXPECT_GT(LevelDb(s, 8800, 9600), LevelDb(s, 2000, 8000) - 35.0);
    // Longer rooms ring longer.
    std::vector<std::int16_t> shortRoom = dry;
    AddReverberation(shortRoom, 0.15, 0.3);
    EXPECT_LT(LevelDb(shortRoom, 12000, 13000), LevelDb(s, 12000, 13000) - 10.0);
}

TEST(Augmentation, TheHostsRateConversionKeepsLengthAndSpeech) {
    std::vector<std::int16_t> s = Sine(1000.0, 16000);
    ThroughHostRate(s);
    ASSERT_EQ(s.size(), 16000u);
    const std::vector<std::int16_t> original = Sine(1000.0, 16000);
    double error = 0.0, power = 0.0;
    for (std::size_t i = 1000; i < 15000; ++i) {
        error += std::pow(static_cast<double>(s[i]) - original[i], 2.0);
        power += static_cast<double>(original[i]) * original[i];
    }
    EXPECT_LT(error / power, 0.01);
}

}  // namespace
}  // namespace zo::syncrt
