#include "components/syncrt/VisemeSmoother.h"

#include <algorithm>
#include <cmath>

namespace zo::syncrt {

namespace {

// Share of the newest frame in the average at a typical speaking rate; it
// grows and shrinks with the rate, within the limits below.
constexpr float kNewWeight = 0.47f;
constexpr float kTypicalRate = 0.24f;     // probability movement per frame at 175 words a minute
constexpr float kRateExponent = 1.5f;     // how strongly the average follows the rate
constexpr float kLowestNewWeight = 0.2f;  // at most about ten frames averaged
constexpr float kHighestNewWeight = 0.9f;
constexpr float kSlowestRate = 0.05f;
constexpr float kRateWeight = 0.01f;  // the rate follows about one second of speech

constexpr float kSwitchMargin = 0.25f;    // how much more likely a new shape must be
constexpr float kVowelMargin = 0.3f;      // and more from vowel to vowel (a glide inside one)
constexpr float kSameShapeMargin = 0.5f;  // and more between kindred shapes (aa / E)
constexpr float kClosureMargin = 0.08f;   // closures get in more easily
constexpr int kClosureHoldFrames = 4;     // and stay at least 40 ms
constexpr int kShapeHoldFrames = 2;       // any other shape at least 30 ms
// A bilabial closure this likely is shown even when the open shapes together
// are more likely than the lips being closed.
constexpr float kLikelyClosure = 0.2f;
// How much likelier the open shapes together must be than closed lips for
// the lips to part on their account.
constexpr float kOpeningLead = 0.2f;
// A frame this sure of a bilabial closure closes the lips at once: a closure
// lasts a few frames, and the average would smear it into its neighbours.
constexpr float kSureClosure = 0.5f;

// A frame this far above the noise floor, this soon after speech, may still
// be a consonant of it (in 20 dB of noise an "f" stands out of it by a
// decibel or two); the classifier tells it from the noise.
constexpr float kWeakSpeechDb = 1.5f;
constexpr int kWeakSpeechFrames = 20;
// In noise the classifier is less sure from frame to frame; every margin
// between open shapes grows by up to kNoisyExtraMargin as the distance of
// speech peaks above the noise floor falls from kQuietRoomDb to kNoisyRoomDb.
constexpr float kNoisyExtraMargin = 0.1f;
constexpr float kQuietRoomDb = 45.0f;
constexpr float kNoisyRoomDb = 25.0f;
constexpr float kRoomWeight = 0.02f;  // follows the room over about half a second of speech

// In noise a quiet consonant can dip below the speech threshold for a frame;
// the lips close only when the voice has been gone this many frames.
constexpr int kCloseAfterFrames = 2;

// The likeliest of the visemes from first on.
int Likeliest(const VisemeScores& scores, int first) {
    int best = first;
    for (int v = first + 1; v < kVisemeCount; ++v) {
        if (scores[static_cast<std::size_t>(v)] > scores[static_cast<std::size_t>(best)]) {
            best = v;
        }
    }
    return best;
}

bool IsVowel(int viseme) {
    const MouthShape shape = ShapeOf(viseme);
    return shape == MouthShape::kOpen || shape == MouthShape::kRound;
}

}  // namespace

void VisemeSmoother::Reset() {
    m_average.fill(0.0f);
    m_average[kSil] = 1.0f;
    m_previous = m_average;
    m_current = kSil;
    m_heldFrames = 0;
    m_rate = kTypicalRate;
    m_framesSinceSpeech = kWeakSpeechFrames + 1;
    m_unvoicedFrames = kCloseAfterFrames;
    m_peakAboveFloorDb = kQuietRoomDb;
}

int VisemeSmoother::Update(const VisemeScores& scores, const VoiceActivity::Decision& activity) {
    if (activity.speech) {
        float moved = 0.0f;
        for (int v = 0; v < kVisemeCount; ++v) {
            const auto k = static_cast<std::size_t>(v);
            moved += std::fabs(scores[k] - m_previous[k]);
        }
        m_rate += kRateWeight * (0.5f * moved - m_rate);
    }
    m_previous = scores;
    if (activity.speech) {
        const float peakAboveFloorDb = activity.aboveFloorDb - activity.belowPeakDb;
        m_peakAboveFloorDb += kRoomWeight * (peakAboveFloorDb - m_peakAboveFloorDb);
    }

    const float newWeight = std::clamp(
        kNewWeight * std::pow(std::max(m_rate, kSlowestRate) / kTypicalRate, kRateExponent),
        kLowestNewWeight, kHighestNewWeight);
    for (int v = 0; v < kVisemeCount; ++v) {
        const auto k = static_cast<std::size_t>(v);
        m_average[k] += newWeight * (scores[k] - m_average[k]);
    }

    m_framesSinceSpeech =
        activity.speech ? 0 : std::min(m_framesSinceSpeech + 1, kWeakSpeechFrames + 1);
    const bool voiced = activity.speech || (activity.aboveFloorDb > kWeakSpeechDb &&
                                            m_framesSinceSpeech <= kWeakSpeechFrames);
    // Whether the lips are apart is what a viewer sees first. The probability
    // of an open mouth is spread over many shapes, so it is weighed as a whole
    // against that of closed lips; the likeliest shape of the winning side is shown.
    // How much likelier the open shapes together are than closed lips.
    const float openLead = 1.0f - 2.0f * (m_average[kSil] + m_average[kPP]);
    int candidate = kSil;
    if (voiced) {
        candidate = Likeliest(m_average, kSil);
        if (IsClosed(candidate) && openLead > 0.0f &&
            !(candidate == kPP && m_average[kPP] > kLikelyClosure)) {
            candidate = Likeliest(m_average, kPP + 1);
        }
    } else if (m_framesSinceSpeech <= kWeakSpeechFrames && m_average[kPP] > m_average[kSil]) {
        // Quiet soon after speech but not silent to the classifier: a closure
        // inside speech. Far from speech (before the first word, in a long
        // pause) quiet is the rest of the mouth, whatever the noise sounds like.
        candidate = kPP;
    }
    const bool sureClosure = voiced && scores[kPP] > kSureClosure;
    if (sureClosure) {
        candidate = kPP;
    }

    m_unvoicedFrames = voiced ? 0 : std::min(m_unvoicedFrames + 1, kCloseAfterFrames);
    ++m_heldFrames;
    if (candidate == m_current) {
        return m_current;
    }
    const bool mustClose = !voiced && !IsClosed(m_current) && m_unvoicedFrames >= kCloseAfterFrames;
    const bool holding = m_heldFrames < (m_current == kPP ? kClosureHoldFrames : kShapeHoldFrames);
    float margin = kSwitchMargin;
    if (candidate == kPP) {
        margin = kClosureMargin;
    } else {
        if (ShapeOf(candidate) == ShapeOf(m_current)) {
            margin = kSameShapeMargin;
        } else if (IsVowel(candidate) && IsVowel(m_current)) {
            margin = kVowelMargin;
        }
        margin += kNoisyExtraMargin *
                  std::clamp((kQuietRoomDb - m_peakAboveFloorDb) / (kQuietRoomDb - kNoisyRoomDb),
                             0.0f, 1.0f);
    }
    // Closing the lips needs no margin when closed lips are the likelier side;
    // parting them, a small one, so that a mouth on the edge does not flicker.
    const bool sideWins = IsClosed(candidate) != IsClosed(m_current) &&
                          (IsClosed(candidate) ? openLead < 0.0f : openLead > kOpeningLead);
    const bool clearlyBetter = sideWins || sureClosure ||
                               m_average[static_cast<std::size_t>(candidate)] >
                                   m_average[static_cast<std::size_t>(m_current)] + margin;
    if (mustClose || (!holding && clearlyBetter)) {
        m_current = candidate;
        m_heldFrames = 0;
    }
    return m_current;
}

}  // namespace zo::syncrt
