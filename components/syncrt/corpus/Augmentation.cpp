/*
 * Changes labelled 16 kHz recordings to sound like other speakers, microphones and rooms, and
 * makes background sounds to mix under them. The speed change resamples the samples and remaps the
 * per-step truth onto the new timeline. The microphone colour runs each sample through a high-pass
 * Biquad, a low-pass Biquad and a first-order shelf, in that order. The reverberation runs four
 * combs in parallel and two all-passes in series. Filter state lives in locals, so each call
 * starts from silence; the backgrounds take their randomness from generators seeded from the
 * caller's seed.
 */
#include "components/syncrt/corpus/Augmentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

#include "components/syncrt/analysis/Resampler.h"

namespace zo::syncrt {

namespace {

// Every function here assumes 16 kHz samples: the filter corners, comb lengths and background
// timings are all reckoned at this rate.
constexpr double kRate = 16000.0;

// Rounds to the nearest integer and clamps to the int16 range, so peaks past full scale clip
// instead of wrapping round.
std::int16_t ToSample(double x) {
    return static_cast<std::int16_t>(std::clamp(std::lround(x), -32768L, 32767L));
}

// A second-order section after the well-known cookbook formulas.
struct Biquad {
    // Coefficients are stored already divided by a0, so Step needs no a0; the defaults pass the
    // input through unchanged.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The last two inputs and outputs persist between Step calls, so one Biquad must see one
    // stream's samples in order.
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
    // With factor 1.14, asIfRate is 18240, so the output has about 16000/18240 ≈ 0.88 times as
    // many samples.
    out.samples = Resample(in.samples, asIfRate, static_cast<int>(kRate));
    const std::size_t steps = out.samples.size() / kStepSamples;
    // Trimmed to whole steps so that each label covers exactly kStepSamples samples.
    out.samples.resize(steps * kStepSamples);
    out.truth.resize(steps);
    for (std::size_t s = 0; s < steps; ++s) {
        // Each output step takes the label of the input step under its centre: with factor 1.14,
        // step 10 reads input step floor(10.5 × 1.14) = 11; the index is clamped to the last
        // label.
        const auto from = static_cast<std::size_t>((static_cast<double>(s) + 0.5) * factor);
        out.truth[s] = in.truth[std::min(from, in.truth.size() - 1)];
    }
    return out;
}

void ColourAsMicrophone(std::vector<std::int16_t>& samples, double lowHz, double highHz,
                        double tiltDb) {
    Biquad high = Biquad::Pass(lowHz, true);
    // Caps the low-pass corner at 7200 Hz, below the 8 kHz Nyquist frequency.
    Biquad low = Biquad::Pass(std::min(highHz, kRate * 0.45), false);
    // A first-order shelf: x + g (x - lowpassed x) lifts the band above its
    // corner by about tiltDb per octave for small tilts.
    const double g = std::pow(10.0, tiltDb / 20.0) - 1.0;
    // Pole of a one-pole low-pass with a 1 kHz corner, about 0.675; smooth follows the band below
    // 1 kHz, so x − smooth is roughly the band above it.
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
        // A trip round a comb takes length/16000 seconds, so rt60 seconds make rt60·16000/length
        // trips and the gain raised to that count is 10^-3, 60 dB down; length 557 with rt60 0.5
        // gives about 0.62.
        gains[c] = std::pow(10.0, -3.0 * kCombs[c] / (rt60 * kRate));
    }
    std::array<std::vector<double>, 2> passes;
    for (std::size_t a = 0; a < kAllPasses.size(); ++a) {
        passes[a].assign(static_cast<std::size_t>(kAllPasses[a]), 0.0);
    }
    // One running index serves every delay line, each taking it modulo its own length as a
    // circular buffer.
    std::size_t at = 0;
    for (auto& sample : samples) {
        const double x = sample;
        double tail = 0.0;
        for (std::size_t c = 0; c < kCombs.size(); ++c) {
            auto& line = combs[c];
            const std::size_t i = at % line.size();
            const double delayed = line[i];
            // Feeding the delayed value back makes each sound repeat every comb length, falling by
            // the gain each time.
            line[i] = x + gains[c] * delayed;
            tail += delayed;
        }
        tail *= 0.25;
        for (auto& line : passes) {
            const std::size_t i = at % line.size();
            const double delayed = line[i];
            // The line stores the input plus 0.7 times its delayed value, and the output is the
            // delayed value minus 0.7 times that, spreading the echoes in time.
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
    // Resampling can change the count slightly; the result is cut or zero-padded back to the
    // input's length so anything aligned to it still fits.
    samples.resize(length, 0);
}

std::vector<double> HumAndFan(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double mainsHz = unit(random) < 0.5 ? 50.0 : 60.0;
    constexpr int kHarmonics = 8;
    std::array<double, kHarmonics> amplitude{}, phase{};
    for (int h = 0; h < kHarmonics; ++h) {
        // Odd harmonics are strong in transformer hum; all fall off with order.
        const double strength = (h % 2 == 0 ? 1.0 : 0.4) / (1.0 + h);
        // Index h is harmonic h+1: the fundamental has strength 1, the second 0.2, the third 1/3;
        // each is then scaled by a random 0.3 to 1.
        amplitude[static_cast<std::size_t>(h)] = strength * (0.3 + 0.7 * unit(random));
        phase[static_cast<std::size_t>(h)] = 2.0 * std::numbers::pi * unit(random);
    }
    // The fan: pink-ish noise, its level swaying at a fraction of a hertz.
    const std::vector<double> rush = ColouredNoise(count, seed ^ 0x5bd1e995u, NoiseColour::kPink);
    const double swayHz = 0.3 + 1.5 * unit(random);
    const double sway = 0.2 + 0.3 * unit(random);
    const double humShare = 0.2 + 0.6 * unit(random);
    double humPower = 0.0;
    for (double a : amplitude) {
        // A sine of amplitude a has mean power a²/2; this sum is never zero, since every amplitude
        // is above zero.
        humPower += a * a / 2.0;
    }
    double rushPower = 0.0;
    for (double r : rush) {
        rushPower += r * r;
    }
    // Mean power per sample of the rush, with the count and the result floored so neither an empty
    // nor a silent rush divides by zero.
    rushPower = std::max(rushPower / static_cast<double>(std::max<std::size_t>(count, 1)), 1e-12);
    // These give the hum a mean power of humShare and the rush 1 − humShare before the sway: with
    // humShare 0.5, each gets 0.5.
    const double humGain = std::sqrt(humShare / humPower);
    const double rushGain = std::sqrt((1.0 - humShare) / rushPower);
    std::vector<double> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double hum = 0.0;
        for (int h = 0; h < kHarmonics; ++h) {
            const auto k = static_cast<std::size_t>(h);
            hum +=
                amplitude[k] * std::sin(2.0 * std::numbers::pi * mainsHz * (h + 1) * t + phase[k]);
        }
        // The fan's level swings around 1 by ±sway, e.g. between 0.8 and 1.2 for sway 0.2.
        const double level = 1.0 + sway * std::sin(2.0 * std::numbers::pi * swayHz * t);
        out[i] = humGain * hum + rushGain * level * rush[i];
    }
    return out;
}

std::vector<double> Typing(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<double> out = ColouredNoise(count, seed ^ 0x9e3779b9u, NoiseColour::kPink);
    for (double& x : out) {
        x *= 0.01;  // the room, 40 dB under a click
    }
    const double keysPerSecond = 3.0 + 6.0 * unit(random);
    // Exponential gaps make key times random at a steady mean rate: at 6 keys a second the mean
    // gap is about 167 ms.
    std::exponential_distribution<double> gap(keysPerSecond);
    auto click = [&](std::size_t at, double amplitude) {
        // A few milliseconds of bright noise (first difference of white)
        // dying away.
        const double decayMs = 1.5 + 4.0 * unit(random);
        // Five time constants long, where the envelope has fallen to e^-5, under 1%: a 2 ms decay
        // has a 32-sample time constant and lasts 160 samples.
        const auto length = static_cast<std::size_t>(decayMs * 5.0 * kRate / 1000.0);
        double previous = 0.0;
        for (std::size_t i = 0; i < length && at + i < count; ++i) {
            const double w = white(random);
            const double envelope = std::exp(-static_cast<double>(i) / (decayMs * kRate / 1000.0));
            // Subtracting 0.7 of the previous draw damps the lows and lifts the highs, giving the
            // bright click.
            out[at + i] += amplitude * envelope * (w - 0.7 * previous);
            previous = w;
        }
    };
    double t = gap(random);
    while (true) {
        // The loop ends at the first key time past the end; a key-up click may still start past
        // count, and the bound in click then writes nothing.
        const auto at = static_cast<std::size_t>(t * kRate);
        if (at >= count) {
            break;
        }
        const double amplitude = 0.3 + 0.7 * unit(random);
        click(at, amplitude);
        // Half the keys click again 60 to 160 ms later at half amplitude.
        if (unit(random) < 0.5) {
            click(at + static_cast<std::size_t>((0.06 + 0.1 * unit(random)) * kRate),
                  0.5 * amplitude);
        }
        t += gap(random);
    }
    return out;
}

std::vector<double> Babble(std::span<const std::vector<std::int16_t>* const> talkers,
                           std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<double> out(count, 0.0);
    for (const std::vector<std::int16_t>* talker : talkers) {
        if (talker == nullptr || talker->empty()) {
            continue;
        }
        // Null, empty and silent talkers are skipped before any draw, so they take nothing from
        // the generator.
        const double power = SpeechPower(*talker);
        if (power <= 0.0) {
            continue;
        }
        // Dividing by the square root of SpeechPower gives a louder recording a smaller gain; the
        // 32768 takes samples down from int16 scale.
        const double gain = 1.0 / std::sqrt(power) / 32768.0;
        // Starts at a random sample; reading wraps to 0 at the end, so a talker shorter than count
        // repeats.
        std::size_t from = random() % talker->size();
        for (std::size_t i = 0; i < count; ++i) {
            out[i] += gain * (*talker)[from];
            from = from + 1 == talker->size() ? 0 : from + 1;
        }
    }
    return out;
}

}  // namespace zo::syncrt
