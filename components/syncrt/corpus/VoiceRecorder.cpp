/*
 * Speaks sentences with one of three engines and joins the utterances into one labelled recording,
 * with seeded random pauses between them.
 */
#include "components/syncrt/corpus/VoiceRecorder.h"

#include <random>
#include <vector>

namespace zo::syncrt {

bool IsHeldOutSpeaker(std::string_view speaker) {
    return speaker == "kal" || speaker == "slt";
}

bool RecordSentences(const RecordedVoice& voice, std::span<const std::string_view> sentences,
                     const PauseRange& pauses, LabelledRecording& out, std::string& error) {
    out = {};
    std::mt19937 random(pauses.seed);
    // If longestMs is below shortestMs the range collapses to shortestMs; for example, 400 and 300
    // always give 400.
    std::uniform_int_distribution<int> pauseMs(pauses.shortestMs,
                                               std::max(pauses.shortestMs, pauses.longestMs));
    std::vector<Utterance> utterances;
    if (voice.engine == VoiceEngine::kFestival) {
        // Festival speaks the whole list in one run; the other engines go sentence by sentence.
        if (!SpeakFestival(sentences, voice.festival, utterances, error)) {
            return false;
        }
    } else {
        SpeechSynthesizer espeak;
        for (std::string_view sentence : sentences) {
            Utterance utterance;
            const bool spoken = voice.engine == VoiceEngine::kFlite
                                    ? SpeakFlite(sentence, voice.flite, utterance)
                                    : espeak.Speak(sentence, voice.espeak, utterance);
            if (!spoken) {
                error = "voice " + voice.label + " cannot speak \"" + std::string(sentence) + "\"";
                return false;
            }
            utterances.push_back(std::move(utterance));
        }
    }
    // Pauses are drawn only after everything has been spoken, in sentence order, so the same seed
    // gives the same pauses.
    for (const Utterance& utterance : utterances) {
        AppendUtterance(out, utterance, pauseMs(random));
    }
    return true;
}

}  // namespace zo::syncrt
