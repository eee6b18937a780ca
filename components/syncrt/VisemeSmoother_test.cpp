#include "components/syncrt/VisemeSmoother.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace zo::syncrt {
namespace {

// Probabilities that favour one viseme with the given confidence.
VisemeScores Favour(int viseme, float confidence) {
    VisemeScores scores;
    scores.fill((1.0f - confidence) / (kVisemeCount - 1));
    scores[static_cast<std::size_t>(viseme)] = confidence;
    return scores;
}

VoiceActivity::Decision Speech() {
    return {true, 25.0f, -3.0f};
}

VoiceActivity::Decision Quiet(float aboveFloorDb) {
    return {false, aboveFloorDb, -30.0f};
}

int Feed(VisemeSmoother& smoother, int frames, const VisemeScores& scores,
         const VoiceActivity::Decision& activity) {
    int shown = kSil;
    for (int i = 0; i < frames; ++i) {
        shown = smoother.Update(scores, activity);
    }
    return shown;
}

// A speaker whose sounds each last many frames, and one who changes sound
// every few frames; both end on a long, steady "aa".
void SpeakSlowly(VisemeSmoother& smoother) {
    const int sounds[] = {kAA, kSS, kOH, kNN, kE};
    for (int round = 0; round < 4; ++round) {
        for (int sound : sounds) {
            Feed(smoother, 30, Favour(sound, 0.8f), Speech());
        }
    }
    Feed(smoother, 30, Favour(kAA, 0.8f), Speech());
}

void SpeakFast(VisemeSmoother& smoother) {
    const int sounds[] = {kAA, kSS, kOH, kNN, kE, kDD, kIH, kKK};
    for (int round = 0; round < 40; ++round) {
        for (int sound : sounds) {
            Feed(smoother, 2, Favour(sound, 0.8f), Speech());
        }
    }
    Feed(smoother, 4, Favour(kAA, 0.8f), Speech());
}

TEST(VisemeSmoother, AverageFollowsTheSpeakingRate) {
    VisemeSmoother slow;
    SpeakSlowly(slow);
    VisemeSmoother fast;
    SpeakFast(fast);
    EXPECT_LT(slow.SpeakingRate(), fast.SpeakingRate() / 3.0f);

    // A glide of five frames towards "E" inside the long "aa": the slow
    // speaker's mouth stays, the fast speaker's follows.
    const VisemeScores glide = Favour(kE, 0.75f);
    EXPECT_EQ(Feed(slow, 5, glide, Speech()), kAA);
    EXPECT_EQ(Feed(fast, 5, glide, Speech()), kE);

    // A clear change of sound still shows within 50 ms, however slow the speaker.
    VisemeSmoother slowAgain;
    SpeakSlowly(slowAgain);
    EXPECT_EQ(Feed(slowAgain, 5, Favour(kSS, 0.9f), Speech()), kSS);

    // Reset forgets the speaker.
    slow.Reset();
    VisemeSmoother fresh;
    EXPECT_FLOAT_EQ(slow.SpeakingRate(), fresh.SpeakingRate());
}

TEST(VisemeSmoother, QuietConsonantsNextToSpeechShowButNoiseAloneDoesNot) {
    struct Case {
        const char* what;
        int quietFramesBefore;  // of plain silence between the speech and the test frames
        float aboveFloorDb;
        int expected;
    };
    const Case cases[] = {
        {"a soft f right after a vowel", 0, 6.0f, kFF},
        {"a soft f 100 ms after a vowel", 10, 6.0f, kFF},
        {"an f that barely stands out of the noise", 0, 2.0f, kFF},
        {"as loud as the noise floor", 0, 1.0f, kSil},
        {"a noise 400 ms after speech ended", 40, 6.0f, kSil},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisemeSmoother smoother;
        ASSERT_EQ(Feed(smoother, 20, Favour(kAA, 0.8f), Speech()), kAA);
        Feed(smoother, c.quietFramesBefore, Favour(kSil, 0.9f), Quiet(0.5f));
        EXPECT_EQ(Feed(smoother, 4, Favour(kFF, 0.8f), Quiet(c.aboveFloorDb)), c.expected);
    }
}

// Quiet frames that the classifier takes for a closure: a closure inside
// speech, but the mouth at rest before the first word and in a long pause.
TEST(VisemeSmoother, QuietThatSoundsLikeAClosureClosesTheLipsOnlyWithinSpeech) {
    struct Case {
        const char* what;
        int speechFrames;  // before the quiet
        int pauseFrames;   // of plain quiet between the speech and the test frames
        int expected;
    };
    const Case cases[] = {
        {"a closure right after a vowel", 20, 0, kPP},
        {"noise before anyone spoke", 0, 0, kSil},
        {"noise in a pause of a second", 20, 100, kSil},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisemeSmoother smoother;
        Feed(smoother, c.speechFrames, Favour(kAA, 0.8f), Speech());
        Feed(smoother, c.pauseFrames, Favour(kSil, 0.9f), Quiet(0.5f));
        EXPECT_EQ(Feed(smoother, 6, Favour(kPP, 0.7f), Quiet(0.5f)), c.expected);
    }
}

// Two shapes the classifier wavers between, one a little ahead of the other.
VisemeScores Between(int ahead, int behind) {
    VisemeScores scores;
    scores.fill(0.2f / (kVisemeCount - 2));
    scores[static_cast<std::size_t>(ahead)] = 0.59f;
    scores[static_cast<std::size_t>(behind)] = 0.21f;
    return scores;
}

TEST(VisemeSmoother, InANoisyRoomTheMouthNeedsClearerEvidenceToChange) {
    struct Case {
        const char* what;
        float aboveFloorDb;  // of speech, which peaks 3 dB above this
        bool follows;        // whether the mouth follows the wavering classifier
    };
    for (const Case& c : {Case{"a quiet room", 50.0f, true}, Case{"a noisy room", 18.0f, false}}) {
        SCOPED_TRACE(c.what);
        VisemeSmoother smoother;
        const VoiceActivity::Decision speech{true, c.aboveFloorDb, -3.0f};
        // A second of speech in the room before the test.
        Feed(smoother, 100, Favour(kAA, 0.8f), speech);
        int changes = 0;
        int shown = kAA;
        for (int round = 0; round < 10; ++round) {
            for (const VisemeScores& scores : {Between(kSS, kAA), Between(kAA, kSS)}) {
                const int now = Feed(smoother, 10, scores, speech);
                changes += now != shown;
                shown = now;
            }
        }
        if (c.follows) {
            EXPECT_GE(changes, 15);
        } else {
            EXPECT_EQ(changes, 0);
        }
    }
}

// Probabilities given viseme by viseme; the rest share what is left.
VisemeScores Spread(std::initializer_list<std::pair<int, float>> given) {
    float left = 1.0f;
    for (const auto& [viseme, p] : given) {
        left -= p;
    }
    VisemeScores scores;
    scores.fill(left / static_cast<float>(kVisemeCount - given.size()));
    for (const auto& [viseme, p] : given) {
        scores[static_cast<std::size_t>(viseme)] = p;
    }
    return scores;
}

// A weak consonant in noise: silence is the single likeliest viseme, but the
// narrow shapes together are far likelier than closed lips.
TEST(VisemeSmoother, TheLipsPartWhenTheOpenShapesTogetherOutweighClosedOnes) {
    struct Case {
        const char* what;
        VisemeScores scores;
        int expected;
    };
    const Case cases[] = {
        {"open shapes outweigh silence",
         Spread({{kSil, 0.31f}, {kPP, 0.03f}, {kFF, 0.29f}, {kDD, 0.18f}, {kTH, 0.18f}}), kFF},
        {"a likely closure stays",
         Spread({{kSil, 0.04f}, {kPP, 0.3f}, {kFF, 0.25f}, {kDD, 0.2f}, {kTH, 0.19f}}), kPP},
        {"closed lips outweigh", Spread({{kSil, 0.4f}, {kPP, 0.2f}, {kFF, 0.2f}, {kDD, 0.18f}}),
         kSil},
    };
    // The room is quiet, so that no margin for noise holds the vowel before.
    const VoiceActivity::Decision speech{true, 50.0f, -3.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisemeSmoother smoother;
        ASSERT_EQ(Feed(smoother, 20, Favour(kAA, 0.8f), speech), kAA);
        EXPECT_EQ(Feed(smoother, 20, c.scores, speech), c.expected);
    }
}

// Closed lips between words part only when the open shapes are clearly the
// likelier side, so a mouth on the edge does not flicker.
TEST(VisemeSmoother, ClosedLipsPartOnlyWhenTheOpenShapesClearlyOutweighThem) {
    struct Case {
        const char* what;
        float silence;  // the rest is spread over three narrow shapes
        bool parts;
    };
    const Case cases[] = {
        {"open shapes barely ahead", 0.48f, false},
        {"open shapes clearly ahead", 0.36f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisemeSmoother smoother;
        ASSERT_EQ(Feed(smoother, 20, Favour(kAA, 0.8f), Speech()), kAA);
        ASSERT_EQ(Feed(smoother, 10, Favour(kSil, 0.9f), Speech()), kSil);
        const float narrow = (1.0f - c.silence) / 3.0f - 0.001f;
        const VisemeScores edge = Spread(
            {{kSil, c.silence}, {kPP, 0.0f}, {kDD, narrow + 0.002f}, {kFF, narrow}, {kTH, narrow}});
        EXPECT_EQ(!IsClosed(Feed(smoother, 10, edge, Speech())), c.parts);
    }
}

// A "b" after a vowel: the classifier is sure of the closure for one frame
// only, too briefly for the average to show it.
TEST(VisemeSmoother, AFrameSureOfAClosureClosesTheLipsAtOnce) {
    struct Case {
        const char* what;
        float closure;
        int expected;
    };
    const Case cases[] = {
        {"sure of a closure", 0.6f, kPP},
        {"a closure among other guesses", 0.4f, kAA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VisemeSmoother smoother;
        ASSERT_EQ(Feed(smoother, 20, Favour(kAA, 0.8f), Speech()), kAA);
        EXPECT_EQ(smoother.Update(Spread({{kPP, c.closure}, {kAA, 0.3f}}), Speech()), c.expected);
    }
}

TEST(VisemeSmoother, OneQuietFrameInsideSpeechLeavesTheMouthOpen) {
    VisemeSmoother smoother;
    ASSERT_EQ(Feed(smoother, 20, Favour(kAA, 0.8f), Speech()), kAA);
    EXPECT_EQ(Feed(smoother, 1, Favour(kSil, 0.9f), Quiet(0.5f)), kAA);
    EXPECT_EQ(Feed(smoother, 3, Favour(kAA, 0.8f), Speech()), kAA);
    // Gone for two frames, the voice has stopped.
    EXPECT_TRUE(IsClosed(Feed(smoother, 2, Favour(kSil, 0.9f), Quiet(0.5f))));
}

}  // namespace
}  // namespace zo::syncrt
