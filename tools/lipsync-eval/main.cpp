// Measures how well the lip-sync component follows speech. Sentences are
// spoken by espeak-ng voices and by voices built from recordings of real
// speakers; the phones the synthesisers report are the truth. Each voice's
// sentences play as one recording through the component, driven as the
// application drives it, and the mouth it shows is compared with the truth
// step by step (10 ms).
//
//   lipsync-eval [--noise DB] [--colour white|pink|brown|hum|typing] [--level DB]
//                [--voice NAME]... [--held-out] [--model FILE] [--confusion]
//
// --noise DB adds noise at that speech-to-noise ratio, white unless --colour
// says otherwise (hum: mains hum under a fan; typing: keyboard clicks); --level DB plays every
// voice that much louder (or quieter, below 0); --voice measures the named voices only (male,
// female, british, slow, fast: espeak-ng; awb, rms, ked: recorded speakers); --held-out measures
// only the speakers that training never hears (kal, kal16, slt), as a final check; --model runs the
// tables of a model that syncrt-train wrote with --tables (for instance one trained without the
// voice measured) instead of the component's own; --confusion also prints, for all voices together,
// how often each true viseme was shown as each other.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "components/syncrt/CZoSyncRTPlug.h"
#include "components/syncrt/VisemeEstimator.h"
#include "components/syncrt/corpus/Augmentation.h"
#include "components/syncrt/corpus/ModelTables.h"
#include "components/syncrt/corpus/VoiceRecorder.h"
#include "components/syncrt/hostsim/HostDriver.h"
#include "components/syncrt/speech/GroundTruth.h"
#include "tools/lipsync-eval/EvalSentences.h"
#include "tools/lipsync-eval/Scoring.h"

namespace zo::syncrt {
namespace {

struct EvalVoice {
    const char* group;  // "espeak", "recorded" or "held-out"
    RecordedVoice voice;
};

// Between sentences, as in conversation.
constexpr int kPauseMs = 400;
constexpr int kBlockMs = 100;

EvalVoice Espeak(const char* label, const char* name, int wordsPerMinute) {
    EvalVoice v{"espeak", {}};
    v.voice.label = label;
    v.voice.speaker = label;
    v.voice.engine = VoiceEngine::kEspeak;
    v.voice.espeak = {name, wordsPerMinute, 50};
    return v;
}

EvalVoice Flite(const char* group, const char* name) {
    EvalVoice v{group, {}};
    v.voice.label = name;
    v.voice.speaker = name == std::string("kal16") ? "kal" : name;
    v.voice.engine = VoiceEngine::kFlite;
    v.voice.flite = {name, 1.0f, 1.0f};
    return v;
}

EvalVoice Festival(const char* label, const char* name) {
    EvalVoice v{"recorded", {}};
    v.voice.label = label;
    v.voice.speaker = label;
    v.voice.engine = VoiceEngine::kFestival;
    v.voice.festival = {name, PhoneSet::kArpabet, 1.0f};
    return v;
}

std::vector<EvalVoice> Voices() {
    return {
        Espeak("male", "en-us", 175),
        Espeak("female", "en-us+f3", 175),
        Espeak("british", "en-gb-x-rp", 175),
        Espeak("slow", "en-us", 120),
        Espeak("fast", "en-us", 260),
        Flite("recorded", "awb"),
        Flite("recorded", "rms"),
        Festival("ked", "ked_diphone"),
        Flite("held-out", "kal"),
        Flite("held-out", "kal16"),
        Flite("held-out", "slt"),
    };
}

// Drives an estimator over a loaded model as the component drives its own,
// on the host's blocks at the host's settings.
std::vector<TimedKey> RunEstimator(const VisemeModel& model,
                                   std::span<const std::int16_t> samples) {
    auto estimator = std::make_unique<VisemeEstimator>(model);
    const EstimatorSettings settings;
    std::array<VisemeKey, VisemeEstimator::kMaxKeys> keys{};
    std::vector<TimedKey> out;
    ForEachHostBlock(samples, [&](int b, std::span<const std::int16_t> block) {
        const int n =
            estimator->ProcessBlock(block.data(), static_cast<int>(block.size()), settings, keys);
        const int blockStart = b * kBlockMs;
        for (int k = 0; k < n; ++k) {
            const VisemeKey& key = keys[static_cast<std::size_t>(k)];
            out.push_back(
                {b, blockStart + key.start, blockStart + key.end, key.viseme, key.weight});
        }
    });
    return out;
}

void ChangeLevel(std::vector<std::int16_t>& samples, double db) {
    const double gain = std::pow(10.0, db / 20.0);
    for (auto& sample : samples) {
        sample = static_cast<std::int16_t>(std::clamp(std::lround(sample * gain), -32768L, 32767L));
    }
}

void PrintRow(const char* label, const Scores& s) {
    std::printf(
        "%-8s %6.3f %7.3f %7.3f %6.3f %6.3f %5d %6.2f %6.2f %6.2f\n", label, s.openClosedBalanced,
        s.closureHitsClosed, s.closureHitsPP, s.fifteenWay, s.coarse, s.bestLagMs,
        s.switchesPerSecond, s.truthSwitchesPerSecond,
        s.truthSwitchesPerSecond > 0 ? s.switchesPerSecond / s.truthSwitchesPerSecond : 0.0);
}

// Sums of the scores of several voices, for their averages.
struct Totals {
    Scores sum;
    int voices = 0;
};

void AddUp(Totals& totals, const Scores& s) {
    Scores& total = totals.sum;
    for (int t = 0; t < kVisemeCount; ++t) {
        for (int o = 0; o < kVisemeCount; ++o) {
            total.confusion[static_cast<std::size_t>(t)][static_cast<std::size_t>(o)] +=
                s.confusion[static_cast<std::size_t>(t)][static_cast<std::size_t>(o)];
        }
    }
    total.openClosedBalanced += s.openClosedBalanced;
    total.closureHitsClosed += s.closureHitsClosed;
    total.closureHitsPP += s.closureHitsPP;
    total.fifteenWay += s.fifteenWay;
    total.coarse += s.coarse;
    total.bestLagMs += s.bestLagMs;
    total.switchesPerSecond += s.switchesPerSecond;
    total.truthSwitchesPerSecond += s.truthSwitchesPerSecond;
    ++totals.voices;
}

void PrintAverage(const char* label, const Totals& totals) {
    if (totals.voices < 2) {
        return;
    }
    Scores total = totals.sum;
    const double n = totals.voices;
    total.openClosedBalanced /= n;
    total.closureHitsClosed /= n;
    total.closureHitsPP /= n;
    total.fifteenWay /= n;
    total.coarse /= n;
    total.bestLagMs = static_cast<int>(std::lround(total.bestLagMs / n));
    total.switchesPerSecond /= n;
    total.truthSwitchesPerSecond /= n;
    PrintRow(label, total);
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: lipsync-eval [--noise DB] [--colour white|pink|brown|hum|typing] [--level DB] "
        "[--voice NAME]... [--held-out] [--model FILE] [--confusion]\n");
    return 2;
}

int Run(int argc, char** argv) {
    bool noisy = false;
    double snrDb = 0.0;
    double levelDb = 0.0;
    std::vector<std::string> only;
    bool heldOut = false;
    bool confusion = false;
    std::string modelPath;
    NoiseColour colour = NoiseColour::kWhite;
    const char* colourName = "white";
    // Backgrounds other than coloured noise, made for the length of a recording.
    std::vector<double> (*background)(std::size_t, std::uint32_t) = nullptr;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--noise") == 0 && hasValue) {
            noisy = true;
            snrDb = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--level") == 0 && hasValue) {
            levelDb = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--colour") == 0 && hasValue) {
            colourName = argv[++i];
            if (std::strcmp(colourName, "white") == 0) {
                colour = NoiseColour::kWhite;
            } else if (std::strcmp(colourName, "pink") == 0) {
                colour = NoiseColour::kPink;
            } else if (std::strcmp(colourName, "brown") == 0) {
                colour = NoiseColour::kBrown;
            } else if (std::strcmp(colourName, "hum") == 0) {
                background = HumAndFan;
            } else if (std::strcmp(colourName, "typing") == 0) {
                background = Typing;
            } else {
                std::fprintf(stderr, "lipsync-eval: unknown noise colour %s\n", colourName);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--confusion") == 0) {
            confusion = true;
        } else if (std::strcmp(argv[i], "--held-out") == 0) {
            heldOut = true;
        } else if (std::strcmp(argv[i], "--voice") == 0 && hasValue) {
            only.emplace_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--model") == 0 && hasValue) {
            modelPath = argv[++i];
        } else {
            return Usage();
        }
    }
    ModelTables tables;
    if (!modelPath.empty()) {
        std::ifstream file(modelPath, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        std::string error;
        if (!file || !ParseModelText(text.str(), tables, error)) {
            std::fprintf(stderr, "lipsync-eval: %s: %s\n", modelPath.c_str(),
                         file ? error.c_str() : "cannot read");
            return 1;
        }
    }
    const std::vector<EvalVoice> voices = Voices();
    for (const std::string& name : only) {
        if (std::none_of(voices.begin(), voices.end(),
                         [&](const EvalVoice& v) { return v.voice.label == name; })) {
            std::fprintf(stderr, "lipsync-eval: no voice %s\n", name.c_str());
            return 2;
        }
    }
    std::printf("%s%s", modelPath.empty() ? "the component's model, " : "model ",
                modelPath.empty() ? "" : (modelPath + ", ").c_str());
    if (noisy) {
        std::printf("%s noise at %.1f dB speech-to-noise", colourName, snrDb);
    } else {
        std::printf("clean speech");
    }
    std::printf(", level %+.0f dB\n", levelDb);
    std::printf("%-8s %6s %7s %7s %6s %6s %5s %6s %6s %6s\n", "voice", "o/c", "pbm-cl", "pbm-PP",
                "15-way", "coarse", "lag", "sw/s", "tr/s", "ratio");
    Totals total, espeakTotal, recordedTotal;
    double worstFifteen = 1.0;
    std::uint32_t seed = 1000;
    for (const auto& v : voices) {
        const bool wanted = only.empty()
                                ? (heldOut == (std::strcmp(v.group, "held-out") == 0))
                                : std::find(only.begin(), only.end(), v.voice.label) != only.end();
        // Seeds follow the voice's place in the list, so a voice hears the same
        // noise whichever others are measured with it.
        const std::uint32_t voiceSeed = seed++;
        if (!wanted) {
            continue;
        }
        LabelledRecording recording;
        std::string error;
        if (!RecordSentences(v.voice, EvalSentences(), {kPauseMs, kPauseMs, 1}, recording, error)) {
            std::fprintf(stderr, "lipsync-eval: %s\n", error.c_str());
            return 1;
        }
        auto& samples = recording.samples;
        const auto& truth = recording.truth;
        if (levelDb != 0.0) {
            ChangeLevel(samples, levelDb);
        }
        if (noisy) {
            if (background != nullptr) {
                MixAtSnr(samples, background(samples.size(), voiceSeed), snrDb);
            } else {
                AddNoise(samples, snrDb, voiceSeed, colour);
            }
        }
        std::vector<TimedKey> keys;
        if (modelPath.empty()) {
            CZoSyncRTPlug plug;
            plug.Init();
            keys = RunLikeHost(plug, samples);
            plug.Close();
        } else {
            keys = RunEstimator(tables.View(), samples);
        }
        const Scores s = Score(StepsFromKeys(keys, static_cast<int>(truth.size())), truth);
        PrintRow(v.voice.label.c_str(), s);
        AddUp(total, s);
        AddUp(std::strcmp(v.group, "espeak") == 0 ? espeakTotal : recordedTotal, s);
        worstFifteen = std::min(worstFifteen, s.fifteenWay);
    }
    if (espeakTotal.voices > 0 && recordedTotal.voices > 0) {
        PrintAverage("espeak", espeakTotal);
        PrintAverage("recorded", recordedTotal);
    }
    PrintAverage("average", total);
    if (total.voices > 1) {
        std::printf("worst 15-way %.3f\n", worstFifteen);
    }
    if (confusion) {
        std::printf("\ntruth \\ shown");
        for (int o = 0; o < kVisemeCount; ++o) {
            std::printf("%5s", VisemeName(o));
        }
        std::printf("\n");
        for (int t = 0; t < kVisemeCount; ++t) {
            std::printf("%-11s", VisemeName(t));
            for (int o = 0; o < kVisemeCount; ++o) {
                std::printf(
                    "%5d",
                    total.sum.confusion[static_cast<std::size_t>(t)][static_cast<std::size_t>(o)]);
            }
            std::printf("\n");
        }
    }
    std::printf(
        "o/c: open/closed balanced accuracy; pbm-cl / pbm-PP: p/b/m closures during which the\n"
        "lips closed / the output said PP (within 20 ms); lag: best shift of the output in ms\n"
        "(positive: late); sw/s, tr/s: viseme changes a second, output and truth.\n");
    return 0;
}

}  // namespace
}  // namespace zo::syncrt

int main(int argc, char** argv) {
    return zo::syncrt::Run(argc, argv);
}
