// The voice path end to end: sound on a microphone is recorded by a
// SinkRecorder in 100 ms blocks, handed unchanged to a ring-mode WavePlayer
// that plays into the virtual audio device, and read back from the device's
// input. On a private PulseAudio server (speech, read back by an independent
// client too), the proof that the real path carries the voice; on simulated
// devices whose clock the test moves, the exact account of every block and of
// how late the voice arrives.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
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
#include "testsupport/SimRig.h"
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
using namespace std::chrono_literals;

constexpr std::uint32_t kRate = 22050;       // espeak-ng's rate; the readers record at it too
constexpr std::uint32_t kBlockBytes = 9600;  // 100 ms of 48 kHz mono

// Watches a recording that grows for the last stretch of a speech: whether it
// has come through yet (whole or not: what it sounds like is judged after). Each look searches only
// what came since the last one (and the stretch's length before it).
class EndingWatch {
public:
    explicit EndingWatch(const std::vector<std::int16_t>& speech) {
        // The last 0.4 s that is not the silence espeak-ng ends with.
        std::size_t end = speech.size();
        while (end > 0 && std::abs(speech[end - 1]) < 500) {
            --end;
        }
        const std::size_t length = std::min<std::size_t>(end, kRate * 2 / 5);
        ending_.assign(speech.begin() + static_cast<std::ptrdiff_t>(end - length),
                       speech.begin() + static_cast<std::ptrdiff_t>(end));
    }

    bool Heard(const std::vector<std::int16_t>& recording) {
        if (!found_ && recording.size() > searched_) {
            const std::size_t from = searched_ > ending_.size() ? searched_ - ending_.size() : 0;
            const std::vector<std::int16_t> fresh(
                recording.begin() + static_cast<std::ptrdiff_t>(from), recording.end());
            found_ = FindReference(ending_, fresh).correlation > 0.7;
            searched_ = recording.size();
        }
        return found_;
    }

private:
    std::vector<std::int16_t> ending_;
    std::size_t searched_ = 0;
    bool found_ = false;
};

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

// The voice's path as the lip-sync engine sets it up: the recorder of the
// microphone hands its blocks to `sink`, which passes them to the player of
// the virtual device's output in ring mode, in 100 ms blocks of 48 kHz mono.
struct VoicePath {
    void Start(int microphone, int virtualOut) {
        playback.SetFormat(kFormat48kMono16);
        player.Attach(&playback);
        player.SetDeviceId(virtualOut);
        player.SetRingMode(true);
        ASSERT_TRUE(player.SetBlockBytes(kBlockBytes));
        ASSERT_TRUE(player.Start(0));
        recorder.SetSinkId(microphone);
        recorder.SetBlockBytes(kBlockBytes);
        recorder.Attach(&capture);
        ASSERT_TRUE(recorder.SelectFormat(kFormat48kMono16));
        recorder.SetOwner(&sink);
        ASSERT_TRUE(recorder.Start(kFormat48kMono16));
    }
    void Stop() {
        recorder.SetOwner(nullptr);
        recorder.Reset();
        player.Stop();
    }

    AudioBuffer playback;
    WavePlayer player;
    PassThrough sink{player};
    AudioBuffer capture;
    SinkRecorder recorder;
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

    VoicePath path;
    ASSERT_NO_FATAL_FAILURE(path.Start(microphone, virtualOut));

    // An independent client reads the virtual input. Beside it, two captures
    // started together in this process, one on the microphone and one on the
    // virtual input, measure how much later the voice arrives on the latter.
    const std::string address = server_->address();
    const std::string readBack = Path("virtual-in.raw");
    Child virtualReader({"parec", "--server=" + address, "--device=ze_dederur_avazi_didoro_1_in",
                         "--rate=22050", "--channels=1", "--format=s16le", "--raw", readBack});
    // Room for half a minute: a busy machine may take its time.
    Capture atMicrophone(kRate, 60);
    Capture atVirtualInput(kRate, 60);
    ASSERT_TRUE(atMicrophone.Open(microphone, true));
    ASSERT_TRUE(atVirtualInput.Open(VirtualAudioDeviceId(0, kVirtualDeviceIn), true));
    // The speech goes into the microphone after a second of silence, played
    // by the sound server's own client, which keeps seconds of sound ahead
    // (so a busy machine does not break up the voice before the test's own
    // path hears it). The silence starts first: a source fed by an idle output
    // hears nothing at all, not even silence, so the captures must not start
    // before it.
    const std::string clip = Path("clip.wav");
    ASSERT_EQ(std::system(("sox " + speech + " " + clip + " pad 1 0").c_str()), 0);
    Child talker({"paplay", "--server=" + address, "--device=feed", clip});
    atMicrophone.Start();
    atVirtualInput.Start();
    // The voice has passed once the end of the speech has been heard at the
    // microphone, at the virtual input and by the independent reader, however
    // long that takes; the limit only ends a broken test.
    EndingWatch microphoneEnd(reference->samples), virtualEnd(reference->samples),
        readerEnd(reference->samples);
    const auto limit = std::chrono::steady_clock::now() + 60s;
    bool heard = false;
    while (!(heard = microphoneEnd.Heard(atMicrophone.Heard()) &&
                     virtualEnd.Heard(atVirtualInput.Heard()) &&
                     readerEnd.Heard(ReadRaw(readBack))) &&
           std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(100ms);
    }
    virtualReader.Stop();
    const std::uint64_t gaps = path.player.gapBlocks();
    const auto heardAtMicrophone = atMicrophone.Finish();
    const auto heardAtVirtualInput = atVirtualInput.Finish();
    path.Stop();
    EXPECT_TRUE(heard) << "the end of the speech never came through";

    const auto sizes = path.sink.Sizes();
    ASSERT_GE(sizes.size(), 20u);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), kBlockBytes), static_cast<long>(sizes.size()))
        << "every block is 100 ms of 48 kHz mono";

    // The speech comes through whole: at the microphone, at the virtual input
    // and read back by an independent client, later at the virtual input
    // than at the microphone (the exact account of the blocks and of the
    // delay is taken on the simulated devices below).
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
        "loopback: correlation %.3f (independent reader), %.3f (paired capture), %.3f "
        "(microphone); microphone to virtual input %.1f ms; %llu blocks of silence in gaps\n",
        independent.correlation, virtualMatch.correlation, microphoneMatch.correlation, delayMs,
        static_cast<unsigned long long>(gaps));
    RecordProperty("correlation", std::to_string(independent.correlation));
    RecordProperty("delay_ms", std::to_string(delayMs));
    EXPECT_GT(delayMs, 0) << "the virtual input hears the voice after the microphone";
}

// On simulated devices moved a block at a time, each block awaited through the
// recorder and the player before the next: every block passes whole and none
// is dropped, the sound arrives at the virtual input sample for sample, and
// exactly three blocks late (the block being recorded, then the two the ring
// player keeps queued at the device ahead of it).
class DrivenLoopback : public testing::SimRig {};

TEST_F(DrivenLoopback, EveryBlockPassesWholeAndTheSoundArrivesThreeBlocksLate) {
    constexpr std::size_t kLead = 48000 / 2;  // half a second of silence first
    std::vector<std::int16_t> sound(kLead, 0);
    const auto ramp = testing::Ramp(48000 * 2);
    sound.insert(sound.end(), ramp.begin(), ramp.end());
    InstallStandard(sound);
    const int microphone = InputDeviceIdByName("Test Microphone");
    const int virtualOut = VirtualAudioDeviceId(0, kVirtualDeviceOut);
    ASSERT_GE(microphone, 0);
    ASSERT_GE(virtualOut, 0);

    VoicePath path;
    ASSERT_NO_FATAL_FAILURE(path.Start(microphone, virtualOut));
    Capture partner(48000, 12);
    ASSERT_TRUE(partner.Open(VirtualAudioDeviceId(0, kVirtualDeviceIn)));
    partner.Start();

    const std::size_t blocks = sound.size() / (kBlockBytes / 2) + 4;
    for (std::size_t block = 1; block <= blocks; ++block) {
        sim_->Advance(100);
        if (!testing::WaitFor([&] {
                return path.sink.Sizes().size() >= block &&
                       path.player.playedBytes() >= block * kBlockBytes;
            })) {
            ADD_FAILURE() << "block " << block << " was not passed on and played";
            break;
        }
    }
    path.Stop();
    const auto heard = partner.Finish();

    const auto sizes = path.sink.Sizes();
    EXPECT_EQ(sizes, std::vector<std::uint32_t>(blocks, kBlockBytes));
    EXPECT_EQ(path.sink.dropped, 0);
    const auto at = std::search(heard.begin(), heard.end(), ramp.begin(), ramp.end());
    ASSERT_NE(at, heard.end()) << "the sound, sample for sample";
    const auto delaySamples = (at - heard.begin()) - static_cast<std::ptrdiff_t>(kLead);
    EXPECT_EQ(delaySamples * 1000 / 48000, 300) << delaySamples << " samples late";
}

}  // namespace
}  // namespace zo
