// vxpack from the command line, as people who manage faces use it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/PackageTestSupport.h"
#include "picture/codec/MagickFile.h"

namespace zo {
namespace {

using testing::Bytes;
using testing::ScratchFolder;

// status stays -1 when the tool did not exit normally; out and err hold all of its standard output
// and error.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// Each embedded single quote becomes '\'' (close the quote, an escaped quote, reopen), so it's
// becomes 'it'\''s' and the shell passes any text on unchanged.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

Result RunVxpack(const ScratchFolder& scratch, const std::vector<std::string>& args) {
    std::string command = Quote(std::string(ZO_BUILD_DIR) + "/bin/vxpack");
    for (const auto& arg : args)
        command += " " + Quote(arg);
    // Output and error go to files under the scratch folder's tmp. They are read and removed after
    // each run, so no run sees the text of the one before.
    const auto out = scratch.root() / "tmp" / "stdout";
    const auto err = scratch.root() / "tmp" / "stderr";
    command += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
    Result result;
    const int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Bytes o = testing::ReadFile(out), e = testing::ReadFile(err);
    result.out.assign(o.begin(), o.end());
    result.err.assign(e.begin(), e.end());
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

// The steps build on each other: the converted face gets a GUID stamped into it and then a
// description entry, and info and list must show all three.
TEST(Vxpack, ConvertsStampsListsAndShowsAnExportedFace) {
    ScratchFolder scratch;
    const std::string exported = scratch / "exported.vxm";
    const std::string face = scratch / "face.vxm";
    const std::string png = scratch / "thumb.png";
    testing::ExportedFace(640, 480, scratch.root()).Save(exported);

    Result r = RunVxpack(scratch,
                         {"convert-export", exported, face, "--quality", "90", "--max", "160x120"});
    ASSERT_EQ(r.status, 0) << r.err;

    r = RunVxpack(scratch, {"stamp-guid", face});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch match;
    // With multiline, ^ and $ match at line ends, so the GUID must be a line of exactly 32
    // uppercase hex digits.
    ASSERT_TRUE(
        std::regex_search(r.out, match, std::regex("^[0-9A-F]{32}$", std::regex::multiline)))
        << r.out;
    const std::string guid = match.str();
    r = RunVxpack(scratch, {"stamp", face, "Mdsc", "Smiling face"});
    ASSERT_EQ(r.status, 0) << r.err;

    r = RunVxpack(scratch, {"info", face});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("converted: yes"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("guid: " + guid), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Mdsc: Smiling face"), std::string::npos) << r.out;

    r = RunVxpack(scratch, {"list", face});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("type: xm0\nentries: 10\n"), std::string::npos) << r.out;
    // Sizes given as \d+ are not pinned; the other sizes must match exactly. Entries 5 to 7 are
    // not checked.
    const std::vector<std::string> expected = {
        R"(0  thm   0x00000000 +\d+  raw picture 96x72 format 1, kind 0)",
        R"(1  for   0x115A0001 +\d+  JPEG picture, kind 1, quality 90, alpha follows)",
        R"(2  for   0x105A0001 +\d+  alpha of the picture before, not counted)",
        R"(3  msk   0x105A0000 +\d+  JPEG picture, kind 0, quality 90)",
        R"(4  psc   0x00000000 +116  placement: face 160x120 from 640x480, scale 0\.2500)",
        R"(8  ctf   0x00000000 +1996  control points, version 2)",
        R"(9  att   0x00000000 +128  attributes: version 1, parts 0xF, picture 160x120)",
        R"(10  guid  0x00000000 +33  text "[0-9A-F]{32}")",
        R"(11  Mdsc  0x00000000 +13  text "Smiling face")",
    };
    for (const auto& line : expected) {
        // The leading \s keeps the pattern for entry 1 from matching inside entry 11, and the
        // trailing newline makes each pattern end its line.
        EXPECT_TRUE(std::regex_search(r.out, std::regex("\\s" + line + "\n"))) << line << "\n"
                                                                               << r.out;
    }

    r = RunVxpack(scratch, {"thumb", face, png});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<codec::RgbaImage> frames;
    ASSERT_TRUE(codec::MagickRead(png, &frames));
    EXPECT_EQ(frames[0].width, 96);
    EXPECT_EQ(frames[0].height, 72);
    // The test pattern: blue grows to the right, green downwards, red is 128.
    const auto pixel = [&](int x, int y) { return &frames[0].rgba[(y * 96 + x) * 4]; };
    EXPECT_NEAR(pixel(0, 0)[0], 128, 8);
    EXPECT_LT(pixel(2, 2)[2], pixel(93, 2)[2]);
    EXPECT_LT(pixel(2, 2)[1], pixel(2, 69)[1]);

    // Converting into the face's own name leaves a complete face behind.
    r = RunVxpack(scratch, {"convert-export", exported, exported});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunVxpack(scratch, {"list", exported});
    EXPECT_NE(r.out.find("type: xm0\nentries: 8\n"), std::string::npos) << r.out;
}

TEST(Vxpack, SaysWhatIsWrongAndFails) {
    ScratchFolder scratch;
    const std::string face = scratch / "face.vxm";
    // A valid package with only a usr text: it has no GUID and no thumbnail, and cannot be
    // converted.
    testing::PackageBuilder("xm0").Text("usr", "someone").Save(face);
    const std::string cut = scratch / "cut.vxm";
    Bytes bytes = testing::PackageBuilder("xm0").Text("usr", "someone").bytes();
    // Dropping the last byte makes the last entry run past the end of the file.
    bytes.pop_back();
    testing::WriteFile(cut, bytes);
    const std::string overcounted = scratch / "over.vxm";
    // The header claims two entries but only one is written.
    testing::PackageBuilder("xm0").Text("usr", "someone").StateCount(2).Save(overcounted);

    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{}, 2, "no command"},
        {{"frobnicate", face}, 2, "unknown command"},
        {{"list"}, 2, "wrong number of operands"},
        {{"list", scratch / "missing.vxm"}, 1, "cannot be opened"},
        {{"list", cut}, 1, "runs past the end"},
        {{"list", overcounted}, 1, "the header counts 2 entries, the file holds 1"},
        {{"info", face}, 1, "\"guid\""},
        {{"thumb", face, scratch / "t.png"}, 1, "has no thumbnail"},
        {{"stamp", face, "toolong", "x"}, 2, "one to four characters"},
        {{"stamp", cut, "Mdsc", "x"}, 1, "cannot be stamped"},
        {{"convert-export", face, scratch / "out.vxm"}, 1, "cannot be converted"},
        {{"convert-export", face, scratch / "out.vxm", "--quality", "0"}, 2, "1 to 100"},
        {{"convert-export", face, scratch / "out.vxm", "--max", "320"}, 2, "WIDTHxHEIGHT"},
        {{"convert-export", face, scratch / "out.vxm", "--max"}, 2, "needs a value"},
        {{"convert-export", face, scratch / "out.vxm", "--fast", "1"}, 2, "unknown option"},
    };
    // For each case, the exit status must match and the error text must contain the message.
    for (const auto& c : cases) {
        const Result r = RunVxpack(scratch, c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Failed commands must leave no output file behind, and a failed stamp must leave the cut file
    // unchanged, byte for byte.
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.vxm"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "t.png"));
    EXPECT_EQ(testing::ReadFile(cut), bytes);
}

}  // namespace
}  // namespace zo
