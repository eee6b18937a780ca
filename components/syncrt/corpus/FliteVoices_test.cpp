#include "components/syncrt/corpus/FliteVoices.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "components/syncrt/analysis/Visemes.h"
#include "components/syncrt/speech/GroundTruth.h"

namespace zo::syncrt {
namespace {

// Phones in order and inside the speech, the closures where the sentence has
// them; slower speech is longer.
TEST(FliteVoices, SpeaksWithPhoneTimingsAndProsody) {
    Utterance normal, slow;
    ASSERT_TRUE(SpeakFlite("Bob met a man.", {"awb", 1.0f, 1.0f}, normal));
    ASSERT_TRUE(SpeakFlite("Bob met a man.", {"awb", 1.3f, 1.2f}, slow));
    EXPECT_EQ(normal.phoneSet, PhoneSet::kArpabet);
    ASSERT_GT(normal.phones.size(), 8u);
    EXPECT_TRUE(std::is_sorted(normal.phones.begin(), normal.phones.end(),
                               [](const Phone& a, const Phone& b) { return a.sample < b.sample; }));
    EXPECT_LT(normal.phones.back().sample, static_cast<int>(normal.samples.size()));
    const std::vector<int> truth = TruthSteps(normal);
    EXPECT_GE(std::count(truth.begin(), truth.end(), kPP), 10);
    EXPECT_GT(static_cast<double>(slow.samples.size()),
              1.2 * static_cast<double>(normal.samples.size()));

    // The settings of one call do not stay with the voice.
    Utterance again;
    ASSERT_TRUE(SpeakFlite("Bob met a man.", {"awb", 1.0f, 1.0f}, again));
    EXPECT_EQ(again.samples.size(), normal.samples.size());
}

TEST(FliteVoices, AnUnknownVoiceSpeaksNothing) {
    Utterance u;
    EXPECT_FALSE(SpeakFlite("Hello.", {"nobody", 1.0f, 1.0f}, u));
    EXPECT_TRUE(u.samples.empty());
}

}  // namespace
}  // namespace zo::syncrt
