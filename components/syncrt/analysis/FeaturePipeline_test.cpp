#include "components/syncrt/analysis/FeaturePipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace zo::syncrt {
namespace {

constexpr int kHop = FeatureFrontend::kHop;
constexpr int kSyllableHops = 20;  // 200 ms of a vowel
constexpr int kGapHops = 15;       // then 150 ms of the room alone
constexpr int kSyllables = 16;

// A breathy vowel: glottal pulses and breath noise through three formant
// resonances.
std::vector<float> Vowel(int count, double f1, double f2, double f3) {
    std::mt19937 random(2);
    std::normal_distribution<double> breath(0.0, 0.3);
    std::vector<double> out(static_cast<std::size_t>(count), 0.0);
    constexpr int kPitchPeriod = 16000 / 120;
    for (double formant : {f1, f2, f3}) {
        const double r = std::exp(-std::numbers::pi * 100.0 / 16000.0);
        const double a1 = 2.0 * r * std::cos(2.0 * std::numbers::pi * formant / 16000.0);
        const double a2 = -r * r;
        double y1 = 0.0, y2 = 0.0;
        for (int i = 0; i < count; ++i) {
            const double x = (i % kPitchPeriod == 0 ? 1.0 : 0.0) + breath(random);
            const double y = x + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            out[static_cast<std::size_t>(i)] += y;
        }
    }
    double peak = 0.0;
    for (double x : out) {
        peak = std::max(peak, std::fabs(x));
    }
    std::vector<float> scaled(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        scaled[i] = static_cast<float>(out[i] / peak * 0.3);
    }
    return scaled;
}

// The average of what the classifier sees of each frame's cepstrum over the
// middle of each syllable, for syllables of two vowels taking turns over
// white noise of the given level (none below -200 dB).
struct VowelCepstra {
    std::vector<double> first, second;
};

VowelCepstra SyllableCepstra(const std::vector<float>& first, const std::vector<float>& second,
                             double noiseDb) {
    std::mt19937 random(4);
    std::normal_distribution<double> white(0.0, 1.0);
    const double noise = noiseDb < -200.0 ? 0.0 : std::pow(10.0, noiseDb / 20.0);
    const std::vector<float> mean(FeaturePipeline::kCepstra, 0.0f);
    const std::vector<float> variance(FeaturePipeline::kCepstra, 1.0f);
    FeaturePipeline pipeline(mean.data(), variance.data());
    FeaturePipeline::Step step;
    VowelCepstra out{std::vector<double>(FeaturePipeline::kCepstra, 0.0),
                     std::vector<double>(FeaturePipeline::kCepstra, 0.0)};
    int frames = 0;
    std::vector<float> hop(kHop);
    for (int syllable = 0; syllable < kSyllables; ++syllable) {
        const std::vector<float>& vowel = syllable % 2 == 0 ? first : second;
        std::vector<double>& sum = syllable % 2 == 0 ? out.first : out.second;
        for (int h = 0; h < kSyllableHops + kGapHops; ++h) {
            for (int i = 0; i < kHop; ++i) {
                const float voice =
                    h < kSyllableHops ? vowel[static_cast<std::size_t>(h * kHop + i)] : 0.0f;
                hop[static_cast<std::size_t>(i)] =
                    voice + static_cast<float>(noise * white(random));
            }
            pipeline.Push(hop.data(), step);
            // Judged once the noise has been heard for a few seconds.
            if (syllable >= kSyllables / 2 && h >= 5 && h < kSyllableHops) {
                for (std::size_t c = 0; c < sum.size(); ++c) {
                    sum[c] += step.inputs[c];
                }
                frames += syllable % 2 == 0 ? 1 : 0;
            }
        }
    }
    for (auto* sum : {&out.first, &out.second}) {
        for (double& c : *sum) {
            c /= frames;
        }
    }
    return out;
}

double Distance(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        d += (a[i] - b[i]) * (a[i] - b[i]);
    }
    return std::sqrt(d);
}

// The room's steady noise is taken out of every band: in noise 20 dB under
// the voice a vowel looks to the classifier much as it does in a quiet room,
// far nearer to itself than to another vowel.
TEST(FeaturePipeline, AVowelInSteadyNoiseLooksAsInAQuietRoom) {
    const int samples = kSyllableHops * kHop;
    const std::vector<float> aa = Vowel(samples, 750.0, 1200.0, 2600.0);
    const std::vector<float> ee = Vowel(samples, 300.0, 2300.0, 3000.0);
    const VowelCepstra quiet = SyllableCepstra(aa, ee, -300.0);
    double voicePower = 0.0;
    for (float x : aa) {
        voicePower += static_cast<double>(x) * x;
    }
    const double voiceDb = 10.0 * std::log10(voicePower / samples);
    const double betweenVowels = Distance(quiet.first, quiet.second);
    for (double snrDb : {30.0, 20.0}) {
        SCOPED_TRACE(snrDb);
        const VowelCepstra noisy = SyllableCepstra(aa, ee, voiceDb - snrDb);
        const double drift =
            Distance(noisy.first, quiet.first) + Distance(noisy.second, quiet.second);
        EXPECT_LT(drift, 0.3 * betweenVowels) << "between vowels " << betweenVowels;
    }
}

}  // namespace
}  // namespace zo::syncrt
