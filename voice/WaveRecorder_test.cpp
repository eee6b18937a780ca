/*
 * Tests WaveRecorder against SimRig's simulated input device, whose microphone plays a
 * three-second sample ramp (48000 × 3 samples). SinkRecorder passes each block to a sink, and
 * LinearRecorder keeps the blocks and joins them into the attached buffer. Simulated time moves
 * only when a test calls sim_->Advance, so block counts follow from the format: 48 kHz 16-bit mono
 * is 96000 bytes a second, and a 9600-byte block is 100 ms. Hooks run on the recorder's thread, so
 * the test reads its results under a lock or from atomics, and waits with WaitFor.
 */
#include "voice/WaveRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "testsupport/SimRig.h"
#include "voice/AudioFormat.h"
#include "voice/SinkRecorder.h"

namespace zo {
namespace {

using testing::AsBytes;
using testing::Ramp;
using testing::WaitFor;

// OnBlock runs on the recorder's thread while the test thread reads the vectors, so every access
// goes through mutex.
class CollectingSink : public AudioSink {
public:
    void OnBlock(int sinkId, const WaveFormat& format, AudioBlock* block, int reserved) override {
        std::lock_guard lock(mutex);
        sinkIds.push_back(sinkId);
        sizes.push_back(block->bytes);
        EXPECT_EQ(format, MakePcmFormat(48000, 16, 1));
        EXPECT_EQ(reserved, 0);
        bytes.insert(bytes.end(), block->data, block->data + block->bytes);
    }
    void OnEnd(int limitReached) override { ended = limitReached; }

    std::vector<char> Bytes() {
        std::lock_guard lock(mutex);
        return bytes;
    }
    std::size_t Blocks() {
        std::lock_guard lock(mutex);
        return sizes.size();
    }

    std::mutex mutex;
    std::vector<int> sinkIds;
    std::vector<std::uint32_t> sizes;
    std::vector<char> bytes;
    // -1 means OnEnd has not run yet. Otherwise it holds the limitReached value that was passed
    // in.
    std::atomic<int> ended{-1};
};

class LinearRecorder : public WaveRecorder {
public:
    // Overrides a hook, so it must call Shutdown first, while this subclass still exists.
    ~LinearRecorder() override { Shutdown(); }
    // -1 until OnStoppedRecording runs.
    std::atomic<int> limitReached{-1};
    std::atomic<std::uint32_t> stoppedAtMs{0};

protected:
    void OnStoppedRecording(std::uint32_t elapsedMs, int limit) override {
        stoppedAtMs = elapsedMs;
        limitReached = limit;
    }
};

class WaveRecorderTest : public testing::SimRig {
protected:
    void SetUp() override { InstallStandard(microphone_); }

    const std::vector<std::int16_t> microphone_ = Ramp(48000 * 3);
};

TEST_F(WaveRecorderTest, SinkRecorderHandsOnEveryBlockOfTheMicrophoneUnchanged) {
    CollectingSink sink;
    AudioBuffer capture;
    SinkRecorder recorder;
    recorder.SetSinkId(0);
    recorder.SetBlockBytes(9600);
    recorder.Attach(&capture);
    ASSERT_TRUE(recorder.SelectFormat(kFormat48kMono16));
    ASSERT_TRUE(recorder.Start(kFormat48kMono16));
    // Setting the owner after Start loses no block, because the simulated device fills nothing
    // until Advance is called.
    recorder.SetOwner(&sink);
    EXPECT_EQ(*capture.format(), MakePcmFormat(48000, 16, 1));
    // Each 100 ms advance fills exactly one 9600-byte block. Twelve blocks outnumber the ring pool
    // of nine, so later blocks arrive only if earlier ones were given back.
    for (std::size_t block = 1; block <= 12; ++block) {
        sim_->Advance(100);
        ASSERT_TRUE(WaitFor([&] { return sink.Blocks() >= block; }));
    }
    const auto expected = AsBytes(microphone_);
    const auto got = sink.Bytes();
    ASSERT_EQ(got.size(), 12u * 9600);
    // The bytes must match the first 12 × 9600 = 115200 bytes of the ramp, in order.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin()));
    EXPECT_EQ(sink.sizes, std::vector<std::uint32_t>(12, 9600));
    EXPECT_EQ(sink.sinkIds, std::vector<int>(12, 0));

    recorder.Reset();
    EXPECT_FALSE(recorder.recording());
    // The hook reports 0 because capture ended by Reset, not at a limit.
    EXPECT_EQ(sink.ended, 0);
}

TEST_F(WaveRecorderTest, EightBitOnlyMaskFindsNoFormatAndOpensNothing) {
    SinkRecorder recorder;
    EXPECT_FALSE(recorder.SelectFormat(1 | 2 | 16));
    EXPECT_FALSE(recorder.Start(1 | 2 | 16));
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(sim_->openStreams(), 0u);
}

TEST_F(WaveRecorderTest, MaskZeroTakesWhatTheDefaultInputOffers) {
    AudioBuffer capture;
    SinkRecorder recorder;
    recorder.Attach(&capture);
    ASSERT_TRUE(recorder.SelectFormat(0));
    EXPECT_EQ(recorder.formatCode(), 64u);  // 22050 Hz, 16-bit, mono
    EXPECT_EQ(capture.format()->samplesPerSec, 22050u);
}

TEST_F(WaveRecorderTest, StartWhileRecordingFailsAndLeavesTheDeviceReset) {
    CollectingSink sink;
    SinkRecorder recorder;
    recorder.SetBlockBytes(9600);
    ASSERT_TRUE(recorder.Start(kFormat48kMono16));
    recorder.SetOwner(&sink);
    // The second Start is refused and resets the device. The running capture then ends, and OnEnd
    // reports 0.
    EXPECT_FALSE(recorder.Start(kFormat48kMono16));
    ASSERT_TRUE(WaitFor([&] { return !recorder.recording(); }));
    EXPECT_EQ(sink.ended, 0);
    // The blocks came back empty: nothing was recorded after the reset.
    sim_->Advance(300);
    EXPECT_TRUE(sink.Bytes().empty());
    ASSERT_TRUE(recorder.Start(kFormat48kMono16)) << "and it starts again afterwards";
}

TEST_F(WaveRecorderTest, LinearRecordingStopsAtItsLimitAndJoinsTheBlocks) {
    AudioBuffer capture;
    LinearRecorder recorder;
    recorder.Attach(&capture);
    recorder.SetLimitMs(500);  // 48000 bytes: three 200 ms blocks reach it
    ASSERT_TRUE(recorder.Start(kFormat48kMono16));
    // The step bound keeps a recorder that never stops from hanging the test. The sleep gives its
    // thread time to handle each notification.
    for (int step = 0; recorder.recording() && step < 100; ++step) {
        sim_->Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(WaitFor([&] { return !recorder.recording(); }));
    EXPECT_EQ(recorder.limitReached, 1);
    // With no block size set, blocks are a fifth of a second (19200 bytes). Three of them make
    // 57600 bytes, which is 600 ms.
    EXPECT_EQ(recorder.stoppedAtMs, 600u);
    const auto expected = AsBytes(microphone_);
    ASSERT_EQ(capture.size(), 57600u);
    EXPECT_TRUE(std::equal(capture.data().begin(), capture.data().end(), expected.begin()));
    EXPECT_EQ(recorder.recordedBytes(), 57600u);
}

TEST_F(WaveRecorderTest, LinearRecordingResetEarlyKeepsWhatWasRecorded) {
    AudioBuffer capture;
    LinearRecorder recorder;
    recorder.Attach(&capture);
    recorder.SetBlockBytes(9600);
    ASSERT_TRUE(recorder.Start(kFormat48kMono16));
    sim_->Advance(150);  // one block and a half
    recorder.Reset();
    EXPECT_EQ(recorder.limitReached, 0);
    const auto expected = AsBytes(microphone_);
    // 150 ms fills one 9600-byte block plus 4800 bytes of the next. Reset keeps that partial
    // block, giving 14400 bytes.
    ASSERT_EQ(capture.size(), 14400u);
    EXPECT_TRUE(std::equal(capture.data().begin(), capture.data().end(), expected.begin()));
}

TEST_F(WaveRecorderTest, RingBlocksLargerThanThePoolAreRefused) {
    SinkRecorder recorder;
    // One byte over the pool's 96000-byte blocks.
    recorder.SetBlockBytes(96001);
    EXPECT_FALSE(recorder.Start(kFormat48kMono16));
    EXPECT_FALSE(recorder.recording());
}

TEST_F(WaveRecorderTest, NeverStartedRecorderHasNoThreadToWaitFor) {
    auto recorder = std::make_unique<SinkRecorder>();
    // No Start means no thread was created, and destruction opens no stream.
    EXPECT_EQ(recorder->threadId(), 0u);
    recorder.reset();
    EXPECT_EQ(sim_->openStreams(), 0u);
}

}  // namespace
}  // namespace zo
