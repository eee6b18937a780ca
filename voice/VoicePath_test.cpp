// The voice path on simulated devices: a SinkRecorder's blocks handed to a
// ring-mode WavePlayer that plays into a loopback come back from the
// loopback's input byte for byte, only later.

#include <gtest/gtest.h>

#include <mutex>

#include "platform/wave/Wave.h"
#include "testsupport/SimRig.h"
#include "voice/AudioDevices.h"
#include "voice/AudioFormat.h"
#include "voice/SinkRecorder.h"
#include "voice/WavePlayer.h"

namespace zo {
namespace {

using testing::AsBytes;
using testing::FindBlocksInOrder;
using testing::Ramp;
using testing::WaitFor;

class PassOn : public AudioSink {
public:
    explicit PassOn(WavePlayer& player) : player_(player) {}
    void OnBlock(int, const WaveFormat&, AudioBlock* block, int) override {
        EXPECT_TRUE(player_.Enqueue(block->data, block->bytes));
        blocks.fetch_add(1);
    }
    void OnEnd(int) override {}
    std::atomic<int> blocks{0};

private:
    WavePlayer& player_;
};

class VoicePathTest : public testing::SimRig {};

TEST_F(VoicePathTest, BlocksPassedOnComeBackFromTheLoopbackUnchanged) {
    const auto voice = Ramp(48000 * 2, 11);
    InstallStandard(voice);

    AudioBuffer playback;
    playback.SetFormat(kFormat48kMono16);
    WavePlayer player;
    player.Attach(&playback);
    player.SetDeviceId(VirtualAudioDeviceId(0, kVirtualDeviceOut));
    player.SetRingMode(true);
    ASSERT_TRUE(player.SetBlockBytes(9600));
    ASSERT_TRUE(player.Start(0));

    // What a call partner would hear: the loopback's input, from the start.
    std::unique_ptr<WaveIn> partner;
    ASSERT_EQ(WaveIn::Open(partner, VirtualAudioDeviceId(0, kVirtualDeviceIn),
                           MakePcmFormat(48000, 16, 1), 0),
              MMSYSERR_NOERROR);
    std::vector<char> heard(48000 * 2 * 3);
    WaveHeader header{heard.data(), static_cast<std::uint32_t>(heard.size())};
    ASSERT_EQ(partner->Prepare(header), MMSYSERR_NOERROR);
    ASSERT_EQ(partner->AddBuffer(header), MMSYSERR_NOERROR);
    ASSERT_EQ(partner->Start(), MMSYSERR_NOERROR);

    PassOn sink(player);
    SinkRecorder recorder;
    recorder.SetSinkId(0);
    recorder.SetBlockBytes(9600);
    recorder.SetOwner(&sink);
    ASSERT_TRUE(recorder.Start(kFormat48kMono16));
    for (int block = 1; block <= 20; ++block) {
        const std::uint64_t played = player.playedBytes();
        sim_->Advance(100);
        // The recorder hands the block on and the player takes the next one.
        ASSERT_TRUE(WaitFor([&] { return sink.blocks >= block && player.playedBytes() > played; }));
    }
    // The last blocks play out the same way, a block at a time.
    for (int block = 1; block <= 3; ++block) {
        const std::uint64_t played = player.playedBytes();
        sim_->Advance(100);
        ASSERT_TRUE(WaitFor([&] { return player.playedBytes() > played; }));
    }
    partner->Reset();
    recorder.SetOwner(nullptr);
    recorder.Reset();
    player.Stop();

    const auto sent = AsBytes(voice);
    const std::vector<char> received(heard.begin(), heard.begin() + header.bytesRecorded);
    const auto at = FindBlocksInOrder(received, sent, 9600, 20);
    ASSERT_NE(at, received.end()) << "two seconds of voice came back unchanged";
    const auto delayMs = (at - received.begin()) / 96;
    RecordProperty("delay_ms", static_cast<int>(delayMs));
    // One block to fill, then it waits behind the two blocks at the device.
    EXPECT_GE(delayMs, 100);
    EXPECT_LE(delayMs, 300);
    EXPECT_TRUE(std::all_of(received.begin(), at, [](char b) { return b == 0; }))
        << "silence before the voice";
}

}  // namespace
}  // namespace zo
