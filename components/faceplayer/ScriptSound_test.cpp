/*
 * Drives ScriptSound against the simulated wave rig and compares what the speaker received with
 * the script's clip. Each case writes a one-second script file, with or without a ramp clip, and
 * plays it. It then waits with Settle so the worker has opened or closed the device, and advances
 * the simulated clock. Table rows cover start offsets, silence, starts past the clip's end, clips
 * cut short and holding. A second fixture plays the same clip through the FacePlayer control's
 * dispatch interface, which offers no Settle, so it polls with WaitFor instead.
 */
#include "components/faceplayer/ScriptSound.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <functional>
#include <string>

#include "components/faceplayer/EmotionScript.h"
#include "components/faceplayer/FacePlayer.h"
#include "testsupport/SimRig.h"
#include "testsupport/TempFolder.h"
#include "testsupport/faceplayer/FacePackages.h"

namespace zo {
namespace {

using testing::AsBytes;
using testing::Ramp;
using testing::WaitFor;

constexpr uint32_t kRate = 8000;
// At 16-bit mono this clip reaches the speaker as 8000 bytes.
constexpr std::size_t kClipSamples = 4000;  // half a second

class ScriptSoundTest : public testing::SimRig {
protected:
    void SetUp() override { InstallStandard(); }

    // Writes a one-second script, with the ramp clip when asked, and loads it.
    std::shared_ptr<const EmotionScript> MakeScript(const std::string& name, bool withClip) {
        // The header gives a 1000 ms script, and the track takes the smile expression from 0 to 1
        // over that second.
        std::vector<test::PackageEntry> entries = {
            {"scr", 0, EmotionScript::EncodeHeader(1000)},
            {"trk", 0, EmotionScript::EncodeTrack({kExprSmile, {{0, 0.0f}, {1000, 1.0f}}})}};
        if (withClip) {
            entries.push_back({"snd", 0, EmotionScript::EncodeSound({kRate, clip_})});
        }
        const std::string path = (folder_ / name).string();
        test::WriteFile(path, test::PackageBytes("xs0", entries));
        std::string reason;
        auto script = EmotionScript::Load(path, &reason);
        EXPECT_TRUE(script) << reason;
        return script;
    }

    // The bytes the speaker should hold when playback starts at sample `first`.
    std::vector<char> ClipBytes(std::size_t first = 0) const {
        return AsBytes(
            std::vector<int16_t>(clip_.begin() + static_cast<std::ptrdiff_t>(first), clip_.end()));
    }
    std::vector<char> Heard() const { return sim_->SpeakerBytes(kSpeaker); }

    const std::vector<int16_t> clip_ = Ramp(kClipSamples, 11);
    const testing::TempFolder temp_{"zo-scriptsound"};
    // This is declared after temp_ because it is initialized from it.
    const std::filesystem::path folder_ = temp_.Path();
};

TEST_F(ScriptSoundTest, PlaysTheClipFromTheStartUnlessSilent) {
    struct Row {
        const char* what;
        bool withClip;
        bool silent;
        int64_t startMs;
        std::size_t firstSample;  // of what the speaker hears
        bool heard;
    };
    // Starting at 250 ms skips 2000 samples; 600 ms lands on sample 4800, past the 4000-sample
    // clip, so no stream opens.
    const Row rows[] = {
        {"from the start", true, false, 0, 0, true},
        {"from a quarter second in", true, false, 250, 2000, true},
        {"silenced", true, true, 0, 0, false},
        {"started past its end", true, false, 600, 0, false},
        {"a script without a clip", false, false, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A fresh rig and a fresh ScriptSound per row mean the speaker holds only this row's
        // bytes, and the last row's worker is joined first.
        InstallStandard();
        ScriptSound sound;
        sound.SetSilent(row.silent);
        sound.Play(MakeScript("s.vxs", row.withClip), row.startMs);
        // Settle before Advance, so the stream is open before the clock moves.
        sound.Settle();
        // One second is twice the clip's length, so a played clip has fully drained.
        sim_->Advance(1000);
        EXPECT_EQ(Heard(), row.heard ? ClipBytes(row.firstSample) : std::vector<char>{});
        if (row.heard) {
            EXPECT_EQ(sim_->SpeakerFormat(kSpeaker), MakePcmFormat(kRate, 16, 1));
        } else {
            EXPECT_EQ(sim_->openStreams(), 0u);
        }
    }
}

TEST_F(ScriptSoundTest, StopSilenceAndANewClipCutTheClipShort) {
    const std::vector<std::pair<const char*, std::function<void(ScriptSound&)>>> cuts = {
        {"Stop", [](ScriptSound& s) { s.Stop(); }},
        {"silence", [](ScriptSound& s) { s.SetSilent(true); }},
        {"a script without a clip",
         [this](ScriptSound& s) { s.Play(MakeScript("b.vxs", false), 0); }},
    };
    for (const auto& [what, cut] : cuts) {
        SCOPED_TRACE(what);
        InstallStandard();
        ScriptSound sound;
        sound.Play(MakeScript("a.vxs", true), 0);
        sound.Settle();
        // 100 ms plays part of the clip before the cut.
        sim_->Advance(100);
        cut(sound);
        sound.Settle();
        // After Settle the cut has already closed the stream.
        EXPECT_EQ(sim_->openStreams(), 0u);
        sim_->Advance(1000);
        const std::vector<char> heard = Heard();
        const std::vector<char> whole = ClipBytes();
        EXPECT_GT(heard.size(), 0u);
        EXPECT_LT(heard.size(), whole.size());
        // What was heard must be a non-empty proper prefix of the clip.
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), whole.begin()));
    }
}

TEST_F(ScriptSoundTest, LeavingSilenceLetsTheNextPlaySound) {
    ScriptSound sound;
    sound.SetSilent(true);
    sound.Play(MakeScript("a.vxs", true), 0);
    sound.SetSilent(false);
    sound.Settle();
    sim_->Advance(1000);
    EXPECT_TRUE(Heard().empty());  // the silenced clip does not come back
    sound.Play(MakeScript("a.vxs", true), 0);
    sound.Settle();
    sim_->Advance(1000);
    EXPECT_EQ(Heard(), ClipBytes());
}

TEST_F(ScriptSoundTest, AHeldClipStandsStillAndGoesOnWhereItStood) {
    struct Row {
        const char* what;
        bool holdBeforePlay;
        std::size_t heardWhileHeld;
    };
    // 100 ms at 8000 Hz is 800 samples, or 1600 bytes. A clip held before Play is paused before
    // its write, so nothing is heard.
    const Row rows[] = {{"held while playing", false, 1600}, {"held before Play", true, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        InstallStandard();
        ScriptSound sound;
        sound.SetHeld(row.holdBeforePlay);
        sound.Play(MakeScript("a.vxs", true), 0);
        sound.Settle();
        if (!row.holdBeforePlay) {
            sim_->Advance(100);
            sound.SetHeld(true);
            sound.Settle();
        }
        // A second of simulated time while held must add nothing.
        sim_->Advance(1000);
        EXPECT_EQ(Heard().size(), row.heardWhileHeld);
        sound.SetHeld(false);
        sound.Settle();
        sim_->Advance(1000);
        // After release the clip goes on where it stood, with no sample repeated or skipped.
        EXPECT_EQ(Heard(), ClipBytes());
    }
}

TEST_F(ScriptSoundTest, WithoutAnOutputDeviceTheScriptPlaysSilently) {
    // With no devices the open fails, and Apply traces and returns without a stream.
    Install(SimDeviceSet{});
    ScriptSound sound;
    sound.Play(MakeScript("a.vxs", true), 0);
    sound.Settle();
    EXPECT_EQ(sim_->openStreams(), 0u);
}

// The control itself, through its dispatch interface.
class FacePlayerSoundTest : public ScriptSoundTest {
protected:
    void SetUp() override {
        ScriptSoundTest::SetUp();
        HRESULT created = E_FAIL;
        // The IUnknown is released once the dispatch interface is obtained; player_ keeps that
        // reference until TearDown.
        IUnknown* unknown = FacePlayer::Create(&created);
        ASSERT_EQ(created, S_OK);
        void* dispatch = nullptr;
        ASSERT_EQ(unknown->QueryInterface(IFacePlayerDispatch::kIid, &dispatch), S_OK);
        unknown->Release();
        player_ = static_cast<IFacePlayerDispatch*>(dispatch);
        DispatchValue path = DispatchValue::Text(nullptr);
        script_ = (folder_ / "a.vxs").string();
        // The script file must exist before the control is given its path; the returned script is
        // not needed.
        MakeScript("a.vxs", true);
        // script_ is a member, so this pointer stays valid through the Invoke.
        path.text = script_.c_str();
        ASSERT_EQ(player_->Invoke(kDispIdScriptFile, kDispatchPropertyPut, &path, 1, nullptr),
                  S_OK);
    }
    void TearDown() override {
        if (player_ != nullptr) {
            player_->Release();
        }
        ScriptSoundTest::TearDown();
    }

    void Call(int32_t id, std::vector<DispatchValue> arguments) {
        ASSERT_EQ(player_->Invoke(id, kDispatchMethod, arguments.data(),
                                  static_cast<uint32_t>(arguments.size()), nullptr),
                  S_OK);
    }
    void SetOption(int32_t option, int32_t value) {
        Call(kDispIdSetOption, {DispatchValue::Int32(option), DispatchValue::Int32(value)});
    }
    // Moves the simulated device on until the speaker holds `bytes` or the
    // worker has closed it.
    void PlayUntil(std::size_t bytes) {
        // Each poll moves the simulated device on by 10 ms.
        ASSERT_TRUE(WaitFor([&] {
            sim_->Advance(10);
            return Heard().size() >= bytes;
        }));
    }

    IFacePlayerDispatch* player_ = nullptr;
    std::string script_;
};

TEST_F(FacePlayerSoundTest, PlayDeliversTheClipToTheSpeaker) {
    // Option 0 for silence lets the clip sound.
    SetOption(kOptionSilence, 0);
    Call(kDispIdPlay, {DispatchValue::Int32(0)});
    PlayUntil(ClipBytes().size());
    // Half a second more must add nothing after the whole clip.
    sim_->Advance(500);
    EXPECT_EQ(Heard(), ClipBytes());
}

TEST_F(FacePlayerSoundTest, StopAndSilenceEndTheClipAtOnce) {
    const std::vector<std::pair<const char*, std::function<void()>>> cuts = {
        {"Stop", [this] { Call(kDispIdStop, {}); }},
        {"option 2 = 1", [this] { SetOption(kOptionSilence, 1); }},
    };
    for (const auto& [what, cut] : cuts) {
        SCOPED_TRACE(what);
        InstallStandard();
        SetOption(kOptionSilence, 0);
        Call(kDispIdPlay, {DispatchValue::Int32(0)});
        // 1600 bytes is 800 samples, a tenth of a second at 8000 Hz.
        PlayUntil(1600);  // a tenth of a second
        cut();
        // The control exposes no Settle, so this polls until the worker has closed the stream.
        ASSERT_TRUE(WaitFor([&] { return sim_->openStreams() == 0; }));
        sim_->Advance(1000);
        const std::vector<char> heard = Heard();
        const std::vector<char> whole = ClipBytes();
        EXPECT_LT(heard.size(), whole.size());
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), whole.begin()));
    }
}

}  // namespace
}  // namespace zo
