/*
 * Drives WavePlayer against a simulated device rig whose clock moves only when a test calls
 * Advance, and compares what the speaker heard byte for byte with what was expected. Most tests
 * use the fixture's player, which is attached to a 48 kHz mono 16-bit buffer and sent to the
 * speaker. In that format a frame is 2 bytes and a millisecond is 96 bytes, so 9600 bytes (4800
 * samples) make one 100 ms block. Ring tests count the silence blocks that reach the device before
 * and after Enqueue, and clip tests compare the heard bytes with a slice of the clip.
 */
#include "voice/WavePlayer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "testsupport/SimRig.h"
#include "voice/AudioFormat.h"

namespace zo {
namespace {

using testing::AsBytes;
using testing::Ramp;
using testing::WaitFor;

// Keeps the argument of the last OnStopped call, so a test can tell a stop by Stop (1) from a clip
// that ended by itself (0).
class RecordingPlayer : public WavePlayer {
public:
    // Shuts the player down here, as the base class asks of any subclass with hooks, so OnStopped
    // cannot run after this part of the object is gone.
    ~RecordingPlayer() override { Shutdown(); }
    // Stays -1 until OnStopped has run.
    std::atomic<int> stoppedWith{-1};

protected:
    void OnStopped(int byRequest) override { stoppedWith = byRequest; }
};

class WavePlayerTest : public testing::SimRig {
protected:
    void SetUp() override {
        InstallStandard();
        buffer_.SetFormat(kFormat48kMono16);
        player_.Attach(&buffer_);
        player_.SetDeviceId(0);  // the speaker
    }

    // Moves the device on by one block and waits until the player thread has
    // handled its return, so that the next block is at the device.
    void PlayOneBlock() {
        const std::uint64_t before = player_.playedBytes();
        sim_->Advance(100);
        // Also returns once the player has stopped, so the wait does not fail when a clip ends.
        ASSERT_TRUE(WaitFor([&] { return player_.playedBytes() > before || !player_.playing(); }));
    }

    std::vector<char> Heard() { return sim_->SpeakerBytes(kSpeaker); }

    AudioBuffer buffer_;
    RecordingPlayer player_;
};

// Builds 4800 samples, 9600 bytes, one block in the fixture's format; the tag changes the ramp's
// second argument, so the order of blocks can be seen in what the speaker heard.
std::vector<char> Block(int tag) {
    auto bytes = AsBytes(Ramp(4800, tag * 1000));
    return bytes;
}

TEST_F(WavePlayerTest, BlockSizeLimitsAndRounding) {
    struct Row {
        std::uint32_t asked;
        bool accepted;
        std::uint32_t result;
    };
    // Rows run in order, and a refused row expects the value the row before it left. 9601 bytes is
    // 4800.5 frames and becomes 9602; 51 becomes 52.
    const Row rows[] = {
        {9600, true, 9600}, {49, false, 9600},    {96001, false, 9600}, {9601, true, 9602},
        {50, true, 50},     {96000, true, 96000}, {51, true, 52},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(player_.SetBlockBytes(row.asked), row.accepted) << row.asked;
        EXPECT_EQ(player_.blockBytes(), row.result) << row.asked;
    }
}

TEST_F(WavePlayerTest, EmptyRingPlaysSilenceUntilBlocksArriveThenPlaysThemInOrder) {
    player_.SetRingMode(true);
    ASSERT_TRUE(player_.SetBlockBytes(9600));
    ASSERT_TRUE(player_.Start(0));
    // Start put two silence blocks at the device; when the first comes back, a third silence block
    // goes out, and no sound has come yet.
    PlayOneBlock();
    EXPECT_EQ(player_.gapBlocks(), 0u) << "silence before any sound is no gap";
    const auto first = Block(1);
    const auto second = Block(2);
    ASSERT_TRUE(player_.Enqueue(first.data(), 9600));
    ASSERT_TRUE(player_.Enqueue(second.data(), 9600));
    // These four returns are silence 2 and silence 3, which let first and second go out, then
    // first and second, each followed by a gap block.
    for (int i = 0; i < 4; ++i) {
        PlayOneBlock();
    }
    // Two blocks of sound went to the device, and then two of silence, as
    // nothing more came.
    EXPECT_EQ(player_.gapBlocks(), 2u);
    std::vector<char> expected(3 * 9600, 0);  // three silence blocks went first
    expected.insert(expected.end(), first.begin(), first.end());
    expected.insert(expected.end(), second.begin(), second.end());
    const auto heard = Heard();
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin()));
    EXPECT_TRUE(player_.playing()) << "a ring keeps playing silence";
}

TEST_F(WavePlayerTest, EnqueueRefusesOverlongBlocksAndBlocksOutsideRingMode) {
    const auto block = AsBytes(Ramp(4801));
    ASSERT_TRUE(player_.SetBlockBytes(9600));
    EXPECT_FALSE(player_.Enqueue(block.data(), 9600)) << "not in ring mode";
    player_.SetRingMode(true);
    ASSERT_TRUE(player_.Start(0));
    EXPECT_FALSE(player_.Enqueue(block.data(), 9602));
    EXPECT_TRUE(player_.Enqueue(block.data(), 9600));
}

TEST_F(WavePlayerTest, EighthPendingBlockIsDroppedWithoutOverwritingARingSlot) {
    player_.SetRingMode(true);
    ASSERT_TRUE(player_.SetBlockBytes(9600));
    ASSERT_TRUE(player_.Start(0));  // two silence blocks at the device
    // The seven blocks fill every ring slot while both silence blocks are still at the device.
    for (int tag = 1; tag <= 7; ++tag) {
        EXPECT_TRUE(player_.Enqueue(Block(tag).data(), 9600)) << tag;
    }
    EXPECT_FALSE(player_.Enqueue(Block(8).data(), 9600));
    // Nine returns play the two silence blocks and then the seven queued blocks in order; the
    // eighth never reached the ring.
    for (int i = 0; i < 9; ++i) {
        PlayOneBlock();
    }
    std::vector<char> expected(2 * 9600, 0);
    for (int tag = 1; tag <= 7; ++tag) {
        const auto block = Block(tag);
        expected.insert(expected.end(), block.begin(), block.end());
    }
    const auto heard = Heard();
    ASSERT_GE(heard.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), heard.begin()));
    // Played blocks free their slots: the ring takes blocks again.
    EXPECT_TRUE(player_.Enqueue(Block(9).data(), 9600));
}

TEST_F(WavePlayerTest, ClipPlaysFromStartTimeForLengthAndStopsByItself) {
    const auto clip = AsBytes(Ramp(48000));  // one second
    struct Row {
        std::uint32_t startMs, lengthMs;
        std::size_t from, to;
    };
    // At 96 bytes a millisecond, 250 ms starts at byte 24000 and 500 ms runs to 72000. 900 ms
    // starts at 86400, and 400 ms more would pass the clip's 96000 bytes.
    const Row rows[] = {
        {0, 0, 0, 96000},          // whole clip, in 500 ms blocks
        {250, 500, 24000, 72000},  // a stretch from the middle
        {900, 400, 86400, 96000},  // capped at the end of the clip
        {0, 13, 0, 1248},          // 1248 bytes = 13 ms, rounded to whole frames
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.startMs);
        RecordingPlayer player;
        // A new device set for each row, so Heard holds only this row's sound.
        Install([] {
            SimDeviceSet set;
            set.speakers.push_back({kSpeaker});
            return set;
        }());
        buffer_.Allocate(clip.size());
        std::copy(clip.begin(), clip.end(), buffer_.data().begin());
        player.Attach(&buffer_);
        player.SetStartTimeMs(row.startMs);
        ASSERT_TRUE(player.Start(row.lengthMs));
        // Device time only moves when the test moves it; the player thread
        // catches up in between, and a late block merely leaves a gap.
        for (int step = 0; player.playing() && step < 10000; ++step) {
            sim_->Advance(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(player.playing());
        // 0 means the clip ended by itself; no Stop was called.
        EXPECT_EQ(player.stoppedWith, 0);
        const auto heard = Heard();
        EXPECT_EQ(heard, std::vector<char>(clip.begin() + static_cast<std::ptrdiff_t>(row.from),
                                           clip.begin() + static_cast<std::ptrdiff_t>(row.to)));
    }
}

TEST_F(WavePlayerTest, StopReturnsEveryBlockAndReportsAStopByRequest) {
    player_.SetRingMode(true);
    ASSERT_TRUE(player_.SetBlockBytes(9600));
    ASSERT_TRUE(player_.Start(0));
    ASSERT_TRUE(player_.Enqueue(Block(1).data(), 9600));
    // Returns only after every block is back from the device, so playing() is already false on the
    // next line.
    player_.Stop();
    EXPECT_FALSE(player_.playing());
    EXPECT_EQ(player_.stoppedWith, 1);
    // The device is closed on the player's thread after Stop returns, so the test waits for it.
    EXPECT_TRUE(WaitFor([&] { return sim_->openStreams() == 0; }))
        << "the thread closes the device";
    ASSERT_TRUE(player_.Start(0)) << "a stopped player starts again";
}

TEST_F(WavePlayerTest, StartFailsWithoutWhatItNeeds) {
    // No buffer is attached, so there is no format to open the device with.
    WavePlayer noBuffer;
    EXPECT_FALSE(noBuffer.Start(0));

    WavePlayer noClip;  // not ring mode, empty clip
    noClip.Attach(&buffer_);
    EXPECT_FALSE(noClip.Start(0));

    WavePlayer badDevice;
    badDevice.Attach(&buffer_);
    badDevice.SetRingMode(true);
    // No device with id 7 opens here, so Start fails and the player is not left playing.
    badDevice.SetDeviceId(7);
    EXPECT_FALSE(badDevice.Start(0));
    EXPECT_FALSE(badDevice.playing());

    AudioBuffer unsupported;  // the simulated devices take no 12345 Hz
    unsupported.SetFormat(MakePcmFormat(12345, 16, 1));
    WavePlayer badFormat;
    badFormat.Attach(&unsupported);
    badFormat.SetRingMode(true);
    EXPECT_FALSE(badFormat.Start(0));
}

TEST_F(WavePlayerTest, DeviceNameWinsOverTheIdIgnoringCase) {
    player_.SetRingMode(true);
    player_.SetDeviceId(WAVE_MAPPER);
    // The id is WAVE_MAPPER, so only this name, matched without regard to letter case, chooses the
    // device.
    player_.SetDeviceName("ze dederur avazi didoro 1 OUT");
    ASSERT_TRUE(player_.SetBlockBytes(9600));
    ASSERT_TRUE(player_.Start(0));
    PlayOneBlock();
    EXPECT_TRUE(Heard().empty()) << "the loopback, not the default speaker, got the sound";
}

TEST_F(WavePlayerTest, NeverStartedPlayerHasNoThreadToWaitFor) {
    auto player = std::make_unique<WavePlayer>();
    // Zero because no Start ever created the thread.
    EXPECT_EQ(player->threadId(), 0u);
    player.reset();
    EXPECT_EQ(sim_->openStreams(), 0u);
}

}  // namespace
}  // namespace zo
