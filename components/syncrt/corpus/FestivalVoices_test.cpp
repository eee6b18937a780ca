/*
 * Tests the Festival path at two levels: ParseSegments on hand-written segment text, where each
 * phone starts at the previous line's end converted to 16 kHz samples, and SpeakFestival running
 * the real program, both for a voice that exists and for one that does not.
 */
#include "components/syncrt/corpus/FestivalVoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "components/syncrt/analysis/Visemes.h"
#include "components/syncrt/speech/GroundTruth.h"

namespace zo::syncrt {
namespace {

TEST(FestivalVoices, SegmentFilesGivePhonesThatStartWhereTheLastEnded) {
    std::vector<Phone> phones;
    // Worked numbers: pau starts at 0, b at 0.22 s × 16000 = 3520, and aa at 0.3127 × 16000 =
    // 5003.2, which rounds to 5003.
    ASSERT_TRUE(ParseSegments("#\n0.2200 100 pau\n0.3127 100 b\n0.4322 100 aa\n", phones));
    ASSERT_EQ(phones.size(), 3u);
    EXPECT_EQ(phones[0].sample, 0);
    EXPECT_EQ(phones[1].name, "b");
    EXPECT_EQ(phones[1].sample, 3520);
    EXPECT_EQ(phones[2].sample, 5003);

    // Each is refused in turn: no text, no "#" line, a header with no phones, an end earlier than
    // the one before, a missing name, an end that is not a number, and an end past the hour limit.
    for (const char* bad : {"", "0.1 100 a\n", "#\n", "#\n0.3 100 a\n0.2 100 b\n", "#\n0.3 100\n",
                            "#\nx 100 a\n", "#\n99999 100 a\n"}) {
        EXPECT_FALSE(ParseSegments(bad, phones)) << bad;
    }
}

// The real program with a recorded English voice: phones in order, within the
// speech, and the lips closed on the "b" and "m" of the sentence.
TEST(FestivalVoices, SpeaksWithPhoneTimings) {
    const std::array<std::string_view, 2> sentences = {"Bob met a man.", "Say \"hi\" to me."};
    std::vector<Utterance> utterances;
    std::string error;
    ASSERT_TRUE(
        SpeakFestival(sentences, {"ked_diphone", PhoneSet::kArpabet, 1.0f}, utterances, error))
        << error;
    ASSERT_EQ(utterances.size(), 2u);
    const Utterance& u = utterances[0];
    EXPECT_EQ(u.phoneSet, PhoneSet::kArpabet);
    // 8000 samples is half a second at 16 kHz.
    EXPECT_GT(u.samples.size(), 8000u);
    ASSERT_GT(u.phones.size(), 8u);
    EXPECT_TRUE(std::is_sorted(u.phones.begin(), u.phones.end(),
                               [](const Phone& a, const Phone& b) { return a.sample < b.sample; }));
    EXPECT_LT(u.phones.back().sample, static_cast<int>(u.samples.size()));
    const std::vector<int> truth = TruthSteps(u);
    EXPECT_GE(std::count(truth.begin(), truth.end(), kPP), 10);
    EXPECT_GE(std::count(truth.begin(), truth.end(), kAA), 5);
}

TEST(FestivalVoices, AMissingVoiceIsAnErrorThatSaysSo) {
    const std::array<std::string_view, 1> sentences = {"Hello."};
    std::vector<Utterance> utterances;
    std::string error;
    EXPECT_FALSE(
        SpeakFestival(sentences, {"no_such_voice", PhoneSet::kArpabet, 1.0f}, utterances, error));
    EXPECT_NE(error.find("no_such_voice"), std::string::npos) << error;
    EXPECT_TRUE(utterances.empty());
}

}  // namespace
}  // namespace zo::syncrt
