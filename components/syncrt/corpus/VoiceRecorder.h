#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "components/syncrt/corpus/FestivalVoices.h"
#include "components/syncrt/corpus/FliteVoices.h"
#include "components/syncrt/speech/GroundTruth.h"
#include "components/syncrt/speech/SpeechSynthesizer.h"

namespace zo::syncrt {

enum class VoiceEngine { kEspeak, kFlite, kFestival };

// One voice that speaks labelled recordings for training or measuring:
// label names this way of speaking ("awb-slow"), speaker the person (or
// synthetic voice) behind it, so that every way of speaking of one speaker
// can be left out together.
struct RecordedVoice {
    std::string label;
    std::string speaker;
    VoiceEngine engine = VoiceEngine::kEspeak;
    VoiceSettings espeak;
    FliteVoiceSettings flite;
    FestivalVoiceSettings festival;
};

// Speakers whose voices the measurements keep to themselves: nothing is ever
// trained on them.
bool IsHeldOutSpeaker(std::string_view speaker);

// Speaks the sentences one after another into one recording with its truth,
// with a pause between sentences drawn from pauseMs (same seed, same pauses).
// False, with the reason in error, when the voice cannot speak.
struct PauseRange {
    int shortestMs = 400;
    int longestMs = 400;
    std::uint32_t seed = 1;
};
bool RecordSentences(const RecordedVoice& voice, std::span<const std::string_view> sentences,
                     const PauseRange& pauses, LabelledRecording& out, std::string& error);

}  // namespace zo::syncrt
