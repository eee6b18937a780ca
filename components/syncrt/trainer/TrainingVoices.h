#pragma once

#include <span>

#include "components/syncrt/corpus/VoiceRecorder.h"

namespace zo::syncrt {

enum class Language { kEnglish, kItalian, kFinnish, kCatalan };

// A voice the estimator learns from, the language of its sentences, the
// level it is recorded at (dB against full scale, before augmentation) and
// how far its formants and pitch are raised (above 1) by playing it faster;
// a voice so raised is spoken more slowly to keep its pace.
struct TrainingVoice {
    RecordedVoice voice;
    Language language = Language::kEnglish;
    float gainDb = 0.0f;
    float formantShift = 1.0f;
};

// Every training voice: espeak-ng's in several variants, rates and pitches,
// and the voices built from recordings of real speakers, some of them at other
// rates and pitches, the men's also raised toward a woman's range. None of the
// speakers that measurements keep to themselves.
std::span<const TrainingVoice> TrainingVoices();

}  // namespace zo::syncrt
