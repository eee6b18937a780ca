#pragma once

#include <span>

#include "components/syncrt/corpus/VoiceRecorder.h"

namespace zo::syncrt {

enum class Language { kEnglish, kItalian, kFinnish };

// A voice the estimator learns from, the language of its sentences, and the
// level it is recorded at (dB against full scale, before augmentation).
struct TrainingVoice {
    RecordedVoice voice;
    Language language = Language::kEnglish;
    float gainDb = 0.0f;
};

// Every training voice: espeak-ng's in several variants, rates and pitches,
// and the voices built from recordings of real speakers, some of them at other
// rates and pitches. None of the speakers that measurements keep to themselves.
std::span<const TrainingVoice> TrainingVoices();

}  // namespace zo::syncrt
