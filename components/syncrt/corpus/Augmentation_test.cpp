#include "components/syncrt/corpus/Augmentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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

// Power of the samples at one frequency, against the power of the whole.
double ShareAt(const std::vector<double>& x, double hz) {
    double re = 0.0, im = 0.0, total = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double phase = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / 16000.0;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
        total += x[i] * x[i];
    }
    return 2.0 * (re * re + im * im) / static_cast<double>(x.size()) / total;
}

TEST(Augmentation, BackgroundsRepeatForTheirSeedAndDifferForAnother) {
    const std::vector<std::int16_t> talker = Sine(300.0, 8000);
    const std::vector<const std::vector<std::int16_t>*> talkers = {&talker, &talker};
    const std::pair<const char*, std::function<std::vector<double>(std::uint32_t)>> kinds[] = {
        {"hum and fan", [](std::uint32_t seed) { return HumAndFan(16000, seed); }},
        {"typing", [](std::uint32_t seed) { return Typing(16000, seed); }},
        {"babble", [&](std::uint32_t seed) { return Babble(talkers, 16000, seed); }},
    };
    for (const auto& [name, make] : kinds) {
        SCOPED_TRACE(name);
        const std::vector<double> first = make(5);
        ASSERT_EQ(first.size(), 16000u);
        EXPECT_EQ(make(5), first);
        EXPECT_NE(make(6), first);
    }
}

// Hum: most of the power on the mains frequency and its harmonics, 50 or 60
// Hz, and the fan's rush under it.
TEST(Augmentation, HumSitsOnTheMainsFrequency) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        const std::vector<double> hum = HumAndFan(16000, seed);
        const double mains = std::max(ShareAt(hum, 50.0), ShareAt(hum, 60.0));
        EXPECT_GT(mains + std::max(ShareAt(hum, 150.0), ShareAt(hum, 180.0)), 0.05);
        EXPECT_GT(mains, 20.0 * ShareAt(hum, 55.0));
        EXPECT_LT(mains, 0.95);  // the fan is heard too
    }
}

// Typing: a few clicks a second, each short: most of the power lies in a
// small share of the time.
TEST(Augmentation, TypingIsShortClicks) {
    const std::vector<double> typing = Typing(4 * 16000, 3);
    std::vector<double> steps;
    for (std::size_t s = 0; s + kStepSamples <= typing.size(); s += kStepSamples) {
        double power = 0.0;
        for (std::size_t i = s; i < s + kStepSamples; ++i) {
            power += typing[i] * typing[i];
        }
        steps.push_back(power);
    }
    std::vector<double> sorted = steps;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    double total = 0.0, loudest = 0.0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        total += sorted[i];
        loudest += i < sorted.size() / 10 ? sorted[i] : 0.0;
    }
    EXPECT_GT(loudest / total, 0.8);
    // Clicks: steps 20 dB above the quiet between them, counted once each.
    const double quiet = sorted[sorted.size() / 2];
    int clicks = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        clicks += steps[i] > 100.0 * quiet && (i == 0 || steps[i - 1] <= 100.0 * quiet);
    }
    EXPECT_GE(clicks, 8);   // at least two a second
    EXPECT_LE(clicks, 80);  // and never a continuous rattle
}

// Babble: every talker is heard at the same speech power, however loud its
// recording.
TEST(Augmentation, BabbleHearsEveryTalkerAlike) {
    const std::vector<std::int16_t> soft = Sine(300.0, 16000, 500.0);
    const std::vector<std::int16_t> loud = Sine(2000.0, 16000, 12000.0);
    const std::vector<const std::vector<std::int16_t>*> talkers = {&soft, &loud};
    const std::vector<double> babble = Babble(talkers, 16000, 1);
    const double softShare = ShareAt(babble, 300.0);
    const double loudShare = ShareAt(babble, 2000.0);
    EXPECT_NEAR(10.0 * std::log10(softShare / loudShare), 0.0, 1.0);
    EXPECT_GT(softShare + loudShare, 0.95);
}

}  // namespace
}  // namespace zo::syncrt
