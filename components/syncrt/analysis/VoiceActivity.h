#pragma once

#include <array>

namespace zo::syncrt {

// Decides, frame by frame, whether someone is speaking. It tracks the noise
// floor: it falls quickly to quiet frames and rises slowly through speech; a
// level that stays steady for a while is noise, however loud, and the floor
// rises to it quickly (speech always moves from syllable to syllable). Half a
// second is a while for a level well under recent speech; one as loud as
// speech must hold for a second, since a held vowel or a hesitating "mmm"
// can stay level for half of one. A stream's first frame sets the floor:
// streams start before their speakers do. It also follows the level of recent
// speech, against which the loudness of a frame is judged.
class VoiceActivity {
public:
    struct Decision {
        bool speech = false;
        float aboveFloorDb = 0.0f;  // level above the noise floor
        float belowPeakDb = 0.0f;   // level relative to recent speech (<= 0 mostly)
    };

    VoiceActivity() { Reset(); }

    void Reset();

    Decision Update(float levelDb);

    float FloorDb() const { return m_floorDb; }

private:
    static constexpr int kSteadyFrames = 40;
    static constexpr int kSteadySpeechFrames = 100;

    float m_floorDb = 0.0f;
    float m_peakDb = 0.0f;
    std::array<float, kSteadySpeechFrames> m_recent{};  // newest at m_recentAt - 1
    int m_recentAt = 0;
    int m_recentCount = 0;
};

}  // namespace zo::syncrt
