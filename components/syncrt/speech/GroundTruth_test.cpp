#include "components/syncrt/speech/GroundTruth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "components/syncrt/analysis/Visemes.h"
#include "components/syncrt/speech/PhonemeVisemes.h"

namespace zo::syncrt {
namespace {

TEST(PhonemeVisemes, SynthesiserPhonemesMapToTheirMouths) {
    struct Case {
        const char* phoneme;
        int viseme;
    };
    for (const Case& c :
         {Case{"_:", kSil}, Case{"p", kPP},  Case{"b", kPP},  Case{"m", kPP},  Case{"f", kFF},
          Case{"T", kTH},   Case{"D", kTH},  Case{"t#", kDD}, Case{"k", kKK},  Case{"N", kKK},
          Case{"tS", kCH},  Case{"S", kCH},  Case{"s", kSS},  Case{"n", kNN},  Case{"l", kNN},
          Case{"r", kRR},   Case{"A:", kAA}, Case{"aI", kAA}, Case{"E", kE},   Case{"@2", kE},
          Case{"i:", kIH},  Case{"I", kIH},  Case{"oU", kOH}, Case{"O:", kOH}, Case{"u:", kOU},
          Case{"w", kOU},   Case{"h", -1}}) {
        EXPECT_EQ(VisemeOfPhoneme(c.phoneme), c.viseme) << c.phoneme;
    }
}

TEST(PhonemeVisemes, RecordedVoicesPhonesMapToTheirMouths) {
    struct Case {
        const char* phone;
        int viseme;
    };
    for (const Case& c :
         {Case{"pau", kSil}, Case{"b", kPP},  Case{"m", kPP},  Case{"f", kFF},  Case{"dh", kTH},
          Case{"t", kDD},    Case{"ng", kKK}, Case{"jh", kCH}, Case{"zh", kCH}, Case{"s", kSS},
          Case{"l", kNN},    Case{"r", kRR},  Case{"aa", kAA}, Case{"ax", kE},  Case{"iy", kIH},
          Case{"ow", kOH},   Case{"uw", kOU}, Case{"w", kOU},  Case{"y", kIH},  Case{"hh", -1}}) {
        EXPECT_EQ(VisemeOfArpabetPhone(c.phone), c.viseme) << c.phone;
    }
    // Other languages: stress digits and length marks do not change the mouth.
    for (const Case& c :
         {Case{"#", kSil}, Case{"pau", kSil}, Case{"a1", kAA}, Case{"e1", kE},  Case{"i:", kIH},
          Case{"o", kOH},  Case{"u", kOU},    Case{"m:", kPP}, Case{"p", kPP},  Case{"k:", kKK},
          Case{"dZ", kCH}, Case{"ts", kDD},   Case{"J", kNN},  Case{"LL", kNN}, Case{"h", -1},
          Case{"ax", kE},  Case{"E1", kE},    Case{"O1", kOH}, Case{"rr", kRR}, Case{"L", kNN}}) {
        EXPECT_EQ(VisemeOfSampaPhone(c.phone), c.viseme) << c.phone;
    }
}

// A hand-made utterance: a vowel, a silent closure, a "p" released after it,
// another vowel. The truth gives the closure to the "p", not to the vowel.
TEST(GroundTruth, SilentClosureBeforeAStopBelongsToTheStop) {
    Utterance u;
    const auto loud = static_cast<std::int16_t>(8000);
    auto add = [&](int steps, bool voiced) {
        for (int i = 0; i < steps * kStepSamples; ++i) {
            u.samples.push_back(voiced ? static_cast<std::int16_t>(i % 2 ? loud : -loud) : 0);
        }
    };
    add(10, true);  // "a"   0 - 100 ms
    add(6, false);  // closure 100 - 160 ms
    add(10, true);  // burst and "a" from 160 ms
    u.phones = {
        {0, "a"}, {16 * kStepSamples, "p"}, {19 * kStepSamples, "a"}, {26 * kStepSamples, "_:"}};
    const std::vector<int> truth = TruthSteps(u);
    ASSERT_EQ(truth.size(), 26u);
    for (int s = 0; s < 26; ++s) {
        const int want = s < 10 ? kAA : s < 19 ? kPP : kAA;
        EXPECT_EQ(truth[static_cast<std::size_t>(s)], want) << "step " << s;
    }
}

// Voices built from recordings label a stop from the start of its closure:
// the silence before it is the pause it follows, not part of the stop.
TEST(GroundTruth, RecordedVoicesStopsStartWhereTheirLabelsSay) {
    Utterance u;
    u.phoneSet = PhoneSet::kArpabet;
    auto add = [&](int steps, bool voiced) {
        for (int i = 0; i < steps * kStepSamples; ++i) {
            u.samples.push_back(voiced ? static_cast<std::int16_t>(i % 2 ? 8000 : -8000) : 0);
        }
    };
    add(10, true);   // "aa"   0 - 100 ms
    add(10, false);  // "pau"  100 - 200 ms
    add(10, true);   // "p" from 200 ms, then "aa"
    u.phones = {
        {0, "aa"}, {10 * kStepSamples, "pau"}, {20 * kStepSamples, "p"}, {24 * kStepSamples, "aa"}};
    const std::vector<int> truth = TruthSteps(u);
    ASSERT_EQ(truth.size(), 30u);
    for (int s = 0; s < 30; ++s) {
        const int want = s < 10 ? kAA : s < 20 ? kSil : s < 24 ? kPP : kAA;
        EXPECT_EQ(truth[static_cast<std::size_t>(s)], want) << "step " << s;
    }
}

TEST(GroundTruth, BreathTakesTheMouthOfTheNextSound) {
    Utterance u;
    u.samples.assign(20 * kStepSamples, 1000);
    u.phones = {{0, "h"}, {5 * kStepSamples, "u:"}};
    const std::vector<int> truth = TruthSteps(u);
    EXPECT_TRUE(std::all_of(truth.begin(), truth.end(), [](int v) { return v == kOU; }));
}

TEST(GroundTruth, NoiseOfEveryColourHasTheRequestedRatioAndItsOwnSpectrum) {
    LabelledRecording r;
    Utterance u;
    for (int i = 0; i < 16000; ++i) {
        u.samples.push_back(static_cast<std::int16_t>(i % 2 ? 4000 : -4000));
    }
    u.phones = {{0, "a"}};
    // A long pause: brown noise needs many seconds to show its average power.
    AppendUtterance(r, u, 4000);
    ASSERT_EQ(r.truth.size(), 500u);
    EXPECT_EQ(r.truth.back(), kSil);

    // The share of the noise's power in its sample-to-sample differences: 2 for
    // white noise, less the more the power gathers at low frequencies.
    struct Case {
        NoiseColour colour;
        double lowestDifferenceShare;
        double highestDifferenceShare;
    };
    const Case cases[] = {
        {NoiseColour::kWhite, 1.8, 2.2},
        {NoiseColour::kPink, 0.3, 1.2},
        {NoiseColour::kBrown, 0.0, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.colour));
        std::vector<std::int16_t> noisy = r.samples;
        AddNoise(noisy, 20.0, 1, c.colour);
        // In the pause the noise stands alone: 20 dB below the speech power.
        double noise = 0.0, differences = 0.0;
        for (std::size_t i = 16000; i < noisy.size(); ++i) {
            noise += static_cast<double>(noisy[i]) * noisy[i];
            const double d = static_cast<double>(noisy[i]) - noisy[i - 1];
            differences += i > 16000 ? d * d : 0.0;
        }
        EXPECT_NEAR(
            10.0 * std::log10(4000.0 * 4000.0 * static_cast<double>(noisy.size() - 16000) / noise),
            20.0, 1.0);
        EXPECT_GT(differences / noise, c.lowestDifferenceShare);
        EXPECT_LT(differences / noise, c.highestDifferenceShare);
    }
}

}  // namespace
}  // namespace zo::syncrt
