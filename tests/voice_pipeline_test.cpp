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

#include "components/faceplayer/FacePlayer.h"
#include "components/faceplayer/MouthShapes.h"
#include "platform/com/ComPtr.h"
#include "platform/thread/TimeSource.h"
#include "platform/wave/Wave.h"
#include "platform/wave/WaveBackend.h"
#include "platform/wave/sim/SimBackend.h"
#include "tests/voice_FaceRig.h"
#include "tests/voice_Speech.h"
#include "testsupport/SimRig.h"
#include "testsupport/TempFolder.h"
#include "voice/AudioDevices.h"
#include "voice/LipSyncEngine.h"

namespace zo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Isolation {
    const zo::testing::TempFolder temp{"voice-pipeline"};
    const std::string folder = temp.Path().string();
    Isolation() {
        testing::FaceRig::Isolate(folder);
        ::setenv("VX4SKYPE_WAVE", "sim", 1);  // the control's own sounds stay here too
    }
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
    std::vector<std::int16_t> speech_;
    std::unique_ptr<testing::FaceRig> rig_;
    Picture rest_;
    testing::Box mouth_;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<LipSyncEngine> engine_;
    std::string microphoneName_ = "Test Microphone";
};

// The face player made in this process on a clock the test drives, showing
// the same still face as testing::FaceRig: a picture falls due every
// kPeriodMs of that clock and none in between.
class DrivenFace {
public:
    static constexpr int kPeriodMs = 1000 / FacePlayer::kStandbyFrameRate;

    explicit DrivenFace(const std::string& face) {
        auto* player = NewComObject<FacePlayer>(clock_);
        if (player == nullptr) {
            return;
        }
        control_ = FacePlayerControl::FromDispatch(
            ComPtr<IFacePlayerDispatch>::Adopt(static_cast<IFacePlayerDispatch*>(player)));
        // At the standby rate the schedule never restarts, so every picture
        // after the first falls due on the clock.
        ok_ = control_->SetFaceFile(face) && control_->SetIdleLife(0) &&
              control_->SetOption(kOptionSwayTenthsOfDegree, 0) &&
              control_->SetFrameRate(FacePlayer::kStandbyFrameRate) && WaitForPicture(1) >= 1;
    }

    bool ok() const { return ok_; }
    FacePlayerControl* control() const { return control_.get(); }
    int64_t NowMs() const { return nowMs_; }

    // Moves the clock by `ms` (whole periods draw their pictures, each
    // awaited) and gives the last picture drawn.
    bool Advance(int ms, Picture* picture) {
        uint32_t sequence = 0;
        control_->GetPicture(picture->get(), &sequence);
        for (int passed = 0; passed < ms;) {
            const int step =
                std::min(ms - passed, kPeriodMs - static_cast<int>(nowMs_ % kPeriodMs));
            clock_->AdvanceMs(step);
            nowMs_ += step;
            passed += step;
            if (nowMs_ % kPeriodMs == 0) {
                const uint32_t wanted = sequence + 1;
                if ((sequence = WaitForPicture(wanted)) < wanted) {
                    return false;
                }
            }
        }
        return control_->GetPicture(picture->get(), &sequence);
    }

    // Where the mouth moves, as testing::FaceRig::MouthBox finds it.
    testing::Box MouthBox(int openShape, Picture* rest) {
        Picture open;
        if (!Advance(2 * kPeriodMs, rest) || !control_->SetOption(kOptionLipSync, 1) ||
            !control_->AddVisemeKey(0, 3000, kMouthTrack, static_cast<int16_t>(openShape), 255) ||
            !Advance(3 * kPeriodMs, &open)) {
            return {};
        }
        control_->AddVisemeKey(-1, 0, kMouthTrack, -1, 255);
        control_->SetOption(kOptionLipSync, 0);
        Picture back;
        return Advance(2 * kPeriodMs, &back) ? testing::ChangedBox(*rest, open) : testing::Box{};
    }

private:
    // The number of the latest picture once it is `wanted` or later; the
    // limit only ends a broken test.
    uint32_t WaitForPicture(uint32_t wanted) const {
        Picture ignored;
        uint32_t sequence = 0;
        const auto limit = Clock::now() + 20s;
        for (;;) {
            control_->GetPicture(ignored.get(), &sequence);  // false until the first picture
            if (sequence >= wanted || Clock::now() > limit) {
                return sequence;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    std::shared_ptr<DrivenClock> clock_ = std::make_shared<DrivenClock>();
    std::unique_ptr<FacePlayerControl> control_;
    int64_t nowMs_ = 0;
    bool ok_ = false;
};

// The speech on a microphone whose clock the test moves, block by block, and
// the face player on a clock that follows it half a block behind: each block
// is passed and analysed before the face draws the pictures of its time, so
// what the pictures show does not depend on how busy the machine is.
class DrivenVoicePipeline : public VoicePipeline {
protected:
    void SetUp() override {
        speech_ =
            testing::Speak("Hello Bob, how are you today? I am fine.", g_isolation.folder, kRate);
        ASSERT_GT(speech_.size(), kRate);
        face_ = std::make_unique<DrivenFace>(ZO_BUILD_DIR "/bin/vxm/Mira.vxm");
        ASSERT_TRUE(face_->ok());
        mouth_ = face_->MouthBox(kMouthOpen, &rest_);
        ASSERT_FALSE(mouth_.empty());
    }
    void TearDown() override {
        engine_.reset();
        face_.reset();
        UseWaveBackend(nullptr);
    }

    static constexpr int kBlockMs = 100;

    // Plays `blocks` blocks of the microphone: each one passed (and analysed
    // while lip-sync is on), then the face's pictures of its time.
    std::vector<Frame> Play(std::size_t blocks, bool analysed) {
        std::vector<Frame> frames;
        Picture picture;
        // The face's clock runs half a block off the sound's: a block's keys
        // start as it ends, and the pictures fall in the middle of them.
        const int64_t offset = (kBlockMs / 2 - face_->NowMs() % kBlockMs + kBlockMs) % kBlockMs;
        if (!face_->Advance(static_cast<int>(offset), &picture)) {
            ADD_FAILURE() << "no picture";
            return frames;
        }
        for (std::uint64_t block = 1; block <= blocks; ++block) {
            sim_->Advance(kBlockMs);
            if (!testing::WaitFor([&] {
                    return engine_->blocksPassed() >= block &&
                           (!analysed || engine_->blocksAnalysed() >= block);
                })) {
                ADD_FAILURE() << "block " << block << " was not passed on";
                return frames;
            }
            for (int at = 0; at < kBlockMs; at += DrivenFace::kPeriodMs) {
                if (!face_->Advance(DrivenFace::kPeriodMs, &picture)) {
                    ADD_FAILURE() << "no picture";
                    return frames;
                }
                // In sound time: the block ended kBlockMs after its start.
                frames.push_back({static_cast<double>(block * kBlockMs + kBlockMs / 2 + at),
                                  testing::Difference(picture, rest_, mouth_)});
            }
        }
        return frames;
    }

    std::unique_ptr<DrivenFace> face_;
};

// While the speech plays the mouth moves; in the silence after it, it rests.
// With lip-sync switched off the voice passes all the same and the mouth never
// moves.
TEST_F(DrivenVoicePipeline, SpeechMovesTheMouthAndReachesThePartnerUnchanged) {
    const std::size_t lead = kRate / 2, tail = kRate * 3 / 2;
    for (const int enabled : {1, 0}) {
        SCOPED_TRACE(enabled ? "lip-sync on" : "lip-sync off");
        std::vector<std::int16_t> microphone = testing::Silence(lead);
        testing::Append(microphone, speech_);
        testing::Append(microphone, testing::Silence(tail));
        ASSERT_NO_FATAL_FAILURE(
            InstallMicrophones({{microphoneName_, kRate, microphone}}, SimBackend::Clock::Manual));
        Partner partner;
        ASSERT_TRUE(partner.Start(microphone.size() * 2 + kRate * 2 * 2));

        engine_ = std::make_unique<LipSyncEngine>();
        engine_->SetUp(face_->control());
        engine_->Start(1);
        engine_->SetEnabled(enabled);
        const double speechEndMs = (lead + speech_.size()) * 1000.0 / kRate;
        const auto frames = Play(microphone.size() * 1000 / kRate / kBlockMs, enabled != 0);
        sim_->Advance(4 * kBlockMs);  // the blocks the player still holds play out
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
