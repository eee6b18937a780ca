#include "components/syncrt/corpus/Augmentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "components/syncrt/analysis/Resampler.h"

namespace zo::syncrt {

namespace {

constexpr double kRate = 16000.0;

std::int16_t ToSample(double x) {
    return static_cast<std::int16_t>(std::clamp(std::lround(x), -32768L, 32767L));
}

// A second-order section after the well-known cookbook formulas.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad Pass(double hz, bool high) {
        const double w = 2.0 * std::numbers::pi * hz / kRate;
        const double alpha = std::sin(w) / std::numbers::sqrt2;  // Q of 1/sqrt(2)
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha;
        Biquad f;
        f.b0 = (high ? (1.0 + c) : (1.0 - c)) / 2.0 / a0;
        f.b1 = (high ? -(1.0 + c) : (1.0 - c)) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
        return f;
    }

    double Step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

}  // namespace

LabelledRecording ChangeSpeed(const LabelledRecording& in, double factor) {
    LabelledRecording out;
    // Heard at a rate factor times higher than it was made, then brought back to 16 kHz.
    const int asIfRate = static_cast<int>(std::lround(kRate * factor));
    out.samples = Resample(in.samples, asIfRate, static_cast<int>(kRate));
    const std::size_t steps = out.samples.size() / kStepSamples;
    out.samples.resize(steps * kStepSamples);
    out.truth.resize(steps);
    for (std::size_t s = 0; s < steps; ++s) {
        const auto from = static_cast<std::size_t>((static_cast<double>(s) + 0.5) * factor);
        out.truth[s] = in.truth[std::min(from, in.truth.size() - 1)];
    }
    return out;
}

void ColourAsMicrophone(std::vector<std::int16_t>& samples, double lowHz, double highHz,
                        double tiltDb) {
    Biquad high = Biquad::Pass(lowHz, true);
    Biquad low = Biquad::Pass(std::min(highHz, kRate * 0.45), false);
    // A first-order shelf: x + g (x - lowpassed x) lifts the band above its
    // corner by about tiltDb per octave for small tilts.
    const double g = std::pow(10.0, tiltDb / 20.0) - 1.0;
    const double pole = std::exp(-2.0 * std::numbers::pi * 1000.0 / kRate);
    double smooth = 0.0;
    for (auto& sample : samples) {
        double x = low.Step(high.Step(sample));
        smooth = pole * smooth + (1.0 - pole) * x;
        x += g * (x - smooth);
        sample = ToSample(x);
    }
}

void AddReverberation(std::vector<std::int16_t>& samples, double rt60, double wet) {
    // Four parallel combs of mutually prime lengths and two all-passes in series.
    constexpr std::array<int, 4> kCombs = {557, 617, 691, 751};
    constexpr std::array<int, 2> kAllPasses = {113, 37};
    constexpr double kAllPassGain = 0.7;
    std::array<std::vector<double>, 4> combs;
    std::array<double, 4> gains{};
    for (std::size_t c = 0; c < kCombs.size(); ++c) {
        combs[c].assign(static_cast<std::size_t>(kCombs[c]), 0.0);
        gains[c] = std::pow(10.0, -3.0 * kCombs[c] / (rt60 * kRate));
    }
    std::array<std::vector<double>, 2> passes;
    for (std::size_t a = 0; a < kAllPasses.size(); ++a) {
        passes[a].assign(static_cast<std::size_t>(kAllPasses[a]), 0.0);
    }
    std::size_t at = 0;
    for (auto& sample : samples) {
        const double x = sample;
        double tail = 0.0;
        for (std::size_t c = 0; c < kCombs.size(); ++c) {
            auto& line = combs[c];
            const std::size_t i = at % line.size();
            const double delayed = line[i];
            line[i] = x + gains[c] * delayed;
            tail += delayed;
        }
        tail *= 0.25;
        for (auto& line : passes) {
            const std::size_t i = at % line.size();
            const double delayed = line[i];
            const double in = tail + kAllPassGain * delayed;
            line[i] = in;
            tail = delayed - kAllPassGain * in;
        }
        ++at;
        sample = ToSample((1.0 - wet) * x + wet * tail * 2.0);
    }
}

void ThroughHostRate(std::vector<std::int16_t>& samples) {
    const std::size_t length = samples.size();
    samples =
        Resample(Resample(samples, static_cast<int>(kRate), 48000), 48000, static_cast<int>(kRate));
    samples.resize(length, 0);
}

}  // namespace zo::syncrt
