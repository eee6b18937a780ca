// The faces, emotion scripts and mouth-shape table that every build puts
// beside the program, as the face player reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "components/faceplayer/EmotionScript.h"
#include "components/faceplayer/FacePackage.h"
#include "components/faceplayer/FaceRig.h"
#include "components/faceplayer/MouthShapes.h"
#include "components/faceplayer/Rasterizer.h"
#include "picture/PictureRoutines.h"
#include "tests/faceplayer_RenderedFrame.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

const fs::path kProgramFolder = ZO_BUILD_DIR "/bin";

// Lists every ".vxm" file the build put in the faces folder. Directory order is unspecified, so
// the list is sorted: `front()` is then the same face on every run, and the face indices in
// failure messages stay stable.
std::vector<fs::path> DemoFaces() {
    std::vector<fs::path> faces;
    for (const auto& entry : fs::directory_iterator(kProgramFolder / "vxm")) {
        if (entry.path().extension() == ".vxm") {
            faces.push_back(entry.path());
        }
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

// Builds the path of emoticon script `number` in the scripts folder, padded to two digits. For
// example, 3 gives a name ending in "_03.vxs" and 12 one ending in "_12.vxs".
fs::path ScriptPath(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "_skype_%02d.vxs", number);
    return kProgramFolder / "vxs" / name;
}

using Frame = test::RenderedFrame;  // drawn over black

// Averages the absolute per-channel difference over every pixel of two 320×240 frames with three
// channels each, so the result lies in 0..255. Two frames that differ by 30 in one channel
// everywhere and match in the others give 30/3 = 10.
double MeanDifference(const Frame& a, const Frame& b) {
    double sum = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            for (int c = 0; c < 3; ++c) {
                sum += std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c]));
            }
        }
    }
    // The divisor is the number of channel values summed, 320·240·3 = 230400.
    return sum / (320.0 * 240.0 * 3.0);
}

// A failed load is recorded as a non-fatal expectation, together with the reason the rig gave. The
// possibly null pointer is still returned, so each caller must `ASSERT` on it before drawing.
std::shared_ptr<const FaceRig> LoadFace(const fs::path& path) {
    std::string reason;
    auto face = FaceRig::Load(path.string(), &reason);
    EXPECT_TRUE(face) << path << ": " << reason;
    return face;
}

TEST(DemoAssets, FacesAreConvertedFacesWithEverythingTheControlDraws) {
    std::vector<fs::path> faces = DemoFaces();
    EXPECT_GE(faces.size(), 3u);
    // "empty.vxm" is appended only after the count check, so it must pass every package check but
    // does not count toward the three faces.
    faces.push_back(kProgramFolder / "empty.vxm");
    for (const fs::path& path : faces) {
        SCOPED_TRACE(path.string());
        std::string reason;
        const auto package = FacePackage::Open(path.string(), &reason);
        ASSERT_TRUE(package) << reason;
        EXPECT_EQ(package->Type(), "xm0");
        // What the conversion writes, and the pictures the face is drawn from.
        for (const char* tag : {"thm", "for", "msk", "psc", "bak", "eye", "ctf", "att", "guid"}) {
            EXPECT_NE(package->Find(tag), nullptr) << tag;
        }
        // Besides opening as a package, each file must also load as a drawable rig.
        EXPECT_TRUE(LoadFace(path));
    }
}

// A converted face keeps its transparency in a separate mask: the background
// must show around the head and the eyes behind the eye openings.
TEST(DemoAssets, FacesShowTheirBackgroundAndEyesAndDifferFromEachOther) {
    // All rest frames are kept until the loop ends, because every pair is compared afterwards.
    std::vector<std::unique_ptr<Frame>> rests;
    for (const fs::path& path : DemoFaces()) {
        SCOPED_TRACE(path.string());
        const auto face = LoadFace(path);
        ASSERT_TRUE(face);
        rests.push_back(std::make_unique<Frame>(*face, FaceFrame{}));
        const Frame& rest = *rests.back();
        // Frames are drawn over black, so a bright pixel near the corner, outside the head, means
        // the face's own background picture shows there.
        const uint8_t* corner = rest.At(4, 4);
        EXPECT_GT(corner[0] + corner[1] + corner[2], 150) << "background hidden";
        const FaceRig::Landmarks eyes = face->RestLandmarks();
        for (const auto& [x, y] :
             {std::pair{eyes.leftEyeX, eyes.leftEyeY}, std::pair{eyes.rightEyeX, eyes.rightEyeY}}) {
            // The float eye landmarks are truncated to a pixel. At rest a dark pupil must sit
            // there, with the three channels summing below 120.
            const uint8_t* pupil = rest.At(int(x), int(y));
            EXPECT_LT(pupil[0] + pupil[1] + pupil[2], 120) << "no pupil at " << x << "," << y;
        }
    }
    // Every pair of shipped faces must differ by more than 15 on average, so no face is a copy of
    // another.
    for (std::size_t i = 0; i < rests.size(); ++i) {
        for (std::size_t j = i + 1; j < rests.size(); ++j) {
            EXPECT_GT(MeanDifference(*rests[i], *rests[j]), 15.0) << "faces " << i << " and " << j;
        }
    }
}

// Each emoticon's script plays on a face and shows something of its own.
TEST(DemoAssets, EveryEmoticonScriptLoadsAndMovesTheFaceItsOwnWay) {
    // The scripts are played on the first face in sorted order.
    const auto face = LoadFace(DemoFaces().front());
    ASSERT_TRUE(face);
    const Frame rest(*face, FaceFrame{});
    std::vector<std::unique_ptr<Frame>> middles;
    // All 25 numbered scripts must exist and load. Any failure stops the test at that script.
    for (int number = 1; number <= 25; ++number) {
        SCOPED_TRACE(ScriptPath(number).string());
        std::string reason;
        const auto script = EmotionScript::Load(ScriptPath(number).string(), &reason);
        ASSERT_TRUE(script) << reason;
        EXPECT_GE(script->DurationMs(), 1500);
        EXPECT_LE(script->DurationMs(), 6000);
        // It starts and ends at rest, so it joins whatever the face was doing.
        for (int64_t at : {int64_t(0), script->DurationMs()}) {
            FaceFrame frame;
            script->Sample(at, &frame.expressions);
            for (float weight : frame.expressions) {
                EXPECT_EQ(weight, 0.0f) << "at " << at << " ms";
            }
        }
        FaceFrame middle;
        // Integer division picks the midpoint: a 3000 ms script is sampled at 1500 ms, a 2501 ms
        // one at 1250 ms.
        script->Sample(script->DurationMs() / 2, &middle.expressions);
        middles.push_back(std::make_unique<Frame>(*face, middle));
        EXPECT_GT(MeanDifference(rest, *middles.back()), 1.0);
    }
    for (std::size_t i = 0; i < middles.size(); ++i) {
        for (std::size_t j = i + 1; j < middles.size(); ++j) {
            // Index i holds script i+1, hence the shifted numbers in the message.
            EXPECT_GT(MeanDifference(*middles[i], *middles[j]), 0.5)
                << "scripts " << i + 1 << " and " << j + 1 << " look alike";
        }
    }
}

// The smile chimes and the laugh laughs: clips that fit their scripts, loud
// enough to hear, never clipped, and fading in and out without a click.
TEST(DemoAssets, SmileAndLaughCarryAGentleClip) {
    for (int number : {1, 3}) {
        SCOPED_TRACE(ScriptPath(number).string());
        std::string reason;
        const auto script = EmotionScript::Load(ScriptPath(number).string(), &reason);
        ASSERT_TRUE(script) << reason;
        const EmotionScript::Sound& clip = script->Clip();
        ASSERT_FALSE(clip.samples.empty());
        // The clip's length in milliseconds is samples·1000/rate, computed in 64 bits. For
        // example, 44100 samples at 22050 Hz give 2000 ms, which must not exceed the script's
        // duration.
        EXPECT_LE(static_cast<int64_t>(clip.samples.size()) * 1000 / clip.rate,
                  script->DurationMs());
        int peak = 0;
        for (int16_t sample : clip.samples) {
            // The sample is widened to int before `abs`, so −32768 becomes 32768 instead of
            // overflowing.
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        EXPECT_GT(peak, 3000);
        EXPECT_LT(peak, 30000);
        // First and last samples near zero mean the clip starts and stops without a jump.
        EXPECT_LT(std::abs(clip.samples.front()), 300);
        EXPECT_LT(std::abs(clip.samples.back()), 300);
    }
}

// Sickness turns the skin green; the hair above the forehead keeps its colour.
TEST(DemoAssets, PalenessTintsTheSkinAndLeavesTheHair) {
    const auto face = LoadFace(kProgramFolder / "vxm" / "Mira.vxm");
    ASSERT_TRUE(face);
    FaceFrame sick;
    sick.expressions[kExprPale] = 1.0f;
    const Frame rest(*face, FaceFrame{});
    const Frame pale(*face, sick);
    const FaceRig::Landmarks at = face->RestLandmarks();
    // The cheek is sampled straight below the left eye, halfway down from the eye to the mouth.
    const int cheekX = int(at.leftEyeX), cheekY = int((at.leftEyeY + at.mouthY) / 2);
    // Pixels store blue, green, red, so index 2 is red and index 1 green.
    const uint8_t* before = rest.At(cheekX, cheekY);  // blue, green, red
    const uint8_t* after = pale.At(cheekX, cheekY);
    EXPECT_LT(after[2], before[2] - 30) << "the cheek loses its red";
    EXPECT_GT(after[1] - after[2], 0) << "and turns green";
    // The centre column, 2.2 eye widths above the left eye, must stay within 6 per channel of its
    // rest colour.
    const int hairY = int(at.leftEyeY - 2.2f * at.eyeWidth);  // the crown of the long hair
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(rest.At(160, hairY)[c], pale.At(160, hairY)[c], 6) << "channel " << c;
    }
}

// "Viseme.txt": one "NAME NUMBER" line per lip-sync mouth shape.
TEST(DemoAssets, VisemeTableMapsEveryLipSyncNameToItsMouthShape) {
    const std::map<std::string, int> expected = {
        {"sil", kMouthRest},       {"PP", kMouthPressed},  {"FF", kMouthLipBite},
        {"TH", kMouthTongueTeeth}, {"DD", kMouthTongueUp}, {"kk", kMouthBack},
        {"CH", kMouthPouted},      {"SS", kMouthTeeth},    {"nn", kMouthNasal},
        {"RR", kMouthRounded},     {"aa", kMouthOpen},     {"E", kMouthSpread},
        {"ih", kMouthSmile},       {"oh", kMouthRound},    {"ou", kMouthSmallRound}};
    std::ifstream in(kProgramFolder / "Viseme.txt");
    ASSERT_TRUE(in);
    std::map<std::string, int> read;
    std::string line;
    while (std::getline(in, line)) {
        // `%199s` leaves room for the terminator in each 200-byte buffer. A line without exactly
        // two words, a blank one included, fails the test.
        char name[200] = {}, number[200] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "%199s %199s", name, number), 2) << line;
        // A repeated name keeps its last number. Comparing the whole map then requires exactly the
        // expected names, with no extras.
        read[name] = std::atoi(number);
    }
    EXPECT_EQ(read, expected);
}

}  // namespace
}  // namespace zo
