#pragma once

namespace zo::syncrt {

// Decides, frame by frame, whether someone is speaking. It tracks the noise
// floor (falls quickly to quiet frames, rises slowly through speech, so steady
// background noise of any level becomes the floor) and the level of recent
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
    float m_floorDb = 0.0f;
    float m_peakDb = 0.0f;
};

}  // namespace zo::syncrt
