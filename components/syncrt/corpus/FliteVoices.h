#pragma once

#include <string>
#include <string_view>

#include "components/syncrt/speech/SpeechSynthesizer.h"

namespace zo::syncrt {

// A voice of the small synthesiser whose English voices are built from
// recordings of real speakers ("awb", "rms", "slt", "kal", "kal16"), with the
// prosody changes it offers.
struct FliteVoiceSettings {
    std::string name = "awb";
    float durationStretch = 1.0f;  // above 1 speaks more slowly
    float pitchShift = 1.0f;       // pitch against the voice's own
};

// Speaks text through the synthesiser's library; the phones and their timing
// come from its segment relation. Resampled to 16 kHz. False (and out empty)
// when the voice is unknown or nothing was spoken. One thread at a time.
bool SpeakFlite(std::string_view text, const FliteVoiceSettings& voice, Utterance& out);

}  // namespace zo::syncrt
