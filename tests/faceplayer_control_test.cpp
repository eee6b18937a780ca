// The face player control through its real module, created by class id as
// the application creates it, and driven through the application's wrapper.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "components/faceplayer/FacePlayer.h"
#include "picture/Picture.h"
#include "picture/PictureRoutines.h"
#include "platform/com/ComPtr.h"
#include "platform/com/InprocModule.h"
#include "platform/thread/TimeSource.h"
#include "testsupport/TempFolder.h"
#include "testsupport/faceplayer/FacePackages.h"
#include "virdev/ZoVirDev.h"
#include "voice/FacePlayerControl.h"

namespace zo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Each run gets its own registry folder and its own virtual camera frame, set
// before anything reads them; the sounds of the shipped scripts go to
// simulated devices, never to the machine's speakers.
struct Isolation {
    const zo::testing::TempFolder temp{"faceplayer-test"};
    const std::string folder = temp.Path().string();
    Isolation() {
        setenv("VX4SKYPE_REGISTRY_DIR", (folder + "/registry").c_str(), 1);
        setenv("ZOVIRDEV_NAMESPACE", ("faceplayer-test-" + std::to_string(getpid())).c_str(), 1);
        setenv("VX4SKYPE_WAVE", "sim", 1);
    }
};
Isolation g_isolation;

const std::string kModule = ZO_BUILD_DIR "/lib/FacePlayer.so";

class FacePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        HRESULT result = S_OK;
        module_ = InprocModule::Load(kModule, &result);
        ASSERT_TRUE(module_) << FormatResult(result);
        ASSERT_EQ(module_->RegisterServer(), S_OK);
        control_ = FacePlayerControl::Create(&result);
        ASSERT_TRUE(control_) << FormatResult(result);
        facePath_ = g_isolation.folder + "/face.vxm";
        test::WriteFile(facePath_, test::TestFace().Package());
        // A still face: no blinking, no sway, so pictures differ only by what a test does.
        ASSERT_TRUE(control_->SetIdleLife(0));
        ASSERT_TRUE(control_->SetOption(kOptionSwayTenthsOfDegree, 0));
        ASSERT_TRUE(control_->SetBackColor(0x00204060));
    }
    void TearDown() override { control_.reset(); }

    // A picture begun after the call (the one being drawn as it came may have
    // begun before); the limit only ends a broken test.
    void NewPicture(Picture* picture) {
        uint32_t before = 0;
        control_->GetPicture(picture->get(), &before);
        uint32_t now = before;
        const auto limit = Clock::now() + 20s;
        while (now < before + 2) {
            ASSERT_LT(Clock::now(), limit) << "no new pictures";
            std::this_thread::sleep_for(5ms);
            control_->GetPicture(picture->get(), &now);
        }
    }

    std::unique_ptr<InprocModule> module_;
    std::unique_ptr<FacePlayerControl> control_;
    std::string facePath_;
};

// Mean absolute difference of two pictures over a box.
double Difference(const Picture& a, const Picture& b, int left, int top, int right, int bottom) {
    double sum = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
            }
        }
    }
    return sum / ((right - left) * (bottom - top) * 3);
}

// Centre of the dark pixels (the pupil and iris) within a box.
std::pair<double, double> DarkCentre(const Picture& p, int left, int top, int right, int bottom) {
    double sx = 0, sy = 0, n = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uint8_t* px = p.At(x, y);
            if (px[0] + px[1] + px[2] < 200) {
                sx += x;
                sy += y;
                n += 1;
            }
        }
    }
    return {n > 0 ? sx / n : -1, n > 0 ? sy / n : -1};
}

// The face in the frame (the test face is centred): eyes and mouth.
constexpr int kLeftEyeX = 126, kRightEyeX = 194, kEyeY = 110, kMouthX = 160, kMouthY = 170;

TEST_F(FacePlayerTest, IsCreatedByClassIdOnlyWhileRegistered) {
    ASSERT_EQ(module_->UnregisterServer(), S_OK);
    HRESULT result = S_OK;
    EXPECT_FALSE(FacePlayerControl::Create(&result));
    EXPECT_EQ(result, REGDB_E_CLASSNOTREG);
    ASSERT_EQ(module_->RegisterServer(), S_OK);
    EXPECT_TRUE(FacePlayerControl::Create(&result));
}

// Every id takes exactly the arguments of its size; anything else is refused
// with the dispatch error a host can tell apart.
TEST_F(FacePlayerTest, DispatchChecksArguments) {
    using V = DispatchValue;
    struct Case {
        int32_t id;
        uint16_t kind;
        std::vector<V> arguments;
        HRESULT expected;
    };
    const Case cases[] = {
        {kDispIdAddVisemeKey,
         kDispatchMethod,
         {V::Int32(0), V::Int32(10), V::Int16(6), V::Int16(1), V::Int16(255)},
         S_OK},
        {kDispIdAddVisemeKey,
         kDispatchMethod,
         {V::Int32(0), V::Int32(10), V::Int32(6), V::Int16(1), V::Int16(255)},
         DISP_E_TYPEMISMATCH},
        {kDispIdAddVisemeKey,
         kDispatchMethod,
         {V::Int32(0), V::Int32(10), V::Int16(6), V::Int16(1)},
         DISP_E_BADPARAMCOUNT},
        {kDispIdSetLookAt,
         kDispatchMethod,
         {V::Int16(1), V::Int16(2), V::Int16(3), V::Int16(4)},
         S_OK},
        {kDispIdSetHeadPose,
         kDispatchMethod,
         {V::Int16(1), V::Int16(2), V::Int32(3)},
         DISP_E_TYPEMISMATCH},
        {kDispIdSetOption, kDispatchMethod, {V::Int32(8002), V::Int32(1)}, S_OK},
        {kDispIdPlay, kDispatchMethod, {V::Int32(0)}, E_FAIL},  // no script yet
        {kDispIdStop, kDispatchMethod, {}, S_OK},
        {kDispIdHold, kDispatchPropertyPut, {V::Int16(0)}, S_OK},
        {kDispIdHold, kDispatchPropertyPut, {V::Int32(0)}, DISP_E_TYPEMISMATCH},
        {kDispIdFaceFile, kDispatchPropertyPut, {V::Int32(0)}, DISP_E_TYPEMISMATCH},
        {kDispIdFaceFile, kDispatchPropertyPut, {V::Text(nullptr)}, DISP_E_TYPEMISMATCH},
        {kDispIdFaceFile, kDispatchMethod, {}, DISP_E_MEMBERNOTFOUND},
        {kDispIdStop, kDispatchPropertyPut, {V::Int32(0)}, DISP_E_MEMBERNOTFOUND},
        {99, kDispatchMethod, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " kind " << c.kind);
        EXPECT_EQ(control_->Dispatch()->Invoke(c.id, c.kind, c.arguments.data(),
                                               static_cast<uint32_t>(c.arguments.size()), nullptr),
                  c.expected);
    }
    // Keys go on track 6 only, and unknown options are refused.
    EXPECT_FALSE(control_->AddVisemeKey(0, 100, 5, 1, 255));
    EXPECT_FALSE(control_->SetOption(77, 1));
}

// What ships beside the program: every face shows and every emoticon's script
// plays, as the application hands them over.
TEST_F(FacePlayerTest, ShippedFacesShowAndShippedScriptsPlay) {
    const std::filesystem::path folder = ZO_BUILD_DIR "/bin";
    std::vector<std::filesystem::path> faces = {folder / "empty.vxm"};
    for (const auto& entry : std::filesystem::directory_iterator(folder / "vxm")) {
        faces.push_back(entry.path());
    }
    EXPECT_GE(faces.size(), 4u);
    for (const auto& face : faces) {
        ASSERT_TRUE(control_->Stop());
        EXPECT_TRUE(control_->SetFaceFile(face.string())) << face;
    }
    for (int number = 1; number <= 25; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "_skype_%02d.vxs", number);
        ASSERT_TRUE(control_->Stop());
        EXPECT_TRUE(control_->SetScriptFile((folder / "vxs" / name).string())) << name;
        EXPECT_TRUE(control_->Play(0)) << name;
    }
}

// A face or script that cannot be used is refused and what was there stays.
TEST_F(FacePlayerTest, BadFilesKeepThePreviousFaceAndScript) {
    ASSERT_TRUE(control_->SetFaceFile(facePath_));
    const std::string script = g_isolation.folder + "/ok.vxs";
    test::WriteFile(script, test::ScriptPackage(1000, {{kExprSmile, {{0, 1.0f}}}}));
    ASSERT_TRUE(control_->SetScriptFile(script));

    const std::vector<uint8_t> face = test::TestFace().Package();
    test::TestFace outside;
    outside.points[8][1] = 400;  // the chin far below the picture
    const std::vector<uint8_t> aScript = test::ScriptPackage(1000, {{kExprSmile, {{0, 1.0f}}}});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file at all
        bool badFace = true;
        bool badScript = true;
    };
    const Case cases[] = {
        {"missing", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"cut short", std::vector<uint8_t>(face.begin(), face.begin() + face.size() / 2)},
        {"a script, not a face", aScript, true, false},
        {"a face, not a script", face, false, true},
        {"points outside", outside.Package()},
        {"no points", test::PackageBytes("xm0", {{"for", 0, test::TestFace().Picture()}})},
        {"huge picture",
         test::PackageBytes("xm0", {{"for", 0, {0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}}})},
    };
    Picture before;
    ASSERT_NO_FATAL_FAILURE(NewPicture(&before));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = g_isolation.folder + "/bad.vxm";
        std::filesystem::remove(path);
        if (!c.bytes.empty()) {
            test::WriteFile(path, c.bytes);
        }
        if (c.badFace) {
            EXPECT_FALSE(control_->SetFaceFile(path));
            EXPECT_EQ(control_->FaceFile(), facePath_);
        }
        if (c.badScript) {
            EXPECT_FALSE(control_->SetScriptFile(path));
            EXPECT_EQ(control_->ScriptFile(), script);
        }
    }
    Picture still;
    ASSERT_NO_FATAL_FAILURE(NewPicture(&still));
    EXPECT_LT(Difference(before, still, 0, 0, 320, 240), 0.5);
    EXPECT_TRUE(control_->Play(0));
}

// The device module's frame as a reader of the camera sees it.
class CameraReader {
public:
    CameraReader() {
        device_ = dlopen(ZO_BUILD_DIR "/lib/ZoVirDev.so", RTLD_NOW | RTLD_LOCAL);
        if (device_ != nullptr) {
            fill_ = reinterpret_cast<decltype(&ZoVirDev_FillImageContext)>(
                dlsym(device_, "ZoVirDev_FillImageContext"));
        }
    }
    ~CameraReader() {
        if (device_ != nullptr) {
            dlclose(device_);
        }
    }
    bool IsOpen() const { return fill_ != nullptr; }
    void Read(Picture* picture) const {
        ASSERT_TRUE(pictureCreate(picture->get(), 320, 240, kFormatBgr24));
        fill_(picture->get(), 0, 0);
    }

private:
    void* device_ = nullptr;
    decltype(&ZoVirDev_FillImageContext) fill_ = nullptr;
};

bool SamePixels(const Picture& a, const Picture& b) {
    return std::memcmp(a.get()->pixels, b.get()->pixels, 320 * 240 * 3) == 0;
}

// Through the module: once option 8001 is 1, the control's pictures reach the
// camera's frame.
TEST_F(FacePlayerTest, Option8001FeedsTheVirtualCamera) {
    CameraReader camera;
    ASSERT_TRUE(camera.IsOpen());
    ASSERT_TRUE(control_->SetFaceFile(facePath_));
    Picture before, now;
    camera.Read(&before);
    ASSERT_TRUE(control_->SetOption(kOptionFeedCamera, 1));
    // The limit only ends a broken test; the control feeds at once.
    const auto limit = Clock::now() + 20s;
    do {
        std::this_thread::sleep_for(2ms);
        camera.Read(&now);
        ASSERT_LT(Clock::now(), limit) << "no picture reached the camera";
    } while (SamePixels(before, now));
    // The camera shows the face the control shows its host.
    Picture shown;
    uint32_t sequence = 0;
    ASSERT_TRUE(control_->GetPicture(shown.get(), &sequence));
    EXPECT_LT(Difference(shown, now, 0, 0, 320, 240), 1.0);
    ASSERT_TRUE(control_->SetOption(kOptionFeedCamera, 0));
}

// A player made in this process on a clock the test drives, reached through
// its dispatch interface as the control's host reaches it.
class DrivenFacePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        auto* player = NewComObject<FacePlayer>(clock_);
        ASSERT_NE(player, nullptr);
        dispatch_ = ComPtr<IFacePlayerDispatch>::Adopt(static_cast<IFacePlayerDispatch*>(player));
        view_ = dispatch_.As<IFacePlayerView>();
        ASSERT_TRUE(view_);
        const std::string face = g_isolation.folder + "/driven-face.vxm";
        test::WriteFile(face, test::TestFace().Package());
        const DispatchValue path = DispatchValue::Text(face.c_str());
        ASSERT_EQ(dispatch_->Invoke(kDispIdFaceFile, kDispatchPropertyPut, &path, 1, nullptr),
                  S_OK);
        // The head sways widely, so that every picture differs from the one before.
        SetOption(kOptionSwayTenthsOfDegree, 100);
        // At 10 pictures a second the standby rate is the full rate: turning the
        // feed on or off then never restarts the schedule (which would draw a
        // picture at once), so every picture falls due on the clock.
        const DispatchValue rate = DispatchValue::Int32(kFramesPerSecond);
        ASSERT_EQ(dispatch_->Invoke(kDispIdFrameRate, kDispatchPropertyPut, &rate, 1, nullptr),
                  S_OK);
        // The picture drawn as the player starts, at once.
        ASSERT_EQ(WaitForPicture(1), 1u);
    }

    static constexpr int kFramesPerSecond = FacePlayer::kStandbyFrameRate;
    static constexpr int kPeriodMs = 1000 / kFramesPerSecond;

    void SetOption(int32_t option, int32_t value) {
        const DispatchValue arguments[] = {DispatchValue::Int32(option),
                                           DispatchValue::Int32(value)};
        ASSERT_EQ(dispatch_->Invoke(kDispIdSetOption, kDispatchMethod, arguments, 2, nullptr),
                  S_OK);
    }

    // Waits until the render thread has made picture `wanted` (the limit only
    // ends a broken test) and returns the number of the latest picture.
    uint32_t WaitForPicture(uint32_t wanted) {
        Picture ignored;
        uint32_t sequence = 0;
        const auto limit = Clock::now() + 20s;
        for (;;) {
            view_->GetPicture(ignored.get(), &sequence);
            if (sequence >= wanted || Clock::now() > limit) {
                return sequence;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    std::shared_ptr<DrivenClock> clock_ = std::make_shared<DrivenClock>();
    ComPtr<IFacePlayerDispatch> dispatch_;
    ComPtr<IFacePlayerView> view_;
};

// Pictures fall due once per frame period of the clock, whatever the machine's
// speed; each goes into the camera's frame while option 8001 is 1, and none
// does once it is 0.
TEST_F(DrivenFacePlayer, RendersOncePerFramePeriodAndFeedsTheCameraOnlyWhileAsked) {
    CameraReader camera;
    ASSERT_TRUE(camera.IsOpen());
    SetOption(kOptionFeedCamera, 1);
    uint32_t sequence = 1;
    Picture last;
    camera.Read(&last);
    for (int frame = 0; frame < 5; ++frame) {
        // Half a period brings nothing; the whole period brings one picture.
        clock_->AdvanceMs(kPeriodMs / 2);
        clock_->AdvanceMs(kPeriodMs - kPeriodMs / 2);
        sequence = WaitForPicture(sequence + 1);
        ASSERT_EQ(sequence, 2u + frame) << "one picture per period";
        Picture now;
        camera.Read(&now);
        EXPECT_FALSE(SamePixels(last, now)) << "picture " << sequence << " reached the camera";
        std::swap(last, now);
    }
    // The face area still gets its pictures; the camera keeps the last one it
    // was given.
    SetOption(kOptionFeedCamera, 0);
    camera.Read(&last);
    for (int frame = 0; frame < 3; ++frame) {
        clock_->AdvanceMs(kPeriodMs);
        sequence = WaitForPicture(sequence + 1);
        ASSERT_EQ(sequence, 7u + frame) << "one picture per period";
        Picture now;
        camera.Read(&now);
        EXPECT_TRUE(SamePixels(last, now)) << "picture " << sequence << " reached the camera";
    }
}

// The still test face on a player whose clock the test drives, reached
// through the application's wrapper: what a call does shows in the pictures
// drawn a given time of that clock later, however busy the machine is.
class DrivenStillFace : public DrivenFacePlayer {
protected:
    void SetUp() override {
        DrivenFacePlayer::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        control_ = FacePlayerControl::FromDispatch(dispatch_);
        ASSERT_TRUE(control_);
        ASSERT_TRUE(control_->SetIdleLife(0));
        ASSERT_TRUE(control_->SetOption(kOptionSwayTenthsOfDegree, 0));
        ASSERT_TRUE(control_->SetBackColor(0x00204060));
    }

    // The picture drawn once `settle` has passed on the clock, which moves a
    // frame period at a time, each picture awaited before the next.
    void PictureAfter(std::chrono::milliseconds settle, Picture* picture) {
        uint32_t sequence = 0;
        view_->GetPicture(picture->get(), &sequence);
        for (int64_t passed = 0; passed < settle.count(); passed += kPeriodMs) {
            clock_->AdvanceMs(kPeriodMs);
            const uint32_t wanted = sequence + 1;
            sequence = WaitForPicture(wanted);
            ASSERT_GE(sequence, wanted) << "no picture for the period";
        }
        ASSERT_TRUE(control_->GetPicture(picture->get(), &sequence));
    }

    std::unique_ptr<FacePlayerControl> control_;
};

TEST_F(DrivenStillFace, MouthKeysOpenTheMouthAndClearingClosesIt) {
    Picture rest, open, closed;
    ASSERT_NO_FATAL_FAILURE(PictureAfter(100ms, &rest));
    ASSERT_TRUE(control_->AddVisemeKey(-1, 0, kMouthTrack, -1, 255));
    ASSERT_TRUE(control_->AddVisemeKey(0, 5000, kMouthTrack, kMouthOpen, 255));
    ASSERT_NO_FATAL_FAILURE(PictureAfter(200ms, &open));
    const int box[4] = {kMouthX - 30, kMouthY - 15, kMouthX + 30, kMouthY + 30};
    EXPECT_GT(Difference(rest, open, box[0], box[1], box[2], box[3]), 20.0);
    // The eyes and the forehead stay where they were.
    EXPECT_LT(Difference(rest, open, 90, 60, 230, 90), 1.0);
    ASSERT_TRUE(control_->AddVisemeKey(-1, 0, kMouthTrack, -1, 255));
    ASSERT_NO_FATAL_FAILURE(PictureAfter(200ms, &closed));
    EXPECT_LT(Difference(rest, closed, box[0], box[1], box[2], box[3]), 1.0);
    // With lip-sync off keys are refused and the mouth rests.
    ASSERT_TRUE(control_->SetOption(kOptionLipSync, 0));
    EXPECT_FALSE(control_->AddVisemeKey(0, 5000, kMouthTrack, kMouthOpen, 255));
}

TEST_F(DrivenStillFace, LookAtMovesThePupilsTowardsTheCursor) {
    struct Case {
        int16_t x, y;
        int dx, dy;  // expected direction of the pupils in the picture
    };
    Picture centred;
    ASSERT_TRUE(control_->SetLookAt(0, 0, 0, 0));
    ASSERT_NO_FATAL_FAILURE(PictureAfter(250ms, &centred));
    for (const Case& c :
         {Case{64, 0, 1, 0}, Case{-64, 0, -1, 0}, Case{0, 64, 0, -1}, Case{0, -64, 0, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        ASSERT_TRUE(control_->SetLookAt(c.x, c.y, c.x, c.y));
        Picture moved;
        ASSERT_NO_FATAL_FAILURE(PictureAfter(250ms, &moved));
        for (int eyeX : {kLeftEyeX, kRightEyeX}) {
            const auto before = DarkCentre(centred, eyeX - 18, kEyeY - 9, eyeX + 18, kEyeY + 9);
            const auto after = DarkCentre(moved, eyeX - 18, kEyeY - 9, eyeX + 18, kEyeY + 9);
            ASSERT_GE(before.first, 0);
            ASSERT_GE(after.first, 0);
            EXPECT_GT((after.first - before.first) * c.dx + (after.second - before.second) * c.dy,
                      1.5);
        }
    }
}

TEST_F(DrivenStillFace, ScriptPlaysAndEnds) {
    const std::string shortScript = g_isolation.folder + "/driven-open.vxs";
    const std::string longScript = g_isolation.folder + "/driven-smile.vxs";
    test::WriteFile(shortScript,
                    test::ScriptPackage(
                        600, {{kExprJawOpen, {{0, 0.0f}, {100, 1.0f}, {500, 1.0f}, {600, 0.0f}}}}));
    test::WriteFile(
        longScript,
        test::ScriptPackage(60000, {{kExprSmile, {{0, 0.0f}, {100, 1.0f}, {60000, 1.0f}}}}));
    Picture rest, playing, after;
    ASSERT_NO_FATAL_FAILURE(PictureAfter(100ms, &rest));
    const int box[4] = {kMouthX - 35, kMouthY - 20, kMouthX + 35, kMouthY + 35};

    ASSERT_TRUE(control_->Stop());
    ASSERT_TRUE(control_->SetScriptFile(shortScript));
    EXPECT_EQ(control_->ScriptFile(), shortScript);
    ASSERT_TRUE(control_->Play(0));
    ASSERT_NO_FATAL_FAILURE(PictureAfter(250ms, &playing));
    EXPECT_GT(Difference(rest, playing, box[0], box[1], box[2], box[3]), 10.0);
    ASSERT_NO_FATAL_FAILURE(PictureAfter(700ms, &after));  // the script has run out
    EXPECT_LT(Difference(rest, after, box[0], box[1], box[2], box[3]), 1.0);

    // Stop ends a script before its time.
    ASSERT_TRUE(control_->SetScriptFile(longScript));
    ASSERT_TRUE(control_->Play(0));
    ASSERT_NO_FATAL_FAILURE(PictureAfter(250ms, &playing));
    EXPECT_GT(Difference(rest, playing, box[0], box[1], box[2], box[3]), 3.0);
    ASSERT_TRUE(control_->Stop());
    ASSERT_NO_FATAL_FAILURE(PictureAfter(100ms, &after));
    EXPECT_LT(Difference(rest, after, box[0], box[1], box[2], box[3]), 1.0);
}

}  // namespace
}  // namespace zo
