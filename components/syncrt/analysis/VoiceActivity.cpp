#include "components/syncrt/analysis/VoiceActivity.h"

#include <algorithm>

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
    m_recentAt = (m_recentAt + 1) % kSteadyFrames;
    m_recentCount = std::min(m_recentCount + 1, kSteadyFrames);
    if (m_recentCount == kSteadyFrames) {
        const auto [low, high] = std::minmax_element(m_recent.begin(), m_recent.end());
        if (*high - *low<kSteadyRangeDb&& * low> m_floorDb) {
            m_floorDb += kSteadyRiseWeight * (*low - m_floorDb);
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
