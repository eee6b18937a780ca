#include "components/syncrt/analysis/VoiceActivity.h"

#include <gtest/gtest.h>

#include <random>

namespace zo::syncrt {
namespace {

// A stream of frame levels: the room alone for a second, then syllables
// (150 ms of voice, 100 ms of the room) for two seconds. Levels waver as
// those of real frames do.
struct Stream {
    float roomDb;
    float voiceDb;
    bool startsInAWord;  // the stream's first 150 ms are already voice
};

TEST(VoiceActivity, TheRoomAtTheStartIsNotSpeechAndSyllablesAfterItAre) {
    const Stream streams[] = {
        {-90.0f, -25.0f, false},  // a quiet room
        {-50.0f, -25.0f, false},  // a fan, 25 dB under the voice
        {-38.0f, -25.0f, false},  // loud noise, 13 dB under the voice
        {-55.0f, -20.0f, true},
    };
    for (const Stream& s : streams) {
        SCOPED_TRACE(testing::Message()
                     << "room " << s.roomDb << " dB, voice " << s.voiceDb << " dB"
                     << (s.startsInAWord ? ", starting in a word" : ""));
        std::mt19937 random(9);
        std::uniform_real_distribution<float> waver(-1.5f, 1.5f);
        VoiceActivity activity;
        int frame = 0;
        int roomFramesHeard = 0, roomFrames = 0, voiceFramesHeard = 0, voiceFrames = 0;
        auto push = [&](float db, bool voice) {
            const bool speech = activity.Update(db + waver(random)).speech;
            // The first syllable of a stream that starts in a word is not judged.
            if (s.startsInAWord && frame < 15) {
                ++frame;
                return;
            }
            ++frame;
            (voice ? voiceFrames : roomFrames) += 1;
            (voice ? voiceFramesHeard : roomFramesHeard) += speech ? 1 : 0;
        };
        if (s.startsInAWord) {
            for (int i = 0; i < 15; ++i) {
                push(s.voiceDb, true);
            }
        }
        for (int i = 0; i < 100; ++i) {
            push(s.roomDb, false);
        }
        for (int syllable = 0; syllable < 8; ++syllable) {
            for (int i = 0; i < 15; ++i) {
                push(s.voiceDb, true);
            }
            for (int i = 0; i < 10; ++i) {
                push(s.roomDb, false);
            }
        }
        EXPECT_EQ(roomFramesHeard, 0) << "of " << roomFrames;
        EXPECT_GE(voiceFramesHeard, voiceFrames * 95 / 100) << "of " << voiceFrames;
    }
}

// A steady level in the middle of a stream: a vowel held for 600 ms (a
// long "oh", a hesitating "mmm") is still speech, however flat; a fan
// switched on 15 dB above the room is learned as the room within a
// couple of seconds, however loud.
TEST(VoiceActivity, AHeldVowelStaysSpeechAndASteadyNoiseBecomesTheRoom) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> waver(-1.5f, 1.5f);
    VoiceActivity activity;
    auto heard = [&](float db, int frames) {
        int speech = 0;
        for (int i = 0; i < frames; ++i) {
            speech += activity.Update(db + waver(random)).speech ? 1 : 0;
        }
        return speech;
    };
    constexpr float kRoomDb = -60.0f;
    constexpr float kVoiceDb = -30.0f;
    heard(kRoomDb, 100);
    for (int syllable = 0; syllable < 4; ++syllable) {
        heard(kVoiceDb, 15);
        heard(kRoomDb, 10);
    }
    EXPECT_EQ(heard(kVoiceDb, 60), 60) << "of a vowel held 600 ms";
    heard(kRoomDb, 20);

    constexpr float kFanDb = kRoomDb + 15.0f;
    heard(kFanDb, 200);
    EXPECT_EQ(heard(kFanDb, 100), 0) << "frames of a fan heard as speech after two seconds";
    EXPECT_EQ(heard(kFanDb + 20.0f, 15), 15) << "frames of a syllable above the fan";
}

}  // namespace
}  // namespace zo::syncrt
