// Measures how well the lip-sync component follows speech. Sentences are
// synthesised with several voices; the phonemes the synthesiser reports are
// the truth. Each voice's sentences play as one recording through the
// component, driven as the application drives it, and the mouth it shows is
// compared with the truth step by step (10 ms).
//
//   lipsync-eval [--noise DB] [--colour white|pink|brown] [--voice NAME] [--confusion]
//
// --noise DB adds noise at that speech-to-noise ratio, white unless --colour
// says otherwise; --voice measures
// one voice only (male, female, british, slow, fast); --confusion also prints,
// for all voices together, how often each true viseme was shown as each other.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/syncrt/CZoSyncRTPlug.h"
#include "components/syncrt/hostsim/HostDriver.h"
#include "components/syncrt/speech/GroundTruth.h"
#include "components/syncrt/speech/SpeechSynthesizer.h"
#include "tools/lipsync-eval/EvalSentences.h"
#include "tools/lipsync-eval/Scoring.h"

namespace zo::syncrt {
namespace {

struct EvalVoice {
    const char* label;
    VoiceSpec voice;
};

// Between sentences, as in conversation.
constexpr int kPauseMs = 400;

const EvalVoice kVoices[] = {
    {"male", {"en-us", 175, 50}},         {"female", {"en-us+f3", 175, 50}},
    {"british", {"en-gb-x-rp", 175, 50}}, {"slow", {"en-us", 120, 50}},
    {"fast", {"en-us", 260, 50}},
};

void PrintRow(const char* label, const Scores& s) {
    std::printf(
        "%-8s %6.3f %7.3f %7.3f %6.3f %6.3f %5d %6.2f %6.2f %6.2f\n", label, s.openClosedBalanced,
        s.closureHitsClosed, s.closureHitsPP, s.fifteenWay, s.coarse, s.bestLagMs,
        s.switchesPerSecond, s.truthSwitchesPerSecond,
        s.truthSwitchesPerSecond > 0 ? s.switchesPerSecond / s.truthSwitchesPerSecond : 0.0);
}

int Run(int argc, char** argv) {
    bool noisy = false;
    double snrDb = 0.0;
    std::string only;
    bool confusion = false;
    NoiseColour colour = NoiseColour::kWhite;
    const char* colourName = "white";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--noise") == 0 && i + 1 < argc) {
            noisy = true;
            snrDb = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--colour") == 0 && i + 1 < argc) {
            colourName = argv[++i];
            if (std::strcmp(colourName, "white") == 0) {
                colour = NoiseColour::kWhite;
            } else if (std::strcmp(colourName, "pink") == 0) {
                colour = NoiseColour::kPink;
            } else if (std::strcmp(colourName, "brown") == 0) {
                colour = NoiseColour::kBrown;
            } else {
                std::fprintf(stderr, "lipsync-eval: unknown noise colour %s\n", colourName);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--confusion") == 0) {
            confusion = true;
        } else if (std::strcmp(argv[i], "--voice") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: lipsync-eval [--noise DB] [--colour white|pink|brown] [--voice "
                         "NAME] [--confusion]\n");
            return 2;
        }
    }
    SpeechSynthesizer synthesizer;
    if (!synthesizer.Ready()) {
        std::fprintf(stderr, "lipsync-eval: the speech synthesiser is not available\n");
        return 1;
    }
    if (noisy) {
        std::printf("%s noise at %.1f dB speech-to-noise\n", colourName, snrDb);
    } else {
        std::printf("clean speech\n");
    }
    std::printf("%-8s %6s %7s %7s %6s %6s %5s %6s %6s %6s\n", "voice", "o/c", "pbm-cl", "pbm-PP",
                "15-way", "coarse", "lag", "sw/s", "tr/s", "ratio");
    Scores total;
    int voices = 0;
    double worstFifteen = 1.0;
    std::uint32_t seed = 1000;
    for (const auto& v : kVoices) {
        if (!only.empty() && only != v.label) {
            continue;
        }
        LabelledRecording recording;
        for (std::string_view sentence : EvalSentences()) {
            Utterance utterance;
            if (!synthesizer.Speak(sentence, v.voice, utterance)) {
                std::fprintf(stderr, "lipsync-eval: voice %s failed\n", v.voice.name.c_str());
                return 1;
            }
            AppendUtterance(recording, utterance, kPauseMs);
        }
        auto& samples = recording.samples;
        const auto& truth = recording.truth;
        if (noisy) {
            AddNoise(samples, snrDb, seed++, colour);
        }
        CZoSyncRTPlug plug;
        plug.Init();
        const auto keys = RunLikeHost(plug, samples);
        plug.Close();
        const Scores s = Score(StepsFromKeys(keys, static_cast<int>(truth.size())), truth);
        PrintRow(v.label, s);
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
        worstFifteen = std::min(worstFifteen, s.fifteenWay);
        ++voices;
    }
    if (voices > 1) {
        const double n = voices;
        total.openClosedBalanced /= n;
        total.closureHitsClosed /= n;
        total.closureHitsPP /= n;
        total.fifteenWay /= n;
        total.coarse /= n;
        total.bestLagMs = static_cast<int>(total.bestLagMs / n);
        total.switchesPerSecond /= n;
        total.truthSwitchesPerSecond /= n;
        PrintRow("average", total);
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
                    total.confusion[static_cast<std::size_t>(t)][static_cast<std::size_t>(o)]);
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
