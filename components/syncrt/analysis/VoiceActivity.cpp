#include "components/syncrt/analysis/VoiceActivity.h"

#include <algorithm>
#include <utility>

namespace zo::syncrt {

namespace {

constexpr float kInitialFloorDb = -70.0f;
// How far above kInitialFloorDb the first frame may set the floor: a stream
// that starts in the middle of a loud word still hears the rest of it.
constexpr float kFirstFrameAboveInitialDb = 40.0f;
constexpr float kLowestFloorDb = -95.0f;
constexpr float kFloorRisePerFrameDb = 0.03f;  // 3 dB a second
constexpr float kFloorFallWeight = 0.3f;
constexpr float kSpeechMarginDb = 8.0f;
// Quieter than this, nothing is speech, however quiet the room.
constexpr float kQuietestSpeechDb = -65.0f;
constexpr float kSteadyRangeDb = 4.0f;
constexpr float kSteadyRiseWeight = 0.25f;
// A steady level at most this far under the peak of recent speech may be a
// held vowel.
constexpr float kHeldVowelBelowPeakDb = 10.0f;
constexpr float kInitialPeakDb = -25.0f;
constexpr float kPeakDecayPerFrameDb = 0.02f;  // 2 dB a second

}  // namespace

void VoiceActivity::Reset() {
    m_floorDb = kInitialFloorDb;
    m_peakDb = kInitialPeakDb;
    m_recentAt = 0;
    m_recentCount = 0;
}

VoiceActivity::Decision VoiceActivity::Update(float levelDb) {
    if (m_recentCount == 0) {
        // A stream starts before its speaker does: the first frame shows the
        // room, however loud its noise.
        m_floorDb = std::min(levelDb, m_floorDb + kFirstFrameAboveInitialDb);
    }
    if (levelDb < m_floorDb) {
        m_floorDb += kFloorFallWeight * (levelDb - m_floorDb);
    } else {
        m_floorDb = std::min(levelDb, m_floorDb + kFloorRisePerFrameDb);
    }
    m_recent[static_cast<std::size_t>(m_recentAt)] = levelDb;
    m_recentAt = (m_recentAt + 1) % kSteadySpeechFrames;
    m_recentCount = std::min(m_recentCount + 1, kSteadySpeechFrames);
    // The lowest and highest level of the newest frames.
    auto range = [&](int frames) {
        float low = levelDb, high = levelDb;
        for (int i = 1; i < frames; ++i) {
            const float db = m_recent[static_cast<std::size_t>(
                (m_recentAt - 1 - i + kSteadySpeechFrames) % kSteadySpeechFrames)];
            low = std::min(low, db);
            high = std::max(high, db);
        }
        return std::pair{low, high};
    };
    if (m_recentCount >= kSteadyFrames) {
        const auto [low, high] = range(kSteadyFrames);
        const bool steady = high - low < kSteadyRangeDb && low > m_floorDb;
        const bool asLoudAsSpeech = low > m_peakDb - kHeldVowelBelowPeakDb;
        bool heldLongEnough = !asLoudAsSpeech;
        if (steady && asLoudAsSpeech && m_recentCount == kSteadySpeechFrames) {
            const auto [longLow, longHigh] = range(kSteadySpeechFrames);
            heldLongEnough = longHigh - longLow < kSteadyRangeDb;
        }
        if (steady && heldLongEnough) {
            m_floorDb += kSteadyRiseWeight * (low - m_floorDb);
        }
    }
    m_floorDb = std::max(m_floorDb, kLowestFloorDb);

    Decision d;
    d.aboveFloorDb = levelDb - m_floorDb;
    d.speech = d.aboveFloorDb > kSpeechMarginDb && levelDb > kQuietestSpeechDb;
    if (d.speech) {
        m_peakDb = std::max(levelDb, m_peakDb - kPeakDecayPerFrameDb);
    } else {
        m_peakDb -= kPeakDecayPerFrameDb;
    }
    m_peakDb = std::max(m_peakDb, m_floorDb + kSpeechMarginDb);
    d.belowPeakDb = levelDb - m_peakDb;
    return d;
}

}  // namespace zo::syncrt
