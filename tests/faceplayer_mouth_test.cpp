// The talking mouth at the camera's 320 x 240, on every shipped face: open
// vowels drop the jaw by at least a tenth of the face (brows to chin), round
// ones open round, p/b/m close the lips.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "components/facemodel/FaceModelRecords.h"
#include "components/faceplayer/FacePackage.h"
#include "components/faceplayer/FaceRig.h"
#include "components/faceplayer/MouthShapes.h"
#include "tests/faceplayer_RenderedFrame.h"

namespace zo {
namespace {

namespace fm = facemodel;
using Frame = test::RenderedFrame;

// Brows to chin, in pixels, from the face's control points.
float FaceHeight(const std::string& path) {
    std::string reason;
    const auto package = FacePackage::Open(path, &reason);
    if (!package) {
        return 0;
    }
    const FacePackage::Entry* entry = package->Find("ctf");
    if (entry == nullptr) {
        entry = package->Find("ctr");
    }
    const auto record = entry ? fm::ReadControlPoints(package->Data(*entry)) : std::nullopt;
    if (!record) {
        return 0;
    }
    float brows = 0;
    for (int i = fm::kLeftBrowFirst; i <= fm::kRightBrowLast; ++i) {
        brows += static_cast<float>(fm::FromFixed(record->Point(i).y));
    }
    brows /= static_cast<float>(fm::kRightBrowLast - fm::kLeftBrowFirst + 1);
    return static_cast<float>(fm::FromFixed(record->Point(fm::kChin).y)) - brows;
}

// The opening of the lips: pixels of a colour that the closed mouth does not
// show anywhere around it (the mouth's inside, teeth, tongue). Skin and lips
// only stretch, so their colours stay within the closed mouth's palette.
struct Opening {
    int height = 0;  // rows of the centre column that are open
    int width = 0;   // columns of the open row through the opening's middle
};

Opening OpeningOf(const Frame& rest, const Frame& shaped, const FaceRig::Landmarks& at,
                  bool lipLineInPalette) {
    const int x0 = static_cast<int>(at.mouthX - 0.9f * at.mouthWidth);
    const int x1 = static_cast<int>(at.mouthX + 0.9f * at.mouthWidth);
    const int y0 = static_cast<int>(at.mouthY - 0.35f * at.mouthWidth);
    const int y1 = static_cast<int>(at.mouthY + 0.9f * at.mouthWidth);
    // For an open mouth the palette leaves out the line where the lips meet:
    // drawn dark, it would hide a dark mouth inside. A closed mouth must show
    // nothing that was not there, the line included.
    std::vector<const uint8_t*> palette;
    for (int y = y0; y <= y1; ++y) {
        if (!lipLineInPalette && std::abs(static_cast<float>(y) - at.mouthY) < 3.0f) {
            continue;
        }
        for (int x = x0; x <= x1; ++x) {
            palette.push_back(rest.At(x, y));
        }
    }
    auto open = [&](int x, int y) {
        const uint8_t* p = shaped.At(x, y);
        const uint8_t* before = rest.At(x, y);
        if (std::abs(p[0] - before[0]) + std::abs(p[1] - before[1]) + std::abs(p[2] - before[2]) <
            40) {
            return false;  // as it was
        }
        for (const uint8_t* q : palette) {
            if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) < 40) {
                return false;
            }
        }
        return true;
    };
    Opening o;
    const int cx = static_cast<int>(at.mouthX);
    int first = -1, last = -1;
    for (int y = y0; y <= y1; ++y) {
        if (open(cx, y)) {
            o.height += 1;
            first = first < 0 ? y : first;
            last = y;
        }
    }
    if (first >= 0) {
        const int middle = (first + last) / 2;
        for (int x = x0; x <= x1; ++x) {
            o.width += open(x, middle) ? 1 : 0;
        }
    }
    return o;
}

class MouthShapes : public ::testing::TestWithParam<const char*> {};

TEST_P(MouthShapes, ReadClearlyAtCameraSize) {
    const std::string path = std::string(ZO_BUILD_DIR "/bin/vxm/") + GetParam() + ".vxm";
    std::string reason;
    const auto face = FaceRig::Load(path, &reason);
    ASSERT_TRUE(face) << reason;
    const float height = FaceHeight(path);
    ASSERT_GT(height, 40.0f);
    const FaceRig::Landmarks at = face->RestLandmarks();
    const Frame rest(*face, FaceFrame{});
    auto opening = [&](int shape, bool closed = false) {
        FaceFrame frame;
        frame.mouth[static_cast<std::size_t>(shape)] = 1.0f;
        const Frame shaped(*face, frame);
        return OpeningOf(rest, shaped, at, closed);
    };
    const Opening open = opening(kMouthOpen);
    const Opening round = opening(kMouthRound);
    const Opening small = opening(kMouthSmallRound);
    const Opening spread = opening(kMouthSpread);
    RecordProperty("open_height_per_face", std::to_string(open.height / height));
    std::printf(
        "%s: face %.0f px; open %d x %d, round %d x %d, small round %d x %d, spread %d x %d\n",
        GetParam(), height, open.width, open.height, round.width, round.height, small.width,
        small.height, spread.width, spread.height);

    EXPECT_GE(open.height, 0.1f * height) << "the open vowel drops the jaw a tenth of the face";
    EXPECT_GE(round.height, 0.07f * height) << "a round vowel opens too";
    EXPECT_LT(round.width, 0.85f * open.width) << "but narrower";
    EXPECT_GT(round.height * open.width, open.height * round.width) << "and rounder";
    EXPECT_GT(small.height, 0);
    EXPECT_LT(small.width, round.width);
    for (const int closed : {kMouthPressed, kMouthRest}) {
        EXPECT_EQ(opening(closed, true).height, 0) << "shape " << closed << " keeps the lips shut";
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedFaces, MouthShapes,
                         ::testing::Values("Mira", "Kofi", "Hana", "Leo"));

}  // namespace
}  // namespace zo
