#include "tools/make-demo-assets/DemoSounds.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zo::demo {
namespace {

constexpr uint32_t kRate = 16000;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Mixes a mono buffer in floating point, then turns it into 16-bit samples.
class Mix {
public:
    explicit Mix(double seconds) : buffer_(static_cast<std::size_t>(seconds * kRate), 0.0) {}

    // A bell-like partial: struck at `start`, dying away with `decay` seconds
    // time constant.
    void Bell(double start, double frequency, double level, double decay) {
        const auto first = static_cast<std::size_t>(start * kRate);
        for (std::size_t i = first; i < buffer_.size(); ++i) {
            const double t = static_cast<double>(i - first) / kRate;
            const double attack = std::min(1.0, t / 0.004);  // no click at the strike
            buffer_[i] += level * attack * std::exp(-t / decay) * std::sin(kTwoPi * frequency * t);
        }
    }

    // A voiced burst: a few harmonics of a pitch that falls from `from` to
    // `to`, shaped by a rise and fall so that it starts and ends at silence.
    void Burst(double start, double length, double from, double to, double level) {
        const auto first = static_cast<std::size_t>(start * kRate);
        const auto count = static_cast<std::size_t>(length * kRate);
        double phase = 0.0;
        for (std::size_t n = 0; n < count && first + n < buffer_.size(); ++n) {
            const double x = static_cast<double>(n) / static_cast<double>(count);
            phase += kTwoPi * (from + (to - from) * x) / kRate;
            const double envelope = std::sin(std::numbers::pi * x) * std::exp(-2.0 * x);
            // A vowel-like colour: the harmonics near 700 Hz stand out.
            const double voice = std::sin(phase) + 0.6 * std::sin(2 * phase) +
                                 0.8 * std::sin(3 * phase) + 0.35 * std::sin(4 * phase) +
                                 0.15 * std::sin(5 * phase);
            buffer_[first + n] += level * envelope * voice / 2.9;
        }
    }

    EmotionScript::Sound Samples() const {
        EmotionScript::Sound sound;
        sound.rate = kRate;
        sound.samples.reserve(buffer_.size());
        for (double value : buffer_) {
            sound.samples.push_back(
                static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)));
        }
        return sound;
    }

private:
    std::vector<double> buffer_;
};

}  // namespace

EmotionScript::Sound Chime() {
    Mix mix(0.9);
    mix.Bell(0.0, 880.0, 0.18, 0.25);
    mix.Bell(0.0, 2640.0, 0.04, 0.08);
    mix.Bell(0.16, 1318.5, 0.16, 0.22);
    mix.Bell(0.16, 3955.5, 0.03, 0.07);
    return mix.Samples();
}

EmotionScript::Sound Laugh() {
    Mix mix(2.0);
    // One "ha" for each opening of the laughing jaw, each a little lower.
    const double starts[] = {0.17, 0.57, 0.97, 1.37, 1.77};
    double pitch = 260.0;
    for (double start : starts) {
        mix.Burst(start, 0.18, pitch, pitch * 0.85, 0.45);
        pitch *= 0.94;
    }
    return mix.Samples();
}

}  // namespace zo::demo
