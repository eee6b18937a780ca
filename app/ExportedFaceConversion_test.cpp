/*
 * Runs ConvertExportedFace end to end on packages built in a scratch folder. It covers a full
 * export at two sizes, the fitting arithmetic for faces of several shapes, and damaged or wrong
 * inputs that must be refused. ReadConverted walks each output the same way the converter walks
 * its input, and the tests check the result field by field against the FaceModelRecords readers.
 * The refusal test also checks that a failed conversion leaves an earlier output file untouched
 * and no temporary files.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/PackageFile.h"
#include "app/PackageJobs.h"
#include "app/PackageTestSupport.h"
#include "components/facemodel/FaceModelRecords.h"

namespace zo {
namespace {

namespace fm = facemodel;
using testing::Bytes;
using testing::PackageBuilder;
using testing::Pattern;
using testing::ScratchFolder;

// A converted face as read back: the tags in file order (alpha entries
// included), the pictures and the other entries' data by tag.
struct Converted {
    std::string type;
    uint32_t count = 0;
    // Lists every stored entry, so an alpha companion shows up as a repeat of its colour entry's
    // tag.
    std::vector<std::string> tags;
    std::map<std::string, Picture> pictures;
    // Flags as stored, quality bits included. A later entry with the same tag overwrites an
    // earlier one.
    std::map<std::string, uint32_t> flags;
    std::map<std::string, Bytes> data;
};

// Reads the package one counted entry at a time, as the converter reads its input, and fails the
// test if a header can still be read after the count.
Converted ReadConverted(const std::string& path) {
    Converted result;
    PackageFile package;
    EXPECT_TRUE(package.OpenRead(path));
    result.type = package.Type();
    result.count = package.count();
    for (uint32_t i = 0; i < package.count(); ++i) {
        PackageEntryHeader header;
        EXPECT_TRUE(package.ReadEntryHeader(&header));
        const std::string tag = header.Tag();
        result.tags.push_back(tag);
        // The flags are recorded before ReadPicture cuts them down to the kind.
        result.flags[tag] = header.flags;
        // ReadPicture takes the alpha companion along with the colour entry, so the tag is
        // recorded a second time here.
        if (IsJpegWithAlpha(header.flags))
            result.tags.push_back(tag);
        // Only these tags are decoded as pictures. Every other entry, including "psc", "ctf" and
        // "att", is kept as raw bytes.
        if (tag == "thm" || tag == "for" || tag == "msk" || tag == "bak" || tag == "tee") {
            EXPECT_TRUE(package.ReadPicture(&header, result.pictures[tag].get())) << tag;
        } else {
            EXPECT_TRUE(package.ReadEntryData(header, &result.data[tag])) << tag;
        }
    }
    PackageEntryHeader extra;
    // A header readable past the count would mean the output holds more entries than its count
    // says.
    EXPECT_FALSE(package.ReadEntryHeader(&extra)) << "entries beyond the count";
    return result;
}

// Returns byte c of pixel (x, y), stepping by the picture's own bytes per pixel.
uint8_t Channel(const Picture& p, int x, int y, int c) {
    return p.Row(y)[x * p.get()->bytesPerPixel + c];
}

TEST(ConvertExportedFace, HalvesA640By480FaceAndEverythingMeasuredOnIt) {
    ScratchFolder scratch;
    const auto input = scratch / "exported.vxm";
    const auto output = scratch / "converted.vxm";
    testing::ExportedFace(640, 480, scratch.root()).Save(input);
    // With a 320x240 frame, this 640x480 export is scaled by exactly 0.5.
    ASSERT_TRUE(ConvertExportedFace(input, output, 98, 320, 240));
    EXPECT_EQ(scratch.Files(), (std::vector<std::string>{"converted.vxm", "exported.vxm"}));
    EXPECT_TRUE(scratch.LeftoverTemporaries().empty());

    Converted face = ReadConverted(output);
    EXPECT_EQ(face.type, "xm0");
    // Eight counted entries but ten tags: "for" and "tee" each carry an uncounted alpha companion.
    EXPECT_EQ(face.count, 8u);
    EXPECT_EQ(face.tags, (std::vector<std::string>{"thm", "for", "for", "msk", "psc", "bak", "tee",
                                                   "tee", "ctf", "att"}));

    // Pictures: the face opaque, its alpha in the mask, both at half size.
    const Picture& colour = face.pictures["for"];
    const Picture& mask = face.pictures["msk"];
    ASSERT_EQ(colour.width(), 320);
    ASSERT_EQ(colour.height(), 240);
    EXPECT_EQ(colour.format(), 0);
    EXPECT_EQ(face.flags["for"], 1u | (98u << 16) | 0x11000000u) << "kind 1 at quality 98, alpha";
    // Sampling every 17th row and 13th column, the colour picture must be opaque everywhere.
    for (int y = 0; y < 240; y += 17) {
        for (int x = 0; x < 320; x += 13)
            ASSERT_EQ(Channel(colour, x, y, 3), 255);
    }
    ASSERT_EQ(mask.width(), 320);
    ASSERT_EQ(mask.height(), 240);
    // The mask keeps the exported alpha: close to full at the left and close to zero at the right
    // of this pattern.
    EXPECT_GE(Channel(mask, 20, 100, 0), 245);
    EXPECT_LE(Channel(mask, 300, 100, 1), 10);
    // The tolerance allows for JPEG loss and the resize filter.
    EXPECT_NEAR(Channel(colour, 300, 100, 0), 300 * 2 * 255 / 639, 12) << "blue follows x";
    // 96 / 640 = 0.15, which turns 640x480 into 96x72.
    EXPECT_EQ(face.pictures["thm"].width(), 96);
    EXPECT_EQ(face.pictures["thm"].height(), 72);
    EXPECT_EQ(face.flags["thm"], 0u) << "a raw picture of kind 0";
    EXPECT_EQ(face.pictures["bak"].width(), 320);
    EXPECT_EQ(face.pictures["bak"].height(), 240);
    const Picture& teeth = face.pictures["tee"];
    // "tee" is encoded again but not resized, even though the face is halved.
    EXPECT_EQ(teeth.width(), 32) << "teeth keep their size";
    EXPECT_EQ(teeth.format(), 0);
    EXPECT_GE(Channel(teeth, 2, 8, 3), 245);
    EXPECT_LE(Channel(teeth, 30, 8, 3), 10);

    const auto psc = fm::ReadPlacement(face.data["psc"]);
    ASSERT_TRUE(psc);
    EXPECT_EQ(psc->faceWidth, 320);
    EXPECT_EQ(psc->maskHeight, 240);
    EXPECT_EQ(psc->sourceWidth, 640);
    EXPECT_EQ(psc->sourceHeight, 480);
    // 0x8000 is 0.5 in 16.16, the same as 320 / 640.
    EXPECT_EQ(psc->scale, 0x8000);
    // The halved face fills the frame exactly, so it is not offset.
    EXPECT_EQ(psc->frameLeft, 0);
    EXPECT_EQ(psc->frameTop, 0);

    // Control points: halved, rounded half up for positive products and
    // towards zero below half for negative ones; the authoring program's
    // bytes are carried along.
    const auto ctf = fm::ReadControlPoints(face.data["ctf"]);
    ASSERT_TRUE(ctf);
    EXPECT_EQ(face.flags["ctf"], 0u);
    EXPECT_EQ(ctf->Version(), 2);
    // The exported coordinates are chosen so that halving them lands on the .5 cases listed, for
    // both signs.
    const struct {
        int index;
        fm::FixedPoint expected;
    } rounding[] = {
        {0, {2, -1}},        // 1.5 up, -1.5 to -1
        {1, {1, 0}},         // 0.5 up, -0.5 to 0
        {2, {-2, 0x10001}},  // -2.5 to -2, 65536.5 up
        {50, {0x91A2B4, -0x91A2B3}},
    };
    for (const auto& r : rounding)
        EXPECT_EQ(ctf->Point(r.index), r.expected) << "point " << r.index;
    const auto exported = testing::ExportedFacePoints();
    // These indices hold coordinates whose halves are whole, so plain division must match.
    for (int i : {3, 17, 36, 48, 49, 51}) {
        EXPECT_EQ(ctf->Point(i).x, exported[i].x / 2) << i;
        EXPECT_EQ(ctf->Point(i).y, exported[i].y / 2) << i;
    }
    // Only the points may change: the two listed byte ranges must come through exactly as the
    // export stored them.
    const Bytes original = testing::ControlPointBytes(2, exported);
    EXPECT_TRUE(
        std::equal(original.begin() + 2, original.begin() + 28, face.data["ctf"].begin() + 2));
    EXPECT_TRUE(std::equal(original.begin() + 428, original.begin() + 1980,
                           face.data["ctf"].begin() + 428));

    const auto att = fm::ReadAttributes(face.data["att"]);
    ASSERT_TRUE(att);
    EXPECT_EQ(att->version, fm::kAttributeVersion);
    EXPECT_EQ(att->flags, fm::kAttributeHasHead | fm::kAttributeHasEyes | fm::kAttributeHasMouth |
                              fm::kAttributeHasControlPoints);
    EXPECT_EQ(att->pictureWidth, 320);
    EXPECT_EQ(att->pictureHeight, 240);
    EXPECT_EQ(att->scale, 0x8000);
    // These equal the x of point 2 and the y of point 0 in the rounding table, which are the
    // smallest among the box's points.
    EXPECT_EQ(att->faceLeft, -2);
    EXPECT_EQ(att->faceTop, -1);
    EXPECT_EQ(att->faceRight, 140 << 16);
    EXPECT_EQ(att->faceBottom, 93 << 16);
    // The pivot is halved, while the turn and nod limits and the colours pass through unchanged.
    EXPECT_EQ(att->headPivot, (fm::FixedPoint{0x32C000, 150 << 16}));
    EXPECT_EQ(att->turnLimit, 30) << "angles do not scale";
    EXPECT_EQ(att->nodLimit, 15);
    EXPECT_EQ(att->skinColour, 0xFF8899AAu);
    EXPECT_EQ(att->lipColour, 0xFF2020C0u);
    EXPECT_EQ(att->irisColour, 0xFF603010u);
    EXPECT_EQ(att->leftEye.centre, (fm::FixedPoint{100 << 16, 90 << 16}));
    EXPECT_EQ(att->leftEye.eyeballRadius, 10 << 16);
    EXPECT_EQ(att->leftEye.irisRadius, 0x48000);
    EXPECT_EQ(att->rightEye.centre, (fm::FixedPoint{220 << 16, 0x5A8000}));
    EXPECT_EQ(att->rightEye.eyeballRadius, 0xA8000);
    EXPECT_EQ(att->leftMouthCorner, ctf->Point(fm::kLeftMouthCorner));
    EXPECT_EQ(att->rightMouthCorner, ctf->Point(fm::kRightMouthCorner));
    EXPECT_EQ(att->mouth.jawPivot, (fm::FixedPoint{160 << 16, 125 << 16}));
    EXPECT_EQ(att->mouth.maxOpening, 20 << 16);
    EXPECT_EQ(att->mouth.lipThickness, 3 << 16);

    // The converted face is a face in the application's form.
    Picture thumbnail;
    // The output must be accepted by LoadThumbnail, StampGuid and ReadPackageInfo.
    EXPECT_TRUE(LoadThumbnail(output, &thumbnail));
    ASSERT_TRUE(StampGuid(output));
    PackageInfo info;
    EXPECT_TRUE(ReadPackageInfo(output, &info));
    EXPECT_TRUE(info.exported);
}

// A face that already fits keeps scale 1.0. ScaleFixed then returns every 16.16 value unchanged
// for either sign, so the points match the export exactly.
TEST(ConvertExportedFace, KeepsA200By100FaceAtItsOwnSize) {
    ScratchFolder scratch;
    const auto input = scratch / "exported.vxm";
    const auto output = scratch / "converted.vxm";
    testing::ExportedFace(200, 100, scratch.root()).Save(input);
    ASSERT_TRUE(ConvertExportedFace(input, output, 98, 320, 240));
    Converted face = ReadConverted(output);
    EXPECT_EQ(face.pictures["for"].width(), 200);
    EXPECT_EQ(face.pictures["for"].height(), 100);
    EXPECT_EQ(face.pictures["bak"].width(), 200);
    const auto psc = fm::ReadPlacement(face.data["psc"]);
    ASSERT_TRUE(psc);
    // 0x10000 is 1.0 in 16.16; the face is centred at (320-200)/2 = 60 and (240-100)/2 = 70.
    EXPECT_EQ(psc->scale, 0x10000);
    EXPECT_EQ(psc->frameLeft, 60);
    EXPECT_EQ(psc->frameTop, 70);
    const auto ctf = fm::ReadControlPoints(face.data["ctf"]);
    ASSERT_TRUE(ctf);
    const auto exported = testing::ExportedFacePoints();
    for (int i = 0; i < fm::kControlPointCount; ++i)
        ASSERT_EQ(ctf->Point(i), exported[std::size_t(i)]) << i;
}

TEST(ConvertExportedFace, FitsTheFaceKeepingItsAspect) {
    ScratchFolder scratch;
    // Each case is traced through the fitting code: 1000x200 gives 200*320/1000 = 64; 300x600
    // gives 300*240/600 = 120; 641x481 gives 481*320/641 = 240.12, truncated to 240; 800x700 gives
    // 320x280 and then 274x240.
    const struct {
        int32_t width, height;
        int32_t fittedWidth, fittedHeight;
    } cases[] = {
        {1000, 200, 320, 64},  // the width limit alone
        {300, 600, 120, 240},  // the height limit alone
        {641, 481, 320, 240},  // integer arithmetic truncates 240.1
        {800, 700, 274, 240},  // the width limit, then the height limit
        {320, 240, 320, 240},  // exactly the frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const auto input = scratch / "in.vxm";
        const auto output = scratch / "out.vxm";
        // The input holds nothing but a face picture.
        PackageBuilder("cm0")
            .JpegPicture("for", Pattern(c.width, c.height, 0), 90, scratch.root())
            .Save(input);
        ASSERT_TRUE(ConvertExportedFace(input, output, 90, 320, 240));
        Converted face = ReadConverted(output);
        EXPECT_EQ(face.pictures["for"].width(), c.fittedWidth);
        EXPECT_EQ(face.pictures["for"].height(), c.fittedHeight);
        EXPECT_EQ(face.pictures["msk"].width(), c.fittedWidth);
        const auto psc = fm::ReadPlacement(face.data["psc"]);
        ASSERT_TRUE(psc);
        // The scale is fitted width over source width, the same ratio ConvertFace uses.
        EXPECT_EQ(psc->scale, fm::ToFixed(double(c.fittedWidth) / c.width));
        const auto att = fm::ReadAttributes(face.data["att"]);
        // With only a face picture in the input, the attribute record must carry no part flags.
        ASSERT_TRUE(att);
        EXPECT_EQ(att->flags, 0) << "no parameter records, no control points";
    }
}

// Every refusal leaves no output, keeps an earlier file of the output's name
// as it was, and leaves no temporary file behind.
TEST(ConvertExportedFace, RefusesWhatIsNotASoundExportedFace) {
    ScratchFolder scratch;
    const Bytes good = testing::ExportedFace(64, 48, scratch.root()).bytes();
    // cut keeps the first keep bytes. cut(5) is shorter than the package header, whose count
    // starts at offset 4, so OpenRead fails on it.
    auto cut = [&](std::size_t keep) { return Bytes(good.begin(), good.begin() + keep); };
    // Each case fails at a different point: opening, type, a missing face, the points' version or
    // size, the entry count, a truncated file, raw pixels of the wrong length, or data that does
    // not decode as JPEG.
    const struct {
        const char* what;
        Bytes package;
    } cases[] = {
        {"a face already converted",
         [&] {
             // Changing the first byte turns type "cm0" into "xm0", the converter's own output
             // type.
             Bytes b = good;
             b[0] = 'x';
             return b;
         }()},
        {"a script", PackageBuilder("cs0").Text("usr", "x").bytes()},
        {"an export without a face picture",
         PackageBuilder("cm0")
             .JpegPicture("thm", Pattern(120, 90, 1), 90, scratch.root())
             .Text("usr", "x")
             .bytes()},
        {"control points of version 1", testing::ExportedFace(64, 48, scratch.root(), 1).bytes()},
        {"control points of another size",
         PackageBuilder("cm0").Entry("ctr", 0, Bytes(1995, 0)).bytes()},
        {"a count beyond the entries",
         testing::ExportedFace(64, 48, scratch.root()).StateCount(40).bytes()},
        {"a file cut inside the face picture", cut(good.size() / 3)},
        {"a file cut inside the last entry", cut(good.size() - 3)},
        {"a raw thumbnail whose pixels do not match",
         [] {
             Bytes data;
             for (uint32_t v : {10u, 10u, 1u})
                 AppendLe32(data, v);
             // After the three 32-bit dimensions come 299 pixel bytes, which does not equal width
             // times height times bytes per pixel.
             data.resize(12 + 299);
             return PackageBuilder("cm0").Entry("thm", 0, data).bytes();
         }()},
        {"a face picture that is not a JPEG",
         PackageBuilder("cm0").Entry("for", 0x105F0000, Bytes(500, 7)).bytes()},
        {"a header and nothing else", cut(5)},
    };
    const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto input = scratch / "in.vxm";
        const auto output = scratch / "out.vxm";
        testing::WriteFile(input, c.package);
        // An earlier output file is written first, so the test can see whether a failed conversion
        // touched it.
        testing::WriteFile(output, earlier);
        EXPECT_FALSE(ConvertExportedFace(input, output, 98, 320, 240));
        EXPECT_EQ(testing::ReadFile(output), earlier);
        EXPECT_EQ(scratch.Files(), (std::vector<std::string>{"in.vxm", "out.vxm"}));
        EXPECT_TRUE(scratch.LeftoverTemporaries().empty());
        // With no output file present, a failed run must not create one.
        std::filesystem::remove(output);
        EXPECT_FALSE(ConvertExportedFace(input, output, 98, 320, 240));
        EXPECT_EQ(scratch.Files(), std::vector<std::string>{"in.vxm"});
    }
    // A missing input fails at OpenRead and must not create an output.
    EXPECT_FALSE(ConvertExportedFace(scratch / "missing.vxm", scratch / "out.vxm", 98, 320, 240));
    EXPECT_EQ(scratch.Files(), std::vector<std::string>{"in.vxm"});
}

}  // namespace
}  // namespace zo
