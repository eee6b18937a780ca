// The lip-sync engine on a private PulseAudio server: speech played into a test
// microphone goes through the engine into the virtual audio device and is read
// back from the device's input, while the lip-sync component analyses it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/wave/WaveBackend.h"
#include "platform/wave/pulse/PrivatePulseServer.h"
#include "platform/wave/pulse/PulseBackend.h"
#include "tests/audio_Helpers.h"
#include "tests/voice_Speech.h"
#include "testsupport/TempFolder.h"
#include "voice/AudioDevices.h"
#include "voice/AudioFormat.h"
#include "voice/LipSyncEngine.h"

namespace zo {
namespace {

// Every sound here is 48 kHz mono 16-bit, so kRate samples make one second and so do kRate * 2
// bytes.
constexpr std::uint32_t kRate = 48000;

class AudioLipSync : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("VX4SKYPE_REGISTRY_DIR", (folder_ + "/registry").c_str(), 1);
        // The null sink "feed" takes what is played into it and the remapped source "microphone"
        // records its monitor, so anything played to Test Microphone Feed is heard on Test
        // Microphone.
        server_ = std::make_unique<PrivatePulseServer>(std::vector<std::string>{
            "load-module module-null-sink sink_name=feed rate=48000 channels=1 "
            "sink_properties='device.description=\"Test Microphone Feed\"'",
            "load-module module-remap-source source_name=microphone master=feed.monitor "
            "source_properties='device.description=\"Test Microphone\"'",
        });
        ASSERT_TRUE(server_->running()) << server_->error();
        ::setenv("PULSE_SERVER", server_->address().c_str(), 1);
        // PULSE_SERVER is set before the backend is chosen and the script runs, so the script,
        // started through std::system, inherits it and works on the private server.
        UseWaveBackend(std::make_shared<PulseBackend>(server_->address()));
        const std::string script = std::string(ZO_SOURCE_DIR) +
                                   "/tools/virtual-audio-device/virtual-audio-device.sh >/dev/null";
        ASSERT_EQ(std::system(script.c_str()), 0);
    }
    // The backend is dropped before the server it talks to is destroyed.
    void TearDown() override {
        UseWaveBackend(nullptr);
        ::unsetenv("PULSE_SERVER");
        server_.reset();
    }

    // temp_ must stay declared before folder_, which is initialised from its path.
    const zo::testing::TempFolder temp_{"audio-lipsync"};
    const std::string folder_ = temp_.Path().string();
    std::unique_ptr<PrivatePulseServer> server_;
};

TEST_F(AudioLipSync, TheEnginePassesTheVoiceIntoTheVirtualDevice) {
    const auto speech =
        testing::Speak("The quick brown fox jumps over the lazy dog.", folder_, kRate);
    // More than kRate samples: the speech lasts over a second.
    ASSERT_GT(speech.size(), kRate);
    ASSERT_TRUE(WritePreferredRecordingDevice("Test Microphone"));

    LipSyncEngine engine;
    engine.SetUp(nullptr);
    ASSERT_EQ(engine.outputDeviceId(), VirtualAudioDeviceId(0, kVirtualDeviceOut));
    ASSERT_GE(engine.outputDeviceId(), 0);
    engine.Start(1);
    ASSERT_EQ(engine.inputDeviceId(), InputDeviceIdByName("Test Microphone"));

    // Not watched: at 48 kHz each of the 20 headers holds 48000 bytes, half a second, so 10 s of
    // sound is kept and read only after Finish.
    testing::Capture partner(kRate);
    ASSERT_TRUE(partner.Open(VirtualAudioDeviceId(0, kVirtualDeviceIn)));
    // A second of silence first: a source fed by an idle output hears
    // nothing at all, so the capture must not start before the feed.
    AudioBuffer clip;
    clip.SetFormat(kFormat48kMono16);
    const auto bytes = testing::Bytes(speech);
    clip.Allocate(kRate * 2 + bytes.size());
    std::copy(bytes.begin(), bytes.end(), clip.data().begin() + kRate * 2);
    WavePlayer talker;
    talker.Attach(&clip);
    talker.SetDeviceName("Test Microphone Feed");
    ASSERT_TRUE(talker.Start(0));
    partner.Start();
    while (talker.playing()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Another 1.5 s lets the tail of the speech pass the engine and the device before the capture
    // is reset.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto heard = partner.Finish();
    // The engine stops only after Finish, so it keeps passing sound while the capture is
    // collected.
    engine.Stop();

    // A decimation of 24 runs the coarse search at 2000 Hz; the exact search then covers 48
    // samples on either side of the coarse lag.
    const testing::Match match = testing::FindReference(speech, heard, 24);
    std::printf(
        "lip-sync engine: correlation %.4f with the speech read back from the virtual input\n",
        match.correlation);
    RecordProperty("correlation", std::to_string(match.correlation));
    EXPECT_GE(match.correlation, 0.99);
    EXPECT_GT(engine.blocksAnalysed(), 20u) << "the blocks were analysed on the way";
}

}  // namespace
}  // namespace zo
