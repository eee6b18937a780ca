/*
 * Checks LipSyncEngine against a scripted lip-sync component and a face control that records its
 * dispatch calls, on the simulated audio devices the SimRig fixture installs. ScriptedComponent
 * returns a chosen result and viseme records and logs each host call with its arguments; Keys
 * turns recorded AddVisemeKey calls into number lists. Each test builds a fresh engine and calls
 * SetUp, then either drives Analyse and ApplyVisemes directly or advances the simulated clock one
 * 100 ms block at a time and waits on the engine's counters.
 */
#include "voice/LipSyncEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

#include "platform/wave/Wave.h"
#include "testsupport/SimRig.h"
#include "testsupport/voice/RecordingFace.h"
#include "voice/AudioDevices.h"
#include "voice/AudioFormat.h"

namespace zo {
namespace {

using testing::AsBytes;
using testing::FaceCall;
using testing::FindBlocksInOrder;
using testing::MakeRecordingControl;
using testing::Ramp;
using testing::RecordingFace;
using testing::WaitFor;

// One record as GetVisemes lays it out: viseme at byte 0, start at 4, end at 8, weight at 12 of
// each kRecordSize slot.
struct ScriptedRecord {
    std::uint16_t viseme;
    std::int32_t start;
    std::int32_t end;
    std::uint16_t weight;
};

// A lip-sync component whose results the test chooses; it notes every call
// the host makes, in order, with its arguments.
class ScriptedComponent : public CZoSyncRTPlug {
public:
    int Init() override { return Note("Init"); }
    int Close() override { return Note("Close"); }
    // Takes the lock itself because it also keeps the samples; lastBlock ends as the 16 kHz bytes
    // of the latest analysis.
    int Process(const void* samples, int byteCount) override {
        std::lock_guard lock(mutex_);
        lastBlock.assign(static_cast<const char*>(samples),
                         static_cast<const char*>(samples) + byteCount);
        calls_.push_back("Process " + std::to_string(byteCount));
        return 1;
    }
    int GetResult(std::uint32_t* handle) override {
        // Logs the handle the engine passes in before overwriting it, so the log shows what the
        // engine initialised it to.
        Note("GetResult " + std::to_string(*handle));
        *handle = result;
        return 1;
    }
    int Configure(int blockMs, int streamBytes, int streamFormat) override {
        return Note("Configure " + std::to_string(blockMs) + " " + std::to_string(streamBytes) +
                    " " + std::to_string(streamFormat));
    }
    int GetVisemes(std::uint32_t handle, void** list, LookupFn) override {
        Note("GetVisemes " + std::to_string(handle));
        auto* bytes = static_cast<unsigned char*>(*list);
        for (std::size_t i = 0; i < records.size(); ++i) {
            unsigned char* at = bytes + i * kRecordSize;
            std::memcpy(at, &records[i].viseme, 2);
            std::memcpy(at + 4, &records[i].start, 4);
            std::memcpy(at + 8, &records[i].end, 4);
            std::memcpy(at + 12, &records[i].weight, 2);
        }
        // A nonzero countOverride replaces the true count, letting a test claim more records than
        // the list holds.
        const std::uint16_t count =
            countOverride ? countOverride : static_cast<std::uint16_t>(records.size());
        std::memcpy(bytes + kCountOffset, &count, 2);
        return 1;
    }
    int SetSetting(int id, const void* value, int size) override {
        std::int32_t number = 0;
        // The engine sends each setting as a 4-byte integer, so the first four bytes are logged as
        // one number.
        std::memcpy(&number, value, 4);
        return Note("SetSetting " + std::to_string(id) + " " + std::to_string(number) + " " +
                    std::to_string(size));
    }

    // Returns a copy under the lock, since the recorder's thread may still be adding calls.
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::uint32_t result = 7;
    std::vector<ScriptedRecord> records;
    std::uint16_t countOverride = 0;
    std::vector<char> lastBlock;

private:
    int Note(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
        return 1;
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Lookups of the recording face's keys: (start, length, track, viseme, strength).
std::vector<std::vector<std::int32_t>> Keys(const RecordingFace& face) {
    std::vector<std::vector<std::int32_t>> keys;
    for (const FaceCall& call : face.CallsOf(kDispIdAddVisemeKey)) {
        keys.push_back(call.numbers);
    }
    return keys;
}

class LipSyncEngineTest : public testing::SimRig {
protected:
    void SetUp() override {
        auto scripted = std::make_unique<ScriptedComponent>();
        // The raw pointer stays valid while engine_ owns the component, which lasts until TearDown
        // resets it.
        component_ = scripted.get();
        engine_ = std::make_unique<LipSyncEngine>(std::move(scripted));
        // Also hands back through face_ the face that records the control's calls.
        control_ = MakeRecordingControl(&face_);
    }
    void TearDown() override {
        // The engine goes before the rig, so its recorder and player are torn down while the
        // simulated devices still exist.
        engine_.reset();
        testing::SimRig::TearDown();
    }

    ScriptedComponent* component_ = nullptr;
    std::unique_ptr<LipSyncEngine> engine_;
    RecordingFace* face_ = nullptr;
    std::unique_ptr<FacePlayerControl> control_;
};

TEST_F(LipSyncEngineTest, SetUpPreparesTheComponentAndFindsTheVirtualOutput) {
    InstallStandard();
    engine_->SetUp(control_.get());
    // Init is the only component call SetUp makes; the public words are checked through the
    // component's fields.
    EXPECT_EQ(component_->Calls(), std::vector<std::string>{"Init"});
    EXPECT_EQ(component_->m_keyTimeOffsetMs, 0);
    EXPECT_EQ(component_->m_inputGain, 65536);
    EXPECT_EQ(component_->m_traceKeys, 0);
    EXPECT_EQ(component_->m_mergeKeys, 1);
    EXPECT_EQ(engine_->outputDeviceId(), VirtualAudioDeviceId(0, kVirtualDeviceOut));
    EXPECT_GE(engine_->outputDeviceId(), 0);
    EXPECT_TRUE(engine_->converter().configured());
    EXPECT_TRUE(engine_->silenced()) << "nothing is analysed before Start";
}

TEST_F(LipSyncEngineTest, AnalysisCallsTheComponentInTheHostsOrder) {
    InstallStandard();
    engine_->SetUp(control_.get());
    // SetEnabled clears the silenced flag without Start, which is enough for a direct Analyse
    // call.
    engine_->SetEnabled(1);
    std::vector<std::int16_t> samples(1600, 3);
    engine_->Analyse(samples.data(), 3200, 1);
    // Configure carries the 100 ms block length and the engine's configuration words, the two
    // settings are ids 0 and 3 with 4-byte values, GetResult receives 0, and the scripted result 7
    // goes on to GetVisemes.
    const std::vector<std::string> expected = {"Init",
                                               "Configure 100 64000 65537",
                                               "SetSetting 0 100 4",
                                               "SetSetting 3 -15 4",
                                               "Process 3200",
                                               "GetResult 0",
                                               "GetVisemes 7"};
    EXPECT_EQ(component_->Calls(), expected);

    engine_->SetEnabled(0);
    engine_->Analyse(samples.data(), 3200, 1);
    // Analyse returns before any component call while silenced, so the log keeps its length.
    EXPECT_EQ(component_->Calls().size(), expected.size()) << "silenced: no analysis";
}

// Each block replaces the mouth track: a clearing key, then one key per record
// with strength weight x 75 / 100, truncated and held at 255.
TEST_F(LipSyncEngineTest, KeysReplaceTheMouthTrackWithScaledStrengths) {
    InstallStandard();
    engine_->SetUp(control_.get());
    struct Case {
        std::uint16_t weight;
        std::int32_t strength;
    };
    // Worked values: 13 x 0.75 = 9.75 gives 9, 339 gives 254.25 so 254, 340 gives exactly 255, 400
    // and 65535 exceed 255 and are held there, and 1 gives 0.75 so 0.
    const Case cases[] = {{400, 255}, {13, 9},    {100, 75},    {0, 0},
                          {340, 255}, {339, 254}, {65535, 255}, {1, 0}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Record i has viseme i + 1, start 10i and end 10i + 25, so every key's length is 25.
        component_->records.push_back({static_cast<std::uint16_t>(i + 1),
                                       10 * static_cast<std::int32_t>(i),
                                       10 * static_cast<std::int32_t>(i) + 25, cases[i].weight});
    }
    engine_->ApplyVisemes(5, 1);
    const auto keys = Keys(*face_);
    ASSERT_EQ(keys.size(), std::size(cases) + 1);
    EXPECT_EQ(keys[0], (std::vector<std::int32_t>{-1, 0, 6, -1, 255})) << "the track is cleared";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(keys[i + 1],
                  (std::vector<std::int32_t>{10 * static_cast<std::int32_t>(i), 25, 6,
                                             static_cast<std::int32_t>(i + 1), cases[i].strength}))
            << "weight " << cases[i].weight;
    }
    const auto calls = face_->CallsOf(kDispIdAddVisemeKey);
    // The dispatch arguments must keep the control's sizes: two 32-bit times, then three 16-bit
    // values.
    EXPECT_EQ(calls[1].types, (std::vector<DispatchType>{DispatchType::kInt32, DispatchType::kInt32,
                                                         DispatchType::kInt16, DispatchType::kInt16,
                                                         DispatchType::kInt16}));

    struct Quiet {
        std::uint32_t result;
        int apply;
        std::size_t keys;  // AddVisemeKey calls
    };
    // Result 0 writes nothing; apply 0 still sends the clearing key but no record keys.
    for (const Quiet q : {Quiet{0, 1, 0}, Quiet{5, 0, 1}}) {
        face_->Forget();
        engine_->ApplyVisemes(q.result, q.apply);
        EXPECT_EQ(Keys(*face_).size(), q.keys) << q.result << " " << q.apply;
    }
}

TEST_F(LipSyncEngineTest, ARecordCountBeyondTheListIsHeldToTheList) {
    InstallStandard();
    engine_->SetUp(control_.get());
    // No records are scripted, so the zeroed list yields kMaxRecords all-zero keys after the
    // clearing key.
    component_->countOverride = 65535;
    engine_->ApplyVisemes(5, 1);
    EXPECT_EQ(Keys(*face_).size(), 1u + CZoSyncRTPlug::kMaxRecords);
}

// The whole path on simulated devices: blocks pass to the virtual device byte
// for byte and their 16 kHz form reaches the component, whether or not the
// keys are wanted.
TEST_F(LipSyncEngineTest, BlocksPassOnUnchangedAndAreAnalysedWhileEnabled) {
    const auto voice = Ramp(48000 * 3, 5);
    InstallStandard(voice);
    // The name is written in another case than the device's, yet the id expected below is the one
    // the usual spelling gives.
    ASSERT_TRUE(WritePreferredRecordingDevice("test MICROPHONE"));
    engine_->SetUp(control_.get());

    std::unique_ptr<WaveIn> partner;
    // The partner listens on the virtual input with room for four seconds of 48 kHz 16-bit mono,
    // more than the fourteen blocks played.
    ASSERT_EQ(WaveIn::Open(partner, VirtualAudioDeviceId(0, kVirtualDeviceIn),
                           MakePcmFormat(48000, 16, 1), 0),
              MMSYSERR_NOERROR);
    std::vector<char> heard(48000 * 2 * 4);
    WaveHeader header{heard.data(), static_cast<std::uint32_t>(heard.size())};
    ASSERT_EQ(partner->Prepare(header), MMSYSERR_NOERROR);
    ASSERT_EQ(partner->AddBuffer(header), MMSYSERR_NOERROR);
    ASSERT_EQ(partner->Start(), MMSYSERR_NOERROR);

    engine_->Start(1);
    EXPECT_EQ(engine_->inputDeviceId(), InputDeviceIdByName("Test Microphone"));
    EXPECT_FALSE(engine_->silenced());
    const WavePlayer* player = engine_->player();
    const SinkRecorder* recorder = engine_->recorder();
    engine_->Start(1);
    EXPECT_EQ(engine_->player(), player) << "a second Start keeps the first player";
    EXPECT_EQ(engine_->recorder(), recorder);

    component_->records = {{10, 0, 50, 100}};
    for (std::uint64_t block = 1; block <= 10; ++block) {
        // Lip-sync goes off before the sixth block, so blocks 6 to 10 are passed on but not
        // analysed.
        if (block == 6) {
            engine_->SetEnabled(0);
        }
        sim_->Advance(100);
        // The recorder hands its block on, and the player has the device's
        // finished block back and the next one written: the clock moves on
        // only after both threads have had their turn.
        ASSERT_TRUE(WaitFor([&] {
            // Each block is 4800 samples, 9600 bytes, so after block n the player must have played
            // at least n x 9600 bytes.
            return engine_->blocksPassed() >= block &&
                   (block > 5 || engine_->blocksAnalysed() >= block) &&
                   player->playedBytes() >= block * 9600;
        }));
    }
    // Four more clock steps wait only on the player, so what it queued is played into the virtual
    // device before the partner stops.
    for (std::uint64_t block = 11; block <= 14; ++block) {
        sim_->Advance(100);
        ASSERT_TRUE(WaitFor([&] { return player->playedBytes() >= block * 9600; }));
    }
    partner->Reset();
    engine_->Stop();
    EXPECT_EQ(engine_->player(), nullptr);
    EXPECT_EQ(engine_->recorder(), nullptr);

    EXPECT_EQ(engine_->blocksAnalysed(), 5u) << "five blocks before SetEnabled(0)";
    // 5 analyses x (clearing key + one record key) = 10.
    EXPECT_EQ(Keys(*face_).size(), 10u) << "a clearing key and one key per analysed block";
    const auto options = face_->CallsOf(kDispIdSetOption);
    // Start(1), SetEnabled(0) and Stop each set the lip-sync option, which appears here as id 1.
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].numbers, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(options[1].numbers, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(options[2].numbers, (std::vector<std::int32_t>{1, 0})) << "Stop";

    // The fifth block at 16 kHz: output k averages in[3k] twice, in[3k+1], in[3k+2].
    const std::vector<std::int16_t> fifth(voice.begin() + 4 * 4800, voice.begin() + 5 * 4800);
    ASSERT_EQ(component_->lastBlock.size(), 3200u);
    // Every 97th output sample is checked; at k = 0 the expected value is (2 x in[0] + in[1] +
    // in[2]) / 4.
    for (std::size_t k = 0; k < 1600; k += 97) {
        std::int16_t got = 0;
        std::memcpy(&got, component_->lastBlock.data() + 2 * k, 2);
        EXPECT_EQ(got, (2 * fifth[3 * k] + fifth[3 * k + 1] + fifth[3 * k + 2]) / 4) << k;
    }

    const auto sent = AsBytes(voice);
    const std::vector<char> received(heard.begin(), heard.begin() + header.bytesRecorded);
    // Ten consecutive 9600-byte blocks of the sent voice must appear in order within what the
    // partner recorded.
    const auto at = FindBlocksInOrder(received, sent, 9600, 10);
    EXPECT_NE(at, received.end()) << "ten blocks, enabled or not, reach the virtual device intact "
                                     "and in order";
}

// Blocks the engine must not take: they are ignored whole, and nothing reads
// past a block.
TEST_F(LipSyncEngineTest, BlocksFromElsewhereOrEmptyAreIgnoredAndOddOnesStayInBounds) {
    InstallStandard();
    ASSERT_TRUE(WritePreferredRecordingDevice("Test Microphone"));
    engine_->SetUp(control_.get());
    engine_->Start(1);
    ASSERT_TRUE(WaitFor([&] { return engine_->recorder()->recording(); }));
    const int input = engine_->inputDeviceId();
    const WaveFormat format = MakePcmFormat(48000, 16, 1);

    struct Case {
        const char* what;
        int sinkId;
        std::uint32_t bytes;
        bool data;
        std::uint64_t passed;  // blocks passed on afterwards
    };
    // passed counts across cases: another device, no data and empty are dropped; 9601 bytes reads
    // 4800 samples and leaves the odd byte, one byte reads none, 96000 bytes reads only its first
    // 4800 samples, and each of these three is passed on.
    const Case cases[] = {
        {"another device", input + 1, 9600, true, 0},
        {"no data", input, 9600, false, 0},
        {"empty", input, 0, true, 0},
        {"odd byte count", input, 9601, true, 1},
        {"one byte", input, 1, true, 2},
        {"longer than a block", input, 96000, true, 3},
    };
    for (const Case& c : cases) {
        // Exactly as long as the block says, so a read past it is caught.
        auto bytes = std::make_unique<char[]>(c.bytes == 0 ? 1 : c.bytes);
        // In the empty case the single allocated byte stays unwritten, since memset writes c.bytes
        // bytes.
        std::memset(bytes.get(), 1, c.bytes);
        AudioBlock block;
        block.bytes = c.bytes;
        block.data = c.data ? bytes.get() : nullptr;
        engine_->OnBlock(c.sinkId, format, &block, 0);
        EXPECT_EQ(engine_->blocksPassed(), c.passed) << c.what;
    }
    // A null block is dropped before anything in it is read, leaving the count at three.
    engine_->OnBlock(input, format, nullptr, 0);
    EXPECT_EQ(engine_->blocksPassed(), 3u) << "no block";
    engine_->Stop();
}

}  // namespace
}  // namespace zo
