// The parts of a face behind and in front of it: the mouth's inside, teeth
// and tongue show only where the lips part, the eyes only through their
// openings, and a closed lid hides the whole eye whatever the brows do.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/faceplayer/FaceRig.h"
#include "components/faceplayer/MouthShapes.h"
#include "components/faceplayer/Rasterizer.h"
#include "picture/PictureRoutines.h"
#include "tests/faceplayer_RenderedFrame.h"
#include "testsupport/TempFolder.h"
#include "testsupport/faceplayer/FacePackages.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

// A colour no face has: whatever shows it is a hole.
constexpr uint8_t kHoleRed = 255, kHoleGreen = 0, kHoleBlue = 255;

// Drawn over the hole colour.
struct Picture : test::RenderedFrame {
    Picture(const FaceRig& face, const FaceFrame& frame)
        : RenderedFrame(face, frame, kHoleRed, kHoleGreen, kHoleBlue) {}
};

bool IsHole(const uint8_t* p) {
    return p[2] > 200 && p[1] < 60 && p[0] > 200;
}
// The white of an eye: bright and without the tint of skin.
bool IsEyeWhite(const uint8_t* p) {
    const int low = std::min({p[0], p[1], p[2]});
    const int high = std::max({p[0], p[1], p[2]});
    return low >= 215 && high - low < 20;
}

class FaceLayers : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = folder_.Path() / "face-layers.vxm";
        test::WriteFile(path_.string(), test::TestFace().Package());
        std::string reason;
        face_ = FaceRig::Load(path_.string(), &reason);
        ASSERT_TRUE(face_) << reason;
        at_ = face_->RestLandmarks();
    }
    zo::testing::TempFolder folder_{"face-layers"};
    fs::path path_;
    std::shared_ptr<const FaceRig> face_;
    FaceRig::Landmarks at_{};
};

// Every mouth shape, every expression at its fullest, and the strongest
// pairs: the mouth opens onto its inside and the eyes onto the eyes, never
// onto what lies behind the face. The face has no background picture, so a
// hole shows the colour the picture was cleared with.
TEST_F(FaceLayers, NoPoseOpensAHoleThroughTheFace) {
    std::vector<std::pair<std::string, FaceFrame>> poses;
    for (int shape = 0; shape < kMouthShapeCount; ++shape) {
        FaceFrame frame;
        frame.mouth[static_cast<std::size_t>(shape)] = 1.0f;
        poses.emplace_back("mouth shape " + std::to_string(shape), frame);
    }
    for (int e = 0; e < kExpressionMorphCount; ++e) {
        FaceFrame frame;
        frame.expressions[static_cast<std::size_t>(e)] = e == kExprSad ? 1.5f : 1.0f;
        poses.emplace_back("expression " + std::to_string(e), frame);
    }
    for (auto [a, b] :
         {std::pair{kExprJawOpen, kExprSmile}, std::pair{kExprJawOpen, kExprPucker},
          std::pair{kExprJawOpen, kExprSneer}, std::pair{kExprSmile, kExprSmirk},
          std::pair{kExprTongueOut, kExprSad}, std::pair{kExprEyesWide, kExprBrowsUp}}) {
        FaceFrame frame;
        frame.expressions[a] = 1.0f;
        frame.expressions[b] = 1.0f;
        frame.mouth[kMouthOpen] = 1.0f;
        poses.emplace_back("expressions " + std::to_string(a) + "+" + std::to_string(b), frame);
    }
    FaceFrame lookingAway;
    lookingAway.motion.leftEyeX = lookingAway.motion.rightEyeX = 1.0f;
    lookingAway.motion.leftEyeY = lookingAway.motion.rightEyeY = -1.0f;
    poses.emplace_back("looking down to the side", lookingAway);

    for (const auto& [name, frame] : poses) {
        SCOPED_TRACE(name);
        const Picture picture(*face_, frame);
        EXPECT_EQ(picture.Count(at_.mouthX, at_.mouthY + 0.1f * at_.mouthWidth,
                                0.8f * at_.mouthWidth, 0.45f * at_.mouthWidth, IsHole),
                  0);
        for (const auto& [eyeX, eyeY] :
             {std::pair{at_.leftEyeX, at_.leftEyeY}, std::pair{at_.rightEyeX, at_.rightEyeY}}) {
            EXPECT_EQ(picture.Count(eyeX, eyeY, 0.7f * at_.eyeWidth, 0.4f * at_.eyeWidth, IsHole),
                      0);
        }
    }
    // What fills the opening is the mouth's dark inside, not the face stretched over it.
    FaceFrame open;
    open.mouth[kMouthOpen] = 1.0f;
    const Picture wide(*face_, open);
    auto darkRed = [](const uint8_t* p) { return p[2] < 140 && p[2] > 2 * p[1] && p[1] < 60; };
    EXPECT_GT(wide.Count(at_.mouthX, at_.mouthY + 0.15f * at_.mouthWidth, 0.3f * at_.mouthWidth,
                         0.15f * at_.mouthWidth, darkRed),
              20);
    const Picture rest(*face_, FaceFrame{});
    EXPECT_EQ(
        rest.Count(at_.mouthX, at_.mouthY, 0.6f * at_.mouthWidth, 0.3f * at_.mouthWidth, darkRed),
        0)
        << "the inside shows through closed lips";
}

// The scene keeps no trace of a pose: after the mouth, tongue, lids and eyes
// have moved, the face at rest is drawn exactly as before.
TEST_F(FaceLayers, RestAfterAnyPoseIsTheSamePicture) {
    const Picture before(*face_, FaceFrame{});
    FaceFrame busy;
    busy.mouth[kMouthOpen] = 0.7f;
    busy.mouth[kMouthTongueTeeth] = 0.5f;
    busy.expressions[kExprTongueOut] = 1.0f;
    busy.expressions[kExprWinkLeft] = 1.0f;
    busy.expressions[kExprBlush] = 1.0f;
    busy.expressions[kExprHeadYaw] = 20.0f;
    busy.motion.leftEyeX = busy.motion.rightEyeX = -1.0f;
    { const Picture moved(*face_, busy); }
    const Picture after(*face_, FaceFrame{});
    for (int y = 0; y < 240; ++y) {
        ASSERT_EQ(std::memcmp(before.At(0, y), after.At(0, y), 320 * 3), 0) << "row " << y;
    }
}

// A closed eye is all lid, on the test face and on every shipped face, even
// while the brows pull the upper lid up or the eyes are opened wide.
TEST_F(FaceLayers, ClosedEyesShowNoWhiteWhateverTheBrowsDo) {
    std::vector<std::shared_ptr<const FaceRig>> faces = {face_};
    for (const auto& entry : fs::directory_iterator(fs::path(ZO_BUILD_DIR) / "bin" / "vxm")) {
        std::string reason;
        faces.push_back(FaceRig::Load(entry.path().string(), &reason));
        ASSERT_TRUE(faces.back()) << entry.path() << ": " << reason;
    }
    for (const auto& face : faces) {
        const FaceRig::Landmarks at = face->RestLandmarks();
        auto whites = [&](const Picture& p) {
            int count = 0;
            for (const auto& [eyeX, eyeY] :
                 {std::pair{at.leftEyeX, at.leftEyeY}, std::pair{at.rightEyeX, at.rightEyeY}}) {
                for (auto test : {IsEyeWhite, IsHole}) {
                    count += p.Count(eyeX, eyeY, 0.7f * at.eyeWidth, 0.4f * at.eyeWidth, test);
                }
            }
            return count;
        };
        EXPECT_GT(whites(Picture(*face, FaceFrame{})), 20) << "open eyes show their white";
        for (int with : {-1, int(kExprSad), int(kExprBrowsUp), int(kExprBrowsDown),
                         int(kExprEyesWide), int(kExprSmile)}) {
            SCOPED_TRACE("with expression " + std::to_string(with));
            FaceFrame closed;
            closed.expressions[kExprEyesClosed] = 1.0f;
            if (with >= 0) {
                closed.expressions[static_cast<std::size_t>(with)] = with == kExprSad ? 1.3f : 1.0f;
            }
            EXPECT_EQ(whites(Picture(*face, closed)), 0);
        }
    }
}

// Faces load and draw on several threads at once, each its own and one they
// share, and every picture is the one a lone thread draws.
TEST_F(FaceLayers, FacesLoadAndDrawOnSeveralThreadsAtOnce) {
    std::vector<FaceFrame> poses(4);
    poses[1].mouth[kMouthOpen] = 1.0f;
    poses[2].expressions[kExprSmile] = 1.0f;
    poses[2].expressions[kExprWinkLeft] = 1.0f;
    poses[3].expressions[kExprHeadYaw] = -15.0f;
    poses[3].motion.leftEyeX = poses[3].motion.rightEyeX = 0.8f;
    auto rowsOf = [](const Picture& p) {
        return std::vector<uint8_t>(p.picture.pixels, p.picture.pixels + 240 * p.picture.stride);
    };
    std::vector<std::vector<uint8_t>> expected;
    for (const FaceFrame& pose : poses) {
        expected.push_back(rowsOf(Picture(*face_, pose)));
    }
    std::vector<int> mismatches(3, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                std::string reason;
                const auto own = FaceRig::Load(path_.string(), &reason);
                if (!own) {
                    ++mismatches[static_cast<std::size_t>(t)];
                    continue;
                }
                for (std::size_t i = 0; i < poses.size(); ++i) {
                    const FaceRig& face = (round + t + static_cast<int>(i)) % 2 ? *own : *face_;
                    if (rowsOf(Picture(face, poses[i])) != expected[i]) {
                        ++mismatches[static_cast<std::size_t>(t)];
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(3, 0));
}

// A face with its eyes painted on, without openings, still blinks: its lids
// come down over the painted eyes.
TEST(FaceLayersPaintedEyes, LidsCloseOverPaintedEyes) {
    const zo::testing::TempFolder folder("face-painted");
    const fs::path path = folder.Path() / "face-painted.vxm";
    test::TestFace painted;
    painted.eyeOpenings = false;
    test::WriteFile(path.string(), painted.Package());
    std::string reason;
    const auto face = FaceRig::Load(path.string(), &reason);
    ASSERT_TRUE(face) << reason;
    const FaceRig::Landmarks at = face->RestLandmarks();
    FaceFrame closed;
    closed.expressions[kExprEyesClosed] = 1.0f;
    const Picture open(*face, FaceFrame{});
    const Picture shut(*face, closed);
    for (const auto& [eyeX, eyeY] :
         {std::pair{at.leftEyeX, at.leftEyeY}, std::pair{at.rightEyeX, at.rightEyeY}}) {
        EXPECT_GT(open.Count(eyeX, eyeY, 0.5f * at.eyeWidth, 0.2f * at.eyeWidth, IsEyeWhite), 20);
        EXPECT_EQ(shut.Count(eyeX, eyeY, 0.5f * at.eyeWidth, 0.2f * at.eyeWidth, IsEyeWhite), 0);
    }
}

// Control points that describe a face badly (a mouth drawn backwards, lips on
// the picture's edge, eyes thrown about) either load and draw, or are refused
// with a reason; nothing reads or writes out of bounds.
TEST(FaceLayersOddFaces, OddControlPointsLoadOrRefuseAndNeverBreak) {
    const zo::testing::TempFolder folder("face-odd");
    const fs::path path = folder.Path() / "face-odd.vxm";
    std::vector<test::TestFace> faces;
    test::TestFace swapped;  // corners the wrong way round
    std::swap(swapped.points[48], swapped.points[49]);
    faces.push_back(swapped);
    test::TestFace onEdge;  // the mouth on the picture's bottom and left edges
    onEdge.points[48][0] = 0;
    for (int i : {48, 49, 50, 51}) {
        onEdge.points[i][1] = test::TestFace::kHeight;
    }
    onEdge.points[50][1] = test::TestFace::kHeight - 1;
    faces.push_back(onEdge);
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;  // 0 .. 1
    };
    for (int n = 0; n < 25; ++n) {
        test::TestFace jittered;
        for (auto& point : jittered.points) {
            point[0] =
                std::clamp(point[0] + (next() - 0.5f) * 60.0f, 0.0f, float(test::TestFace::kWidth));
            point[1] = std::clamp(point[1] + (next() - 0.5f) * 60.0f, 0.0f,
                                  float(test::TestFace::kHeight));
        }
        faces.push_back(jittered);
    }
    std::vector<FaceFrame> poses(3);
    poses[1].mouth[kMouthOpen] = 1.0f;
    poses[1].expressions[kExprSmile] = 1.0f;
    poses[2].expressions[kExprTongueOut] = 1.0f;
    poses[2].expressions[kExprEyesClosed] = 1.0f;
    poses[2].expressions[kExprHeadYaw] = 30.0f;
    int loaded = 0;
    for (const test::TestFace& face : faces) {
        test::WriteFile(path.string(), face.Package());
        std::string reason;
        const auto rig = FaceRig::Load(path.string(), &reason);
        if (!rig) {
            EXPECT_FALSE(reason.empty());
            continue;
        }
        ++loaded;
        for (const FaceFrame& pose : poses) {
            const Picture picture(*rig, pose);
        }
    }
    EXPECT_GT(loaded, 10) << "most of them still describe a face";
}

}  // namespace
}  // namespace zo
