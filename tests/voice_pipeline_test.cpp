// The lip-sync engine end to end with the real pieces on simulated devices:
// speech made with espeak-ng plays on the microphone, the engine passes it byte
// for byte into the virtual audio device, the real lip-sync component turns it
// into mouth keys and the real face player moves the mouth.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "components/faceplayer/MouthShapes.h"
#include "platform/wave/Wave.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/sim/SimBackend.h"
#include "tests/voice_FaceRig.h"
#include "tests/voice_Speech.h"
#include "voice/AudioDevices.h"
#include "voice/LipSyncEngine.h"

namespace zo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Isolation {
    std::string folder;
    Isolation() {
        char pattern[] = "/tmp/voice-pipeline-XXXXXX";
        folder = ::mkdtemp(pattern);
        testing::FaceRig::Isolate(folder);
        ::setenv("VX4SKYPE_WAVE", "sim", 1);  // the control's own sounds stay here too
    }
    ~Isolation() { std::filesystem::remove_all(folder); }
};
const Isolation g_isolation;

constexpr std::uint32_t kRate = 48000;

// What a call partner hears: the virtual device's input, recorded from the
// moment the test starts it.
class Partner {
public:
    bool Start(std::size_t bytes) {
        heard_.assign(bytes, 0);
        header_ = WaveHeader{heard_.data(), static_cast<std::uint32_t>(heard_.size())};
        return WaveIn::Open(in_, VirtualAudioDeviceId(0, kVirtualDeviceIn),
                            MakePcmFormat(kRate, 16, 1), 0) == MMSYSERR_NOERROR &&
               in_->Prepare(header_) == MMSYSERR_NOERROR &&
               in_->AddBuffer(header_) == MMSYSERR_NOERROR && in_->Start() == MMSYSERR_NOERROR;
    }
    std::vector<char> Finish() {
        in_->Reset();
        return {heard_.begin(), heard_.begin() + header_.bytesRecorded};
    }

private:
    std::unique_ptr<WaveIn> in_;
    std::vector<char> heard_;
    WaveHeader header_{};
};

// Whether the needle lies in the haystack byte for byte. Sound has long runs
// of silence, which a plain search compares over and over: candidates are
// found by a stretch of the needle that is not silent.
bool Contains(const std::vector<char>& haystack, const std::vector<char>& needle) {
    constexpr std::size_t kProbe = 64;
    std::size_t probe = 0;
    while (probe + kProbe <= needle.size() &&
           std::count(needle.begin() + static_cast<std::ptrdiff_t>(probe),
                      needle.begin() + static_cast<std::ptrdiff_t>(probe + kProbe), 0) > 8) {
        probe += 2;
    }
    if (probe + kProbe > needle.size()) {
        return false;
    }
    const auto first = needle.begin() + static_cast<std::ptrdiff_t>(probe);
    for (auto at = haystack.begin();; ++at) {
        at = std::search(at, haystack.end(), first, first + kProbe);
        if (at == haystack.end()) {
            return false;
        }
        const auto offset = at - haystack.begin() - static_cast<std::ptrdiff_t>(probe);
        if (offset >= 0 && static_cast<std::size_t>(offset) + needle.size() <= haystack.size() &&
            std::equal(needle.begin(), needle.end(), haystack.begin() + offset)) {
            return true;
        }
    }
}

class VoicePipeline : public ::testing::Test {
protected:
    void SetUp() override {
        speech_ =
            testing::Speak("Hello Bob, how are you today? I am fine.", g_isolation.folder, kRate);
        ASSERT_GT(speech_.size(), kRate);
        rig_ = std::make_unique<testing::FaceRig>(ZO_BUILD_DIR "/bin/vxm/Mira.vxm");
        ASSERT_TRUE(rig_->ok());
        mouth_ = rig_->MouthBox(kMouthOpen, &rest_);
        ASSERT_FALSE(mouth_.empty());
    }
    void TearDown() override {
        engine_.reset();
        rig_.reset();
        UseWaveBackend(nullptr);
    }

    void InstallMicrophones(std::vector<SimDeviceSet::Microphone> microphones,
                            SimBackend::Clock clock = SimBackend::Clock::RealTime) {
        SimDeviceSet devices;
        devices.microphones = std::move(microphones);
        devices.speakers.push_back({"Speakers"});
        devices.loopbacks.push_back(
            {"Ze Dederur Avazi Didoro 1 Out", "Ze Dederur Avazi Didoro 1 In"});
        sim_ = std::make_shared<SimBackend>(clock, std::move(devices));
        UseWaveBackend(sim_);
        ASSERT_TRUE(WritePreferredRecordingDevice(microphoneName_));
    }

    struct Frame {
        double ms;
        double mouth;  // mean change in the mouth box from the rest picture
    };
    // Pictures of the face while `ms` pass.
    std::vector<Frame> Watch(double ms) {
        std::vector<Frame> frames;
        const auto start = Clock::now();
        testing::Picture picture;
        std::uint32_t last = 0;
        for (;;) {
            const double at =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (at > ms) {
                break;
            }
            std::uint32_t sequence = 0;
            if (rig_->control()->GetPicture(&picture.context, &sequence) && sequence != last) {
                last = sequence;
                frames.push_back({at, testing::Difference(picture, rest_, mouth_)});
            }
            std::this_thread::sleep_for(10ms);
        }
        return frames;
    }

    std::vector<std::int16_t> speech_;
    std::unique_ptr<testing::FaceRig> rig_;
    testing::Picture rest_;
    testing::Box mouth_;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<LipSyncEngine> engine_;
    std::string microphoneName_ = "Test Microphone";
};

// While the speech plays the mouth moves; in the silence after it, it rests.
// With lip-sync switched off the voice passes all the same and the mouth never
// moves.
TEST_F(VoicePipeline, SpeechMovesTheMouthAndReachesThePartnerUnchanged) {
    const std::size_t lead = kRate / 2, tail = kRate * 3 / 2;
    for (const int enabled : {1, 0}) {
        SCOPED_TRACE(enabled ? "lip-sync on" : "lip-sync off");
        std::vector<std::int16_t> microphone = testing::Silence(lead);
        testing::Append(microphone, speech_);
        testing::Append(microphone, testing::Silence(tail));
        InstallMicrophones({{microphoneName_, kRate, microphone}});
        Partner partner;
        ASSERT_TRUE(partner.Start(microphone.size() * 2 + kRate * 2 * 2));

        engine_ = std::make_unique<LipSyncEngine>();
        engine_->SetUp(rig_->control());
        engine_->Start(1);
        engine_->SetEnabled(enabled);
        const double speechEndMs = (lead + speech_.size()) * 1000.0 / kRate;
        const auto frames = Watch(speechEndMs + tail * 1000.0 / kRate);
        engine_->Stop();
        const auto heard = partner.Finish();

        const auto sent = testing::Bytes(microphone);
        EXPECT_TRUE(Contains(heard, {sent.begin() + lead * 2, sent.end() - 2 * 9600}))
            << "the speech, byte for byte";
        ASSERT_GT(frames.size(), 10u);
        double moving = 0, resting = 0;
        int speaking = 0, moved = 0;
        for (const Frame& frame : frames) {
            // Blocks arrive 100 ms after their sound; give the keys a block more.
            if (frame.ms > lead * 1000.0 / kRate + 300 && frame.ms < speechEndMs) {
                ++speaking;
                moved += frame.mouth > 2.0 ? 1 : 0;
                moving = std::max(moving, frame.mouth);
            }
            if (frame.ms > speechEndMs + 700) {
                resting = std::max(resting, frame.mouth);
            }
        }
        RecordProperty(enabled ? "mouth_change_speaking" : "mouth_change_off",
                       std::to_string(moving));
        ASSERT_GT(speaking, 5);
        if (enabled) {
            EXPECT_GT(engine_->blocksAnalysed(), 10u);
            EXPECT_GT(moving, 4.0) << "the mouth opens while the speech plays";
            EXPECT_GT(moved * 3, speaking) << "and keeps moving: " << moved << " of " << speaking;
        } else {
            EXPECT_EQ(engine_->blocksAnalysed(), 0u);
            EXPECT_LT(moving, 1.0) << "no keys, no movement";
        }
        EXPECT_LT(resting, 1.0) << "the mouth rests in the silence after";
        engine_.reset();
    }
}

// The microphone changes while blocks flow, and the audio path is torn down and
// built again many times: every block comes from the microphone in use, and
// nothing is touched after it is gone (the sanitizers watch).
TEST_F(VoicePipeline, MicrophoneChangesAndRestartsRunClean) {
    std::vector<std::int16_t> first(kRate * 60, 0), second(kRate * 60, 0);
    for (std::size_t i = 0; i < first.size(); ++i) {
        first[i] = static_cast<std::int16_t>(1000 + i % 97);
        second[i] = static_cast<std::int16_t>(-1000 - static_cast<int>(i % 89));
    }
    InstallMicrophones({{microphoneName_, kRate, first}, {"Second Microphone", kRate, second}});
    const int firstId = InputDeviceIdByName(microphoneName_);
    const int secondId = InputDeviceIdByName("Second Microphone");
    ASSERT_NE(firstId, secondId);

    engine_ = std::make_unique<LipSyncEngine>();
    engine_->SetUp(rig_->control());
    engine_->Start(1);
    EXPECT_EQ(engine_->inputDeviceId(), firstId);
    for (int change = 0; change < 6; ++change) {
        const int id = change % 2 == 0 ? secondId : firstId;
        const auto passed = engine_->blocksPassed();
        std::this_thread::sleep_for(150ms);  // blocks are flowing
        EXPECT_GT(engine_->blocksPassed(), passed);
        engine_->StartCapture(id);
        EXPECT_EQ(engine_->inputDeviceId(), id);
        EXPECT_EQ(engine_->recorder()->sinkId(), id);
        EXPECT_FALSE(engine_->silenced()) << "lip-sync stays on across the change";
    }
    // The last change went back to the first microphone. Once the blocks the
    // player still held have played, what the partner hears comes from it alone.
    std::this_thread::sleep_for(500ms);
    Partner partner;
    ASSERT_TRUE(partner.Start(kRate * 2));
    std::this_thread::sleep_for(600ms);
    const auto heard = partner.Finish();
    std::size_t fromSecond = 0, fromFirst = 0;
    for (std::size_t i = 0; i + 1 < heard.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>((heard[i] & 0xFF) | (heard[i + 1] << 8));
        fromFirst += sample >= 1000 ? 1 : 0;
        fromSecond += sample <= -1000 ? 1 : 0;
    }
    EXPECT_GT(fromFirst, kRate / 4);
    EXPECT_EQ(fromSecond, 0u) << "no block of the microphone given up";

    for (int round = 0; round < 50; ++round) {
        engine_->Stop();
        ASSERT_EQ(engine_->recorder(), nullptr);
        engine_->Start(round % 2);
        ASSERT_NE(engine_->recorder(), nullptr);
    }
    const auto passed = engine_->blocksPassed();
    ASSERT_TRUE([&] {
        for (int wait = 0; wait < 200; ++wait) {
            if (engine_->blocksPassed() > passed + 2) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }()) << "blocks flow after the last start";
    engine_->Stop();
}

}  // namespace
}  // namespace zo
