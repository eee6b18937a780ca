// The voice path end to end on a private PulseAudio server: speech played into a
// test microphone is recorded by a SinkRecorder in 100 ms blocks, handed
// unchanged to a ring-mode WavePlayer that plays into the virtual audio device,
// and read back from the device's input by an independent client.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/wave/WavFile.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/pulse/PrivatePulseServer.h"
#include "platform/wave/pulse/PulseBackend.h"
#include "tests/audio_Helpers.h"
#include "testsupport/TempFolder.h"
#include "voice/AudioDevices.h"
#include "voice/AudioFormat.h"
#include "voice/SinkRecorder.h"
#include "voice/WavePlayer.h"

namespace zo {
namespace {

using testing::Capture;
using testing::FindReference;
using testing::Match;

constexpr std::uint32_t kRate = 22050;  // espeak-ng's rate; the readers record at it too

// A program run beside the test, ended by the test.
class Child {
public:
    explicit Child(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~Child() { Stop(); }
    // Waits for the program to end by itself; returns its exit status.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            Wait();
        }
    }

private:
    pid_t pid_ = -1;
};

std::vector<char> AsBytes(const std::vector<std::int16_t>& samples) {
    std::vector<char> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = static_cast<char>(samples[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>((samples[i] >> 8) & 0xFF);
    }
    return bytes;
}

std::vector<std::int16_t> ReadRaw(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(file ? static_cast<std::size_t>(file.tellg()) : 0);
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>((bytes[2 * i] & 0xFF) | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

// Passes each block on to the player, as the lip-sync engine does.
class PassThrough : public AudioSink {
public:
    explicit PassThrough(WavePlayer& player) : player_(player) {}
    void OnBlock(int, const WaveFormat& format, AudioBlock* block, int) override {
        std::lock_guard lock(mutex_);
        sizes.push_back(block->bytes);
        EXPECT_EQ(format, MakePcmFormat(48000, 16, 1));
        if (!player_.Enqueue(block->data, block->bytes)) {
            ++dropped;
        }
    }
    void OnEnd(int) override {}
    std::vector<std::uint32_t> Sizes() {
        std::lock_guard lock(mutex_);
        return sizes;
    }

    std::atomic<int> dropped{0};

private:
    WavePlayer& player_;
    std::mutex mutex_;
    std::vector<std::uint32_t> sizes;
};

class AudioLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<PrivatePulseServer>(std::vector<std::string>{
            "load-module module-null-sink sink_name=feed rate=48000 channels=1 "
            "sink_properties='device.description=\"Test Microphone Feed\"'",
            "load-module module-remap-source source_name=microphone master=feed.monitor "
            "source_properties='device.description=\"Test Microphone\"'",
        });
        ASSERT_TRUE(server_->running()) << server_->error();
        ::setenv("PULSE_SERVER", server_->address().c_str(), 1);
        UseWaveBackend(std::make_shared<PulseBackend>(server_->address()));
    }
    void TearDown() override {
        UseWaveBackend(nullptr);
        ::unsetenv("PULSE_SERVER");
        server_.reset();
    }

    int RunScript(const std::string& arguments = "") {
        const std::string command = std::string(ZO_SOURCE_DIR) +
                                    "/tools/virtual-audio-device/virtual-audio-device.sh " +
                                    arguments + " >/dev/null";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Path(const char* name) const { return (folder_ / name).string(); }

    const zo::testing::TempFolder temp_{"audio-loopback"};
    const std::filesystem::path folder_ = temp_.Path();
    std::unique_ptr<PrivatePulseServer> server_;
};

TEST_F(AudioLoopback, ScriptCreatesTheDeviceOnceAndRemovesIt) {
    ASSERT_EQ(RunScript(), 0);
    const unsigned outputs = WaveOutDeviceCount();
    const unsigned inputs = WaveInDeviceCount();
    ASSERT_EQ(RunScript(), 0);
    EXPECT_EQ(WaveOutDeviceCount(), outputs) << "a second run changes nothing";
    EXPECT_EQ(WaveInDeviceCount(), inputs);
    EXPECT_GE(VirtualAudioDeviceId(0, kVirtualDeviceOut), 0);
    EXPECT_GE(VirtualAudioDeviceId(0, kVirtualDeviceIn), 0);
    ASSERT_EQ(RunScript("--remove"), 0);
    EXPECT_EQ(VirtualAudioDeviceId(0, kVirtualDeviceOut), -1);
    EXPECT_EQ(VirtualAudioDeviceId(0, kVirtualDeviceIn), -1);
    EXPECT_EQ(WaveOutDeviceCount(), outputs - 1);
}

TEST_F(AudioLoopback, SpeechRecordedAndPlayedIntoTheVirtualDeviceComesBackFromItsInput) {
    ASSERT_EQ(RunScript(), 0);
    const std::string speech = Path("speech.wav");
    ASSERT_EQ(std::system(("espeak-ng -w " + speech +
                           " 'The quick brown fox jumps over the lazy dog. Seven silver swans "
                           "sang softly.'")
                              .c_str()),
              0);
    const auto reference = ReadWavFile(speech);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->rate, kRate);

    const int microphone = InputDeviceIdByName("Test Microphone");
    const int virtualOut = VirtualAudioDeviceId(0, kVirtualDeviceOut);
    ASSERT_GE(microphone, 0);
    ASSERT_GE(virtualOut, 0);

    AudioBuffer playback;
    playback.SetFormat(kFormat48kMono16);
    WavePlayer player;
    player.Attach(&playback);
    player.SetDeviceId(virtualOut);
    player.SetRingMode(true);
    ASSERT_TRUE(player.SetBlockBytes(9600));
    ASSERT_TRUE(player.Start(0));

    PassThrough sink(player);
    AudioBuffer capture;
    SinkRecorder recorder;
    recorder.SetSinkId(microphone);
    recorder.SetBlockBytes(9600);
    recorder.Attach(&capture);
    ASSERT_TRUE(recorder.SelectFormat(kFormat48kMono16));
    recorder.SetOwner(&sink);
    ASSERT_TRUE(recorder.Start(kFormat48kMono16));

    // An independent client reads the virtual input. Beside it, two captures
    // started together in this process, one on the microphone and one on the
    // virtual input, measure how much later the voice arrives on the latter.
    const std::string address = server_->address();
    const std::string readBack = Path("virtual-in.raw");
    Child virtualReader({"parec", "--server=" + address, "--device=ze_dederur_avazi_didoro_1_in",
                         "--rate=22050", "--channels=1", "--format=s16le", "--raw", readBack});
    Capture atMicrophone;
    Capture atVirtualInput;
    ASSERT_TRUE(atMicrophone.Open(microphone));
    ASSERT_TRUE(atVirtualInput.Open(VirtualAudioDeviceId(0, kVirtualDeviceIn)));
    // The speech goes into the microphone after a second of silence. The
    // silence starts first: a source fed by an idle output hears nothing at
    // all, not even silence, so the captures must not start before it.
    AudioBuffer speechClip;
    speechClip.SetFormat(MakePcmFormat(kRate, 16, 1));
    const auto speechBytes = AsBytes(reference->samples);
    speechClip.Allocate(kRate * 2 + speechBytes.size());
    std::copy(speechBytes.begin(), speechBytes.end(), speechClip.data().begin() + kRate * 2);
    WavePlayer talker;
    talker.Attach(&speechClip);
    talker.SetDeviceName("Test Microphone Feed");
    ASSERT_TRUE(talker.Start(0));
    atMicrophone.Start();
    atVirtualInput.Start();
    while (talker.playing()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    virtualReader.Stop();
    const auto heardAtMicrophone = atMicrophone.Finish();
    const auto heardAtVirtualInput = atVirtualInput.Finish();
    recorder.SetOwner(nullptr);
    recorder.Reset();
    player.Stop();

    const auto sizes = sink.Sizes();
    ASSERT_GE(sizes.size(), 20u);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), 9600u), static_cast<long>(sizes.size()))
        << "every block is 100 ms of 48 kHz mono";
    EXPECT_EQ(sink.dropped, 0);

    const Match independent = FindReference(reference->samples, ReadRaw(readBack));
    const Match microphoneMatch = FindReference(reference->samples, heardAtMicrophone);
    const Match virtualMatch = FindReference(reference->samples, heardAtVirtualInput);
    EXPECT_GT(independent.correlation, 0.9) << "read back by an independent client";
    EXPECT_GT(virtualMatch.correlation, 0.9);
    EXPECT_GT(microphoneMatch.correlation, 0.9);
    const double delayMs =
        (static_cast<double>(virtualMatch.lag) - static_cast<double>(microphoneMatch.lag)) *
        1000.0 / kRate;
    std::printf(
        "loopback: correlation %.3f (independent reader), %.3f (paired capture); "
        "microphone to virtual input %.1f ms\n",
        independent.correlation, virtualMatch.correlation, delayMs);
    RecordProperty("correlation", std::to_string(independent.correlation));
    RecordProperty("delay_ms", std::to_string(delayMs));
    EXPECT_GT(delayMs, 0) << "the virtual input hears the voice after the microphone";
    EXPECT_LT(delayMs, 2000);
}

}  // namespace
}  // namespace zo
