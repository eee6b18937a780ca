#pragma once

#include "components/syncrt/VisemeClassifier.h"
#include "components/syncrt/analysis/VoiceActivity.h"

namespace zo::syncrt {

// Turns the classifier's frame-by-frame probabilities into a steady mouth:
// probabilities are averaged over a few frames, and the mouth only changes
// shape when another viseme is clearly more likely than the current one, so a
// single doubtful frame does not make it flicker. Bilabial closures are kept
// visible by letting them in with a smaller margin and holding them for a
// minimum time. Without voice activity the lips stay closed.
//
// Whether the lips are apart is decided first, by the probability of all open
// shapes together against that of closed lips: a weak consonant in noise
// spreads its probability over several narrow shapes, each less likely than
// silence, yet together they say the mouth is open.
//
// How many frames the average spans follows the speaking rate: a slow speaker
// holds each sound longer, and averaging over more frames keeps the mouth
// from wandering inside a long vowel; a fast speaker gets a shorter average so
// that short sounds still show. The rate is judged by how quickly the
// classifier's probabilities move, over the last second or so of speech.
//
// Quiet consonants next to speech (an "f", a "t" in noise) often stay below
// the voice activity threshold. Within a short time after speech, a frame that
// is only a little above the noise floor is still left to the classifier,
// which was trained on noise and tells it from silence.
class VisemeSmoother {
public:
    VisemeSmoother() { Reset(); }

    void Reset();

    // The viseme to show for this step.
    int Update(const VisemeScores& scores, const VoiceActivity::Decision& activity);

    // How far the classifier's probabilities move per frame in recent speech
    // (half the summed absolute change, 0 to 1).
    float SpeakingRate() const { return m_rate; }

private:
    VisemeScores m_average{};
    VisemeScores m_previous{};
    int m_current = kSil;
    int m_heldFrames = 0;
    float m_rate = 0.0f;
    int m_framesSinceSpeech = 0;
    int m_unvoicedFrames = 0;
    float m_peakAboveFloorDb = 0.0f;  // how far speech rises above the room's noise
};

}  // namespace zo::syncrt
