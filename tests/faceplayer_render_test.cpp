// faceplayer-render, run as its users run it, on a face shipped with the program.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/Material.h"
#include "engine/Node.h"
#include "engine/ObjectStream.h"
#include "picture/codec/MagickFile.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

namespace fs = std::filesystem;

// The tool, the shipped faces under vxm and the scripts under vxs are all looked up in the build's
// bin folder.
const fs::path kProgramFolder = ZO_BUILD_DIR "/bin";
const std::string kFace = (kProgramFolder / "vxm" / "Mira.vxm").string();

// Each test gets a fresh temporary folder; the tool's error text and every picture it writes land
// there.
class FacePlayerRender : public ::testing::Test {
protected:
    // Runs the tool with the arguments; its exit status, its error text in *errors.
    int Run(const std::vector<std::string>& arguments, std::string* errors = nullptr) {
        // The program path and each argument go in single quotes, so the shell hands a path with
        // spaces to the tool as one argument.
        std::string command = "'" + (kProgramFolder / "faceplayer-render").string() + "'";
        for (const std::string& a : arguments) {
            command += " '" + a + "'";
        }
        const fs::path errorFile = folder_ / "stderr.txt";
        // Error text goes to a file in the test's folder, which each run overwrites, and is read
        // back once the command has returned.
        command += " 2>'" + errorFile.string() + "'";
        const int status = std::system(command.c_str());
        std::stringstream text;
        text << std::ifstream(errorFile).rdbuf();
        if (errors != nullptr) {
            *errors = text.str();
        }
        // std::system returns a wait status, not the exit code; a tool that does not exit normally
        // (killed by a signal, say) reports -1, which no case expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A picture that cannot be decoded fails the test through EXPECT_TRUE and still returns an
    // image, an empty one, so later checks fail instead of reading past a vector.
    codec::RgbaImage Read(const fs::path& path) {
        std::vector<codec::RgbaImage> frames;
        EXPECT_TRUE(codec::MagickRead(path.string(), &frames)) << path;
        return frames.empty() ? codec::RgbaImage{} : frames.front();
    }

    const zo::testing::TempFolder temp_{"faceplayer-render"};
    const fs::path folder_ = temp_.Path();
};

// The mean absolute difference per byte over all four RGBA channels: 0 only for identical
// pictures. One pixel of 320 x 240 changed by 255 in one channel gives 255 / 307,200, about
// 0.0008. Pictures of different sizes, or an empty first one, give 1e9, so EXPECT_EQ with 0 fails
// and EXPECT_GT passes.
double MeanDifference(const codec::RgbaImage& a, const codec::RgbaImage& b) {
    if (a.width != b.width || a.height != b.height || a.rgba.empty()) {
        return 1e9;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    }
    return sum / double(a.rgba.size());
}

// With --frames 4 and --step 1600, frame-0001 falls in the middle of the laugh and must differ
// clearly. Frames 2 and 3 come after the script has ended and must match the first picture
// exactly, byte for byte.
TEST_F(FacePlayerRender, ScriptPlaysAndEndsAtRest) {
    // The laugh lasts 3,200 ms: pictures at 0, 1,600 (laughing), 3,200 and 4,800.
    ASSERT_EQ(Run({kFace, "--script", (kProgramFolder / "vxs" / "_skype_03.vxs").string(),
                   "--frames", "4", "--step", "1600", "--out", folder_.string()}),
              0);
    const codec::RgbaImage start = Read(folder_ / "frame-0000.png");
    ASSERT_EQ(start.width, 320);
    ASSERT_EQ(start.height, 240);
    EXPECT_GT(MeanDifference(start, Read(folder_ / "frame-0001.png")), 2.0);
    EXPECT_EQ(MeanDifference(start, Read(folder_ / "frame-0002.png")), 0.0);
    EXPECT_EQ(MeanDifference(start, Read(folder_ / "frame-0003.png")), 0.0);
}

TEST_F(FacePlayerRender, MouthKeysGazeAndHeadPoseChangeThePicture) {
    // The rest picture goes to its own subfolder, so the last run below, which writes frame-0000
    // into folder_ itself, does not overwrite it.
    ASSERT_EQ(Run({kFace, "--out", (folder_ / "rest").string()}), 0);
    const codec::RgbaImage rest = Read(folder_ / "rest" / "frame-0000.png");
    const std::vector<std::vector<std::string>> cases = {
        {"--visemes", "10@0-1000"},            // wide open
        {"--visemes", "2@0-100,13@100-1000"},  // the second key shows at 200 ms
        {"--look", "-64,0"},
        {"--look", "0,64"},
        {"--pose", "480,0,0"},  // 15 degrees
        {"--pose", "0,-320,160"},
    };
    for (const auto& options : cases) {
        SCOPED_TRACE(options[0] + " " + options[1]);
        const fs::path out = folder_ / "case";
        // Two frames 200 ms apart: only frame-0001, at 200 ms, is compared, so each case must show
        // its effect by then. This is why the second viseme key starts at 100.
        std::vector<std::string> arguments = {kFace, "--frames", "2",         "--step",
                                              "200", "--out",    out.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ASSERT_EQ(Run(arguments), 0);
        EXPECT_GT(MeanDifference(rest, Read(out / "frame-0001.png")), 0.2);
        // Clearing the folder keeps the next case from passing on a frame left behind by this one.
        fs::remove_all(out);
    }
    // A mouth key ends, and the mouth comes back to rest.
    ASSERT_EQ(Run({kFace, "--visemes", "10@0-300", "--frames", "2", "--step", "600", "--out",
                   folder_.string()}),
              0);
    // The key "10@0-300" is active at 0 ms but over by 600 ms, so frame 1 must equal the rest
    // picture exactly.
    EXPECT_GT(MeanDifference(rest, Read(folder_ / "frame-0000.png")), 0.2);
    EXPECT_EQ(MeanDifference(rest, Read(folder_ / "frame-0001.png")), 0.0);
}

TEST_F(FacePlayerRender, SheetsHoldOneDistinctPictureAPose) {
    // The sheet is a 4 x 4 grid of 320 x 240 tiles, one for each pose.
    ASSERT_EQ(Run({"--sheet", kFace, "--out", folder_.string()}), 0);
    const codec::RgbaImage sheet = Read(folder_ / "Mira-sheet.png");
    ASSERT_EQ(sheet.width, 4 * 320);
    ASSERT_EQ(sheet.height, 4 * 240);
    auto tile = [&](int index) {
        codec::RgbaImage t{320, 240, {}};
        for (int y = 0; y < 240; ++y) {
            // Tile index goes left to right, then top to bottom. Index 6 is column 2, row 1, so
            // its row y starts at pixel (640, 240 + y), times 4 bytes.
            const uint8_t* row =
                &sheet.rgba[((std::size_t(index / 4) * 240 + y) * sheet.width + (index % 4) * 320) *
                            4];
            t.rgba.insert(t.rgba.end(), row, row + 320 * 4);
        }
        return t;
    };
    // All 120 pairs among the 16 tiles must differ, so two poses that draw the same picture fail
    // here.
    for (int i = 0; i < 16; ++i) {
        for (int j = i + 1; j < 16; ++j) {
            EXPECT_GT(MeanDifference(tile(i), tile(j)), 0.1) << "tiles " << i << " and " << j;
        }
    }
    // The script sheet has a 5 x 5 grid; only its size is checked.
    ASSERT_EQ(Run({"--script-sheet", kFace, "--out", folder_.string()}), 0);
    const codec::RgbaImage scripts = Read(folder_ / "Mira-scripts.png");
    EXPECT_EQ(scripts.width, 5 * 320);
    EXPECT_EQ(scripts.height, 5 * 240);
}

// A file that cannot be read, or a folder that cannot be written, exits with 1; a malformed
// command line exits with 2. In every case the error text must name the offending file or option.
TEST_F(FacePlayerRender, RefusesWhatItCannotUseWithAReason) {
    const std::string script = (kProgramFolder / "vxs" / "_skype_01.vxs").string();
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string says;
    } cases[] = {
        {{(folder_ / "missing.vxm").string()}, 1, "missing.vxm"},
        {{script}, 1, "_skype_01.vxs"},  // a script is not a face
        {{kFace, "--script", kFace}, 1, "Mira.vxm"},
        {{kFace, "--visemes", "99@0-10"}, 2, "--visemes"},
        {{kFace, "--visemes", "3@50-10"}, 2, "--visemes"},
        {{kFace, "--look", "1"}, 2, "--look"},
        {{kFace, "--frames", "0"}, 2, "--frames"},
        {{kFace, "--colour"}, 2, "--colour"},
        {{}, 2, "no face"},
        {{kFace, "--out", "/proc/no-such-folder"}, 1, "/proc/no-such-folder"},
    };
    for (const auto& c : cases) {
        std::string errors;
        std::vector<std::string> arguments = c.arguments;
        // Cases without --out all share folder_/out, so the check after the loop proves that no
        // refused run wrote a first frame there.
        if (std::find(arguments.begin(), arguments.end(), "--out") == arguments.end()) {
            arguments.insert(arguments.end(), {"--out", (folder_ / "out").string()});
        }
        EXPECT_EQ(Run(arguments, &errors), c.status) << errors;
        EXPECT_NE(errors.find(c.says), std::string::npos) << errors;
    }
    EXPECT_FALSE(fs::exists(folder_ / "out" / "frame-0000.png"));
}

// The face as a scene of the engine, read back in this process: a background
// fixed in the frame and a head holding each part as a mesh of its own, the
// eyes and the mouth's inside behind the face, posed as the last picture.
TEST_F(FacePlayerRender, SceneHoldsEveryPartOfTheFaceAsItsOwnMesh) {
    const fs::path scene = folder_ / "mira.pellux";
    // --scene writes the engine's scene as well as the picture; the gaze of 64 to the right is
    // what gazeShift below must show.
    ASSERT_EQ(Run({kFace, "--look", "64,0", "--out", folder_.string(), "--scene", scene.string()}),
              0);
    ObjectStreamContents contents;
    const StreamResult read = ReadObjectStreamFile(scene.string(), contents);
    ASSERT_TRUE(read) << read.error;
    auto* root = dynamic_cast<CNode*>(contents.root.Get());
    ASSERT_NE(root, nullptr);
    // The root holds exactly two children, the background first and then the head.
    ASSERT_EQ(root->ChildCount(), 2u);
    // GetName may return null, which becomes an empty string, so a nameless object fails the
    // comparison instead of crashing std::string.
    auto nameOf = [](const CObject* object) {
        return std::string(object->GetName() != nullptr ? object->GetName() : "");
    };
    EXPECT_EQ(nameOf(root->GetChild(0)), "background");
    auto* head = dynamic_cast<CNode*>(root->GetChild(1));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(nameOf(head), "head");

    std::vector<std::string> order;
    float gazeShift = 0.0f;
    for (std::size_t i = 0; i < head->ChildCount(); ++i) {
        CSpatial* child = head->GetChild(i);  // slots may be empty
        if (child == nullptr) {
            continue;
        }
        // An iris hangs under a node of its own. That node's local translation along x, m[3][0],
        // is kept, and its first child is checked as the mesh. The last such node seen sets
        // gazeShift.
        if (auto* node = dynamic_cast<CNode*>(child)) {  // an iris on the node the gaze moves
            gazeShift = node->LocalMatrix().m[3][0];
            child = node->GetChild(0);
            ASSERT_NE(child, nullptr);
        }
        order.push_back(nameOf(child));
        auto* mesh = dynamic_cast<CTriMesh*>(child);
        ASSERT_NE(mesh, nullptr) << order.back();
        EXPECT_GT(mesh->VertexCount(), 0) << order.back();
        // The upper teeth sit in the skull: nothing moves them but the head.
        EXPECT_EQ(mesh->GetController() == nullptr, order.back() == "upper teeth") << order.back();
    }
    // The whole order is compared, so adding, dropping or reordering any part of the head fails
    // here.
    const std::vector<std::string> expected = {
        "left eye white", "left iris", "left lid",     "left lashes",  "right eye white",
        "right iris",     "right lid", "right lashes", "mouth inside", "lower teeth",
        "upper teeth",    "tongue",    "face",         "tongue tip",   "left blush",
        "right blush"};
    EXPECT_EQ(order, expected);
    EXPECT_GT(gazeShift, 1.0f) << "the eyes look to the picture's right";

    // The face wears its picture through a material, alpha and all.
    auto* face = dynamic_cast<CTriMesh*>(head->FindObject("face", &CTriMesh::kClass, false));
    ASSERT_NE(face, nullptr);
    auto* material = dynamic_cast<CStandardMaterial*>(face->Material().Get());
    ASSERT_NE(material, nullptr);
    auto* texture = dynamic_cast<CTextureMap*>(material->Texture(TT_Diffuse).Get());
    ASSERT_NE(texture, nullptr);
    ASSERT_TRUE(texture->Image());
    // The face's diffuse texture must keep a four-channel BGRA picture wider than 100 pixels.
    EXPECT_EQ(texture->Image()->Picture().format, kFormatBgra32);
    EXPECT_GT(texture->Image()->Picture().width, 100);
}

}  // namespace
}  // namespace zo
