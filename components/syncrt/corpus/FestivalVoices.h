#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "components/syncrt/corpus/SegmentFile.h"
#include "components/syncrt/speech/SpeechSynthesizer.h"

namespace zo::syncrt {

// A voice of the Festival speech system ("ked_diphone", "pc_diphone", ...)
// and how it is spoken.
struct FestivalVoiceSettings {
    std::string name = "ked_diphone";
    PhoneSet phoneSet = PhoneSet::kArpabet;
    float durationStretch = 1.0f;  // above 1 speaks more slowly
};

// Speaks every sentence (UTF-8) with one run of the "festival" program in a
// private temporary folder; the phones come from each utterance's segment
// relation. Resampled to 16 kHz, one utterance per sentence. False, with the
// reason in error, when the program or the voice is missing or fails.
bool SpeakFestival(std::span<const std::string_view> sentences, const FestivalVoiceSettings& voice,
                   std::vector<Utterance>& out, std::string& error);

}  // namespace zo::syncrt
