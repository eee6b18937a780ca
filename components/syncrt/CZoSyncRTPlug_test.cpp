/*
 * Tests the lip-sync component from both sides of its host interface. Speech from a synthetic or
 * recorded voice, or plain noise, is run through RunLikeHost, and the timed keys are judged
 * against phone timing, mouth shapes and voice level. A second group makes single calls with bad
 * byte counts, handles, pointers and settings, using a list pre-filled with 0xA5 to show that a
 * refused call writes nothing. The last group checks the life-state rules and reaches the
 * operations through the host's table slots and word offsets. Each test builds its own component
 * and calls Init before feeding any block.
 */
#include "components/syncrt/CZoSyncRTPlug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "components/syncrt/analysis/Visemes.h"
#include "components/syncrt/corpus/FliteVoices.h"
#include "components/syncrt/hostsim/HostDriver.h"
#include "components/syncrt/speech/GroundTruth.h"
#include "components/syncrt/speech/SpeechSynthesizer.h"

namespace zo::syncrt {
namespace {

Utterance SpeakWithPhones(const std::string& text) {
    SpeechSynthesizer synthesizer;
    Utterance utterance;
    // EXPECT rather than ASSERT: a failed synthesis marks the test failed but still returns
    // whatever the utterance holds.
    EXPECT_TRUE(synthesizer.Speak(text, {"en-us", 150, 50}, utterance)) << text;
    return utterance;
}

std::vector<std::int16_t> Speak(const std::string& text) {
    return SpeakWithPhones(text).samples;
}

// The same words from a voice built from recordings of a real speaker.
Utterance SpeakRecorded(const std::string& text) {
    Utterance utterance;
    EXPECT_TRUE(SpeakFlite(text, {"awb", 1.0f, 1.0f}, utterance)) << text;
    return utterance;
}

std::vector<TimedKey> Analyse(const std::vector<std::int16_t>& samples) {
    // A fresh component for each analysis, so no noise floor or handle carries over from an
    // earlier one.
    CZoSyncRTPlug plug;
    EXPECT_EQ(plug.Init(), 1);
    auto keys = RunLikeHost(plug, samples);
    plug.Close();
    return keys;
}

// Milliseconds of each viseme over the keys.
std::map<int, int> Durations(const std::vector<TimedKey>& keys) {
    std::map<int, int> ms;
    for (const auto& key : keys) {
        // Example: keys sil 0-40 and sil 60-100 give sil 80 ms.
        ms[key.viseme] += key.end - key.start;
    }
    return ms;
}

// Steady noise alone is the room: the lips stay at rest. A stream may start in
// the noise, or the noise may start suddenly after digital silence, when the
// noise floor needs a moment to settle on it.
TEST(SyncRTBehaviour, SilenceAndSteadyNoiseKeepTheLipsShut) {
    struct Case {
        const char* what;
        int noiseStartMs;
        // Keys overlapping this window are not judged, so the noise floor can settle.
        int settlingMs;  // after the noise starts, not judged
        double noise;    // standard deviation of the samples
    };
    for (const Case& c : {Case{"noise from the start", 0, 0, 60.0},        // about -55 dB
                          Case{"loud noise from the start", 0, 0, 600.0},  // about -35 dB
                          Case{"noise after a second of silence", 1000, 600, 60.0}}) {
        SCOPED_TRACE(c.what);
        // At 16 samples per ms this is 48000 samples, or 3 s.
        std::vector<std::int16_t> quiet(16 * 3000);
        // A fixed seed makes the noise, and so the result, the same on every run.
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0.0, c.noise);
        // Samples before noiseStartMs stay 0, which is digital silence.
        for (std::size_t i = 16 * static_cast<std::size_t>(c.noiseStartMs); i < quiet.size(); ++i) {
            quiet[i] = static_cast<std::int16_t>(std::lround(noise(random)));
        }
        const auto keys = Analyse(quiet);
        ASSERT_FALSE(keys.empty());
        for (const auto& key : keys) {
            // For the third case only keys ending by 1000 ms or starting from 1600 ms are judged.
            if (key.end <= c.noiseStartMs || key.start >= c.noiseStartMs + c.settlingMs) {
                EXPECT_EQ(VisemeName(key.viseme), std::string("sil"))
                    << "at " << key.start << " ms";
            }
        }
    }
}

TEST(SyncRTBehaviour, KeysCoverEveryBlockInOrderWithWeightsInRange) {
    const auto keys = Analyse(Speak("Mary had a little lamb."));
    ASSERT_FALSE(keys.empty());
    int expectedStart = 0;
    for (const auto& key : keys) {
        EXPECT_EQ(key.start, expectedStart);
        EXPECT_GT(key.end, key.start);
        EXPECT_LE(key.end, (key.block + 1) * 100);
        EXPECT_GE(key.weight, 0);
        EXPECT_LE(key.weight, 400);
        EXPECT_GE(key.viseme, 0);
        EXPECT_LT(key.viseme, kVisemeCount);
        expectedStart = key.end;
    }
}

// Every p, b and m spoken closes the lips (within 20 ms of where the phones
// put it), and the vowels around them open the mouth.
TEST(SyncRTBehaviour, BilabialsCloseTheLipsBetweenOpenVowels) {
    // Two 10 ms steps on each side, which is the 20 ms the comment above allows.
    constexpr int kToleranceSteps = 2;
    for (const char* text : {"papa", "mama", "baba", "a map, a mob"}) {
        // A synthetic and a recorded voice, clean, and the synthetic one in a
        // room's noise (a second of it before the words, as in a call).
        struct Condition {
            bool recorded;
            double snrDb;  // 0: clean
        };
        for (const Condition& c :
             {Condition{false, 0.0}, Condition{true, 0.0}, Condition{false, 20.0}}) {
            SCOPED_TRACE(std::string(text) +
                         (c.recorded ? ", recorded voice" : ", synthetic voice") +
                         (c.snrDb > 0.0 ? " in noise" : ""));
            Utterance spoken = c.recorded ? SpeakRecorded(text) : SpeakWithPhones(text);
            std::vector<int> truth = TruthSteps(spoken);
            std::vector<std::int16_t>& samples = spoken.samples;
            if (c.snrDb > 0.0) {
                // 16000 zeros are 1 s of audio, and the 100 silent truth steps of 10 ms each keep
                // truth and samples aligned.
                samples.insert(samples.begin(), 16000, 0);
                truth.insert(truth.begin(), 100, kSil);
                AddNoise(samples, c.snrDb, 5, NoiseColour::kPink);
            }
            std::vector<int> shown;
            for (const auto& key : Analyse(samples)) {
                // One entry per 10 ms step, so shown[s] and truth[s] describe the same moment.
                for (int t = key.start; t < key.end; t += 10) {
                    shown.push_back(key.viseme);
                }
            }
            // Makes every shown[s] read below valid.
            ASSERT_GE(shown.size(), truth.size());
            int closures = 0, vowelSteps = 0;
            for (std::size_t s = 0; s < truth.size(); ++s) {
                vowelSteps += ShapeOf(shown[s]) == MouthShape::kOpen ||
                              ShapeOf(shown[s]) == MouthShape::kRound;
                // Only the first step of each run of kPP is judged; for sil, PP, PP, aa only s = 1
                // is.
                if (truth[s] != kPP || (s > 0 && truth[s - 1] == kPP)) {
                    continue;
                }
                // end becomes the first step after the run.
                std::size_t end = s;
                while (end < truth.size() && truth[end] == kPP) {
                    ++end;
                }
                bool closed = false;
                // For a run at steps 1 to 2 (end 3), steps 0 to 4 are searched, with the window
                // clipped at 0 and at shown's size.
                for (std::size_t k = s >= kToleranceSteps ? s - kToleranceSteps : 0;
                     k < std::min(shown.size(), end + kToleranceSteps); ++k) {
                    closed = closed || IsClosed(shown[k]);
                }
                EXPECT_TRUE(closed) << "the lips stay open on the bilabial at " << s * 10 << " ms";
                ++closures;
            }
            // Every text holds at least two bilabials, so fewer closures means some were never
            // found.
            EXPECT_GE(closures, 2);
            EXPECT_GE(vowelSteps, 10) << "the vowels hardly open the mouth";
        }
    }
}

TEST(SyncRTBehaviour, VowelsOpenAndRoundVowelsRound) {
    struct Case {
        const char* text;
        MouthShape shape;
    };
    for (const Case& c : {Case{"ah", MouthShape::kOpen}, Case{"aah, ah", MouthShape::kOpen},
                          Case{"oo", MouthShape::kRound}, Case{"oo, who", MouthShape::kRound}}) {
        const auto ms = Durations(Analyse(Speak(c.text)));
        int spoken = 0, wanted = 0;
        for (const auto& [viseme, duration] : ms) {
            if (viseme != kSil) {
                spoken += duration;
                wanted += ShapeOf(viseme) == c.shape ? duration : 0;
            }
        }
        // Under 100 ms of non-silent keys would make the shape ratio meaningless.
        ASSERT_GT(spoken, 100) << c.text;
        // The wanted shape must cover more than half the spoken time; for 300 ms it needs over 150
        // ms.
        EXPECT_GT(wanted * 2, spoken) << c.text << ": the wanted shape is not the main one";
    }
}

TEST(SyncRTBehaviour, LevelOfTheVoiceDoesNotChangeTheShapes) {
    std::vector<std::int16_t> loud = Speak("Bob and Pam bought a map.");
    std::vector<std::int16_t> quiet = loud;
    for (auto& s : quiet) {
        // Dividing by 8 lowers the level by 20 * log10(8), about 18 dB.
        s = static_cast<std::int16_t>(s / 8);  // -18 dB
    }
    const auto a = Analyse(loud);
    const auto b = Analyse(quiet);
    std::vector<int> stepsA, stepsB;
    for (const auto* keys : {&a, &b}) {
        auto& steps = keys == &a ? stepsA : stepsB;
        for (const auto& key : *keys) {
            for (int t = key.start; t < key.end; t += 10) {
                steps.push_back(key.viseme);
            }
        }
    }
    // Equal sample counts must give equal step counts, or steps could not be compared one by one.
    ASSERT_EQ(stepsA.size(), stepsB.size());
    int same = 0;
    for (std::size_t i = 0; i < stepsA.size(); ++i) {
        same += stepsA[i] == stepsB[i];
    }
    // More than 80 percent must agree; for 200 steps that is at least 161.
    EXPECT_GT(same, static_cast<int>(stepsA.size() * 8 / 10));
}

// The host's list with a marker in it, to show what a refused call left alone.
struct HostList {
    HostList() : bytes(std::make_unique<unsigned char[]>(CZoSyncRTPlug::kListBytes)) {
        // 0xA5 is the marker that Untouched looks for in every byte.
        std::memset(bytes.get(), 0xA5, CZoSyncRTPlug::kListBytes);
    }
    bool Untouched() const {
        return std::all_of(bytes.get(), bytes.get() + CZoSyncRTPlug::kListBytes,
                           [](unsigned char b) { return b == 0xA5; });
    }
    std::unique_ptr<unsigned char[]> bytes;
};

class SyncRTInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(plug.Init(), 1); }
    // Feeds a full 3200-byte block and returns its handle, which must be non-zero.
    std::uint32_t ProcessBlock() {
        EXPECT_EQ(plug.Process(block.data(), 3200), 1);
        std::uint32_t handle = 0;
        EXPECT_EQ(plug.GetResult(&handle), 1);
        EXPECT_NE(handle, 0u);
        return handle;
    }
    CZoSyncRTPlug plug;
    // 1601 samples are 3202 bytes, so a 3200-byte block starting at byte 1 still lies inside the
    // vector.
    std::vector<std::int16_t> block = std::vector<std::int16_t>(1601, 0);  // one spare sample
};

TEST_F(SyncRTInput, BadByteCountsAreRefusedAndLeaveNoResult) {
    struct Case {
        const void* samples;
        int bytes;
    };
    // Odd, zero, negative, one sample too long, far too long, and a null pointer.
    for (const Case& c :
         {Case{block.data(), 3201}, Case{block.data(), 0}, Case{block.data(), -2},
          Case{block.data(), 3202}, Case{block.data(), 1 << 30}, Case{nullptr, 3200}}) {
        // A good block first, so that there is a result for the refusal to clear.
        ProcessBlock();
        EXPECT_EQ(plug.Process(c.samples, c.bytes), 0) << c.bytes;
        std::uint32_t handle = 77;
        EXPECT_EQ(plug.GetResult(&handle), 0);
        EXPECT_EQ(handle, 0u) << "a refused block must not report the previous keys again";
    }
}

TEST_F(SyncRTInput, ShortBlocksAndUnalignedSamplesAreAnalysed) {
    // A 1 ms block, and a block starting at an odd address.
    EXPECT_EQ(plug.Process(block.data(), 32), 1);
    auto* bytes = reinterpret_cast<unsigned char*>(block.data()) + 1;
    EXPECT_EQ(plug.Process(bytes, 3200), 1);
    std::uint32_t handle = 0;
    EXPECT_EQ(plug.GetResult(&handle), 1);
    HostList list;
    void* pointer = list.bytes.get();
    ASSERT_EQ(plug.GetVisemes(handle, &pointer, LookupVisemeNumber), 1);
    std::uint16_t count = 0;
    std::memcpy(&count, list.bytes.get() + CZoSyncRTPlug::kCountOffset, 2);
    EXPECT_GE(count, 1);
    std::int32_t lastEnd = 0;
    // The end field sits at offset 8 of the last record. It is 100 because times count from the
    // start of that 100 ms block.
    std::memcpy(&lastEnd, list.bytes.get() + (count - 1) * 16 + 8, 4);
    EXPECT_EQ(lastEnd, 100);
}

TEST_F(SyncRTInput, ConfiguredBlockLengthLimitsTheByteCount) {
    // 50 ms allows 1600 bytes, so 1602 is refused. 0 ms and 101 ms (3232 bytes) are refused as
    // settings.
    EXPECT_EQ(plug.Configure(50, 64000, 65537), 1);
    EXPECT_EQ(plug.Process(block.data(), 1600), 1);
    EXPECT_EQ(plug.Process(block.data(), 1602), 0);
    EXPECT_EQ(plug.Configure(0, 64000, 65537), 0);
    EXPECT_EQ(plug.Configure(101, 64000, 65537), 0);
}

TEST_F(SyncRTInput, GetVisemesRefusesWhatItCannotServe) {
    const std::uint32_t stale = ProcessBlock();
    const std::uint32_t handle = ProcessBlock();
    HostList list;
    void* pointer = list.bytes.get();
    void* nothing = nullptr;
    // The earlier block's handle is refused once a newer block has replaced it.
    EXPECT_EQ(plug.GetVisemes(stale, &pointer, LookupVisemeNumber), 0);
    EXPECT_EQ(plug.GetVisemes(0, &pointer, LookupVisemeNumber), 0);
    EXPECT_EQ(plug.GetVisemes(handle + 1, &pointer, LookupVisemeNumber), 0);
    EXPECT_EQ(plug.GetVisemes(handle, nullptr, LookupVisemeNumber), 0);
    // A list pointer that is itself null is refused, as is a null list or lookup.
    EXPECT_EQ(plug.GetVisemes(handle, &nothing, LookupVisemeNumber), 0);
    EXPECT_EQ(plug.GetVisemes(handle, &pointer, nullptr), 0);
    EXPECT_TRUE(list.Untouched());
    EXPECT_EQ(plug.GetResult(nullptr), 0);
    // After all those refusals the valid request is still served, so they changed nothing.
    EXPECT_EQ(plug.GetVisemes(handle, &pointer, LookupVisemeNumber), 1);
}

TEST_F(SyncRTInput, RecordsFollowTheHostLayoutAndItsLookup) {
    const std::uint32_t handle = ProcessBlock();
    HostList list;
    void* pointer = list.bytes.get();
    // The host's map knows only "sil", as number 9; any other name would give 0.
    ASSERT_EQ(plug.GetVisemes(handle, &pointer,
                              [](const char* name) { return std::string(name) == "sil" ? 9 : 0; }),
              1);
    std::uint16_t count = 0;
    // 176000 is kCountOffset, written here as the host would.
    std::memcpy(&count, list.bytes.get() + 176000, 2);
    ASSERT_EQ(count, 1);  // a silent block with merged keys: one "sil" key
    const unsigned char* record = list.bytes.get();
    EXPECT_EQ(record[0] | (record[1] << 8), 9);
    std::int32_t start = -1, end = -1;
    std::memcpy(&start, record + 4, 4);
    std::memcpy(&end, record + 8, 4);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 100);
    EXPECT_EQ(record[12] | (record[13] << 8), 400);
    // Nothing beyond the records and the count is written.
    EXPECT_EQ(list.bytes[16], 0xA5);
    EXPECT_EQ(list.bytes[176002], 0xA5);
}

TEST(SyncRTLifecycle, CallsOutsideInitAndCloseAreRefused) {
    CZoSyncRTPlug plug;
    std::vector<std::int16_t> block(1600, 0);
    const std::int32_t value = 100;
    std::uint32_t handle = 5;
    HostList list;
    void* pointer = list.bytes.get();
    // Round 0 runs before Init and round 1 after Close; both must refuse every call.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(plug.Process(block.data(), 3200), 0);
        EXPECT_EQ(plug.GetResult(&handle), 0);
        EXPECT_EQ(handle, 0u);
        EXPECT_EQ(plug.GetVisemes(1, &pointer, LookupVisemeNumber), 0);
        EXPECT_EQ(plug.Configure(100, 64000, 65537), 0);
        EXPECT_EQ(plug.SetSetting(0, &value, 4), 0);
        EXPECT_EQ(plug.Close(), 0);
        if (round == 0) {
            ASSERT_EQ(plug.Init(), 1);
            // A second Init on a ready object returns 0.
            EXPECT_EQ(plug.Init(), 0);
            EXPECT_EQ(plug.Process(block.data(), 3200), 1);
            ASSERT_EQ(plug.Close(), 1);
        }
    }
    EXPECT_TRUE(list.Untouched());
}

TEST(SyncRTLifecycle, SettingsAcceptTheHostsValuesAndRefuseOthers) {
    CZoSyncRTPlug plug;
    ASSERT_EQ(plug.Init(), 1);
    struct Case {
        int id;
        std::int32_t value;
        int size;
        int result;
    };
    for (const Case& c :
         {Case{0, 100, 4, 1}, Case{3, -15, 4, 1}, Case{0, -1, 4, 0}, Case{3, 0, 4, 0},
          Case{1, 5, 4, 0}, Case{0, 100, 2, 0}, Case{0, 100, 8, 0}}) {
        EXPECT_EQ(plug.SetSetting(c.id, &c.value, c.size), c.result)
            << c.id << " " << c.value << " " << c.size;
    }
    EXPECT_EQ(plug.SetSetting(0, nullptr, 4), 0);
}

TEST(SyncRTLifecycle, WeightSettingScalesTheKeys) {
    CZoSyncRTPlug plug;
    ASSERT_EQ(plug.Init(), 1);
    const std::int32_t half = 50;
    ASSERT_EQ(plug.SetSetting(0, &half, 4), 1);
    std::vector<std::int16_t> block(1600, 0);
    ASSERT_EQ(plug.Process(block.data(), 3200), 1);
    std::uint32_t handle = 0;
    plug.GetResult(&handle);
    HostList list;
    void* pointer = list.bytes.get();
    ASSERT_EQ(plug.GetVisemes(handle, &pointer, LookupVisemeNumber), 1);
    // Half the 400 that RecordsFollowTheHostLayoutAndItsLookup expects for the same silent block
    // without this setting.
    EXPECT_EQ(list.bytes[12] | (list.bytes[13] << 8), 200);
}

// The host reaches the operations only through the table and writes the
// settings words by position; both are fixed by the host's build.
TEST(SyncRTLayout, HostReachesOperationsThroughTheTableSlots) {
    CZoSyncRTPlug* plug = ZoSyncRTPlug_Create();
    ASSERT_NE(plug, nullptr);
    auto* base = reinterpret_cast<unsigned char*>(plug);
    // Offsets 12 to 24 hold on LP64, where the table pointer takes the first 8 bytes.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&plug->m_keyTimeOffsetMs) - base, 12);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&plug->m_inputGain) - base, 16);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&plug->m_traceKeys) - base, 20);
    EXPECT_EQ(reinterpret_cast<unsigned char*>(&plug->m_mergeKeys) - base, 24);

    void** table = nullptr;
    // The table pointer is the object's first word, so it is copied out byte for byte.
    std::memcpy(&table, plug, sizeof table);
    using NoArgs = int (*)(CZoSyncRTPlug*);
    using ProcessFn = int (*)(CZoSyncRTPlug*, const void*, int);
    using ResultFn = int (*)(CZoSyncRTPlug*, std::uint32_t*);
    using ConfigureFn = int (*)(CZoSyncRTPlug*, int, int, int);
    using VisemesFn = int (*)(CZoSyncRTPlug*, std::uint32_t, void**, int (*)(const char*));
    using SettingFn = int (*)(CZoSyncRTPlug*, int, const void*, int);

    // Slot 2 is Init because the virtual destructor fills slots 0 and 1.
    EXPECT_EQ(reinterpret_cast<NoArgs>(table[2])(plug), 1);  // Init
    EXPECT_EQ(reinterpret_cast<NoArgs>(table[2])(plug), 0);  // a second Init is refused
    EXPECT_EQ(reinterpret_cast<ConfigureFn>(table[6])(plug, 100, 64000, 65537), 1);
    const std::int32_t hundred = 100;
    EXPECT_EQ(reinterpret_cast<SettingFn>(table[9])(plug, 0, &hundred, 4), 1);
    std::vector<std::int16_t> block(1600, 0);
    EXPECT_EQ(reinterpret_cast<ProcessFn>(table[4])(plug, block.data(), 3200), 1);
    std::uint32_t handle = 0;
    EXPECT_EQ(reinterpret_cast<ResultFn>(table[5])(plug, &handle), 1);
    HostList list;
    void* pointer = list.bytes.get();
    EXPECT_EQ(reinterpret_cast<VisemesFn>(table[7])(plug, handle, &pointer, LookupVisemeNumber), 1);
    EXPECT_EQ(reinterpret_cast<NoArgs>(table[3])(plug), 1);  // Close
    // The object is already closed, so Destroy's Close returns 0 and it then frees the object.
    ZoSyncRTPlug_Destroy(plug);
}

}  // namespace
}  // namespace zo::syncrt
