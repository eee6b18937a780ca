/*
 * Builds the fixed list of training voices with one helper per synthesis engine. Each helper fills
 * a RecordedVoice with its engine's settings and sets the level that voice is recorded at. Raised
 * marks a voice so that main.cpp speeds up its recording. MakeVoices lists every voice in a set
 * order. TrainingVoices builds that vector once, on its first call, and hands out a span over it.
 */
#include "components/syncrt/trainer/TrainingVoices.h"

#include <vector>

namespace zo::syncrt {

namespace {

// Both label and speaker are "espeak-" plus the voice name. Each espeak variant is therefore its
// own speaker for --leave-out, and its language keeps the English default.
TrainingVoice Espeak(const char* name, int wordsPerMinute, int pitch, float gainDb) {
    TrainingVoice v;
    v.voice.label = std::string("espeak-") + name;
    v.voice.speaker = v.voice.label;
    v.voice.engine = VoiceEngine::kEspeak;
    v.voice.espeak = {name, wordsPerMinute, pitch};
    v.gainDb = gainDb;
    return v;
}

TrainingVoice Flite(const char* speaker, const char* label, float stretch, float pitchShift,
                    float gainDb) {
    TrainingVoice v;
    // Several Flite entries share one speaker but have different labels. Leaving out that speaker
    // drops all of them together.
    v.voice.label = label;
    v.voice.speaker = speaker;
    v.voice.engine = VoiceEngine::kFlite;
    v.voice.flite = {speaker, stretch, pitchShift};
    v.gainDb = gainDb;
    return v;
}

TrainingVoice Festival(const char* speaker, const char* label, const char* voice, Language language,
                       float stretch, float gainDb) {
    TrainingVoice v;
    v.voice.label = label;
    v.voice.speaker = speaker;
    v.voice.engine = VoiceEngine::kFestival;
    // English Festival voices get Arpabet phones, and every other language gets SAMPA.
    v.voice.festival = {
        voice, language == Language::kEnglish ? PhoneSet::kArpabet : PhoneSet::kSampa, stretch};
    v.language = language;
    v.gainDb = gainDb;
    return v;
}

// A woman's formants lie about a sixth higher than a man's.
constexpr float kRaise = 1.18f;

// Only formantShift is set. The stretch the engine speaks at is a separate argument, which the
// raised entries below also give as kRaise. For example, awb-raised is spoken 1.18 times slower
// and then sped up by 1.18.
TrainingVoice Raised(TrainingVoice v) {
    v.formantShift = kRaise;
    return v;
}

std::vector<TrainingVoice> MakeVoices() {
    return {
        Espeak("en-gb-scotland+m3", 165, 45, -6.0f),
        Espeak("en-029+f2", 185, 60, -14.0f),
        Espeak("en-gb-x-gbclan+m5", 150, 35, -3.0f),
        Espeak("en-us+f4", 200, 70, -10.0f),
        Espeak("en-gb-x-gbcwmd+f1", 175, 55, -18.0f),
        Espeak("en-us+m7", 215, 40, -8.0f),
        Espeak("en-us-nyc+m2", 125, 45, -9.0f),
        Espeak("en-gb-scotland+f1", 265, 60, -5.0f),
        Flite("awb", "awb", 1.0f, 1.0f, -8.0f),
        Flite("awb", "awb-slow-high", 1.25f, 1.3f, -12.0f),
        Flite("awb", "awb-fast-low", 0.85f, 0.8f, -4.0f),
        Flite("rms", "rms", 1.0f, 1.0f, -10.0f),
        Flite("rms", "rms-slow-low", 1.2f, 0.85f, -6.0f),
        Flite("rms", "rms-fast-high", 0.8f, 1.35f, -15.0f),
        Festival("ked", "ked", "ked_diphone", Language::kEnglish, 1.0f, -9.0f),
        Festival("ked", "ked-slow", "ked_diphone", Language::kEnglish, 1.25f, -13.0f),
        Festival("ked", "ked-fast", "ked_diphone", Language::kEnglish, 0.85f, -5.0f),
        Festival("pc", "pc-italian", "pc_diphone", Language::kItalian, 1.0f, -7.0f),
        Festival("lp", "lp-italian", "lp_diphone", Language::kItalian, 1.1f, -11.0f),
        Festival("mv", "mv-finnish", "hy_fi_mv_diphone", Language::kFinnish, 1.0f, -8.0f),
        // Women's voices built from recordings.
        Festival("lj", "lj-finnish", "suo_fi_lj_diphone", Language::kFinnish, 1.0f, -10.0f),
        Festival("ona", "ona-catalan", "upc_ca_ona_hts", Language::kCatalan, 1.0f, -7.0f),
        // The men's voices with a woman's formants and pitch.
        Raised(Flite("awb", "awb-raised", kRaise, 1.3f, -11.0f)),
        Raised(Flite("rms", "rms-raised", kRaise, 1.3f, -7.0f)),
        Raised(Festival("ked", "ked-raised", "ked_diphone", Language::kEnglish, kRaise, -12.0f)),
    };
}

}  // namespace

// A function-local static is built once, and that initialization is thread-safe. The span points
// into it for the program's whole life, and every caller sees the same entries in MakeVoices'
// order.
std::span<const TrainingVoice> TrainingVoices() {
    static const std::vector<TrainingVoice> voices = MakeVoices();
    return voices;
}

}  // namespace zo::syncrt
