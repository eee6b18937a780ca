/*
 * Exercises LoadThumbnail, ReadPackageInfo, PackageHasText, StampEntry and StampGuid on packages
 * that PackageBuilder lays out byte by byte inside a ScratchFolder, so the package reader never
 * makes its own fixtures. Each test writes packages, calls one function, and checks both its
 * result and the bytes or files left on disk. Entries parses a package on its own terms: after the
 * 4-byte type and 4-byte count, each entry is a 16-byte header (tag, flags at +4, size at +8)
 * followed by its data, and it lists every entry, counted or not.
 */
#include "app/PackageJobs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>

#include "app/PackageFile.h"
#include "app/PackageTestSupport.h"

namespace zo {
namespace {

using testing::Bytes;
using testing::PackageBuilder;
using testing::Pattern;
using testing::ScratchFolder;

TEST(LoadThumbnail, FindsTheThumbnailByExtensionAndType) {
    ScratchFolder scratch;
    const Picture thumb = Pattern(12, 9, 1);
    const Picture other = Pattern(5, 5, 1);
    // Every face package holds a usr text and then the thm picture, so the thumbnail is the second
    // counted entry.
    auto face = [&](const char* type) {
        return PackageBuilder(type).Text("usr", "x").RawPicture("thm", thumb);
    };
    struct Case {
        const char* name;
        Bytes package;
        bool found;
    };
    // The extension decides which package types are accepted, so face.vxs of type xm0 and
    // typed.pak fail, while converted.tjm of type XM0 passes because the type is compared without
    // case. A pack is read only at its first entry, so late.pak fails. beyondcount states one
    // entry, which leaves thm outside the count. countpastend states two entries but holds one, so
    // reading the second header fails.
    const Case cases[] = {
        {"exported.vxm", face("cm0").bytes(), true},
        {"converted.VXM", face("xm0").bytes(), true},
        {"converted.tjm", face("XM0").bytes(), true},
        {"script.vxm", face("xs0").bytes(), false},
        {"script.vxs", face("xs0").bytes(), true},
        {"script.tps", face("cs0").bytes(), true},
        {"face.vxs", face("xm0").bytes(), false},
        {"pack.pak",
         PackageBuilder("pak").RawPicture("thm", thumb).RawPicture("thm", other).bytes(), true},
        {"late.pak",
         PackageBuilder("pak").RawPicture("bak", other).RawPicture("thm", thumb).bytes(), false},
        {"typed.pak", face("xm0").bytes(), false},
        // The thumbnail is the last counted entry, after a picture whose
        // uncounted alpha entry must not use up the count.
        {"afteralpha.vxm",
         PackageBuilder("xm0")
             .JpegPicture("for", Pattern(16, 16, 0), 90, scratch.root())
             .RawPicture("thm", thumb)
             .bytes(),
         true},
        {"beyondcount.vxm", face("cm0").StateCount(1).bytes(), false},
        {"countpastend.vxm", PackageBuilder("cm0").Text("usr", "x").StateCount(2).bytes(), false},
        {"nothumb.vxm", PackageBuilder("cm0").Text("usr", "x").bytes(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WriteFile(scratch / c.name, c.package);
        Picture picture;
        // Depth 24 is expected to keep the three bytes per pixel of the format 1 pattern, so the
        // bytes compare directly: row 8 is the last of 9 rows, and 12 pixels times 3 bytes gives
        // the 36 compared.
        ASSERT_EQ(LoadThumbnail(scratch / c.name, &picture, 24), c.found);
        if (!c.found) {
            // A failed load leaves the caller's picture as it was, here still empty.
            EXPECT_TRUE(picture.empty());
            continue;
        }
        ASSERT_EQ(picture.width(), 12);
        ASSERT_EQ(picture.height(), 9);
        EXPECT_EQ(std::memcmp(picture.Row(8), thumb.Row(8), 36), 0);
    }
    // After all fourteen loads, nothing may remain in the ZOTMP folder under the scratch TMPDIR.
    EXPECT_TRUE(scratch.LeftoverTemporaries().empty());
}

TEST(LoadThumbnail, GivesTheDisplayFormatAndReadsPictureFiles) {
    ScratchFolder scratch;
    const auto path = scratch / "face.vxm";
    PackageBuilder("xm0").RawPicture("thm", Pattern(6, 4, 1)).Save(path);
    // Each depth is expected to give the listed picture format. Depth 8 falls to the default of
    // DisplayFormat, for which the conversion fails.
    const struct {
        int depth;
        int32_t format;
    } depths[] = {{16, 2}, {24, 1}, {32, 0}};
    for (const auto& d : depths) {
        Picture picture;
        ASSERT_TRUE(LoadThumbnail(path, &picture, d.depth));
        EXPECT_EQ(picture.format(), d.format);
    }
    Picture none;
    EXPECT_FALSE(LoadThumbnail(path, &none, 8)) << "no conversion into format 5";

    Picture jpeg;
    const std::string jpegPath = scratch / "photo.jpg";
    // A .jpg path matches no package extension and goes to ReadPictureFile. At depth 32 it is
    // expected to arrive as format 0.
    ASSERT_TRUE(WriteJpegFile(jpegPath, *Pattern(30, 20, 1).get(), 90));
    ASSERT_TRUE(LoadThumbnail(jpegPath, &jpeg, 32));
    EXPECT_EQ(jpeg.width(), 30);
    EXPECT_EQ(jpeg.format(), 0);
    // A missing picture file fails in ReadPictureFile and is reported as having no thumbnail.
    EXPECT_FALSE(LoadThumbnail(scratch / "missing.png", &jpeg, 32));
}

TEST(ReadPackageInfo, ReadsTheIdentityTextsOfFacesAndScripts) {
    ScratchFolder scratch;
    // The JPEG-with-alpha entry comes first, so the texts are reached only after its uncounted
    // alpha entry is passed over.
    const auto converted = scratch / "converted.vxm";
    PackageBuilder("xm0")
        .JpegPicture("for", Pattern(8, 8, 0), 90, scratch.root())
        .Text("guid", "00112233445566778899AABBCCDDEEFF")
        .Text("usr", "author")
        .Text("Msec", "section")
        .Text("Mcat", "category")
        .Text("Mdsc", "a face")
        .Save(converted);
    PackageInfo info;
    ASSERT_TRUE(ReadPackageInfo(converted, &info));
    EXPECT_TRUE(info.exported);
    EXPECT_EQ(info.guid, "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(info.user, "author");
    EXPECT_EQ(info.section, "section");
    EXPECT_EQ(info.category, "category");
    EXPECT_EQ(info.description, "a face");

    const auto exported = scratch / "exported.vxs";
    PackageBuilder("cs0").Text("guid", "G").Save(exported);
    ASSERT_TRUE(ReadPackageInfo(exported, &info));
    // A cs0 package is expected to give exported false, where the xm0 one gave true.
    EXPECT_FALSE(info.exported);
    EXPECT_EQ(info.guid, "G");
    // info is reused from the first read, so an empty description shows that fields missing from
    // the package are cleared rather than kept.
    EXPECT_EQ(info.description, "");

    // A package without a guid, one of the pak type, and one whose count exceeds its entries are
    // all refused.
    const struct {
        const char* name;
        Bytes package;
    } refused[] = {
        {"noguid.vxm", PackageBuilder("xm0").Text("usr", "author").bytes()},
        {"pack.pak", PackageBuilder("pak").Text("guid", "G").bytes()},
        {"short.vxm", PackageBuilder("xm0").Text("guid", "G").StateCount(2).bytes()},
    };
    for (const auto& r : refused) {
        testing::WriteFile(scratch / r.name, r.package);
        EXPECT_FALSE(ReadPackageInfo(scratch / r.name, &info)) << r.name;
    }
}

TEST(PackageHasText, MatchesWholeTextsOnly) {
    ScratchFolder scratch;
    const auto path = scratch / "face.vxm";
    // These three bytes have no terminating zero, so the entry's end must act as the end of the
    // text for abc to match.
    Bytes unterminated = {'a', 'b', 'c'};
    PackageBuilder("xm0")
        .Text("usr", "author")
        .Entry("raw", 0, unterminated)
        .JpegPicture("for", Pattern(8, 8, 0), 90, scratch.root())
        .Text("Mdsc", "last")
        .Save(path);
    EXPECT_TRUE(PackageHasText(path, "author"));
    EXPECT_TRUE(PackageHasText(path, "abc"));
    EXPECT_TRUE(PackageHasText(path, "last")) << "found past the alpha entry";
    // Prefixes and longer strings fail, so the comparison covers the whole stored text and not a
    // substring.
    EXPECT_FALSE(PackageHasText(path, "auth"));
    EXPECT_FALSE(PackageHasText(path, "authors"));
    EXPECT_FALSE(PackageHasText(scratch / "missing.vxm", "author"));
}

// The entries of a package as (tag, flags, data), all of them, counted or not.
struct Entry {
    std::string tag;
    uint32_t flags;
    Bytes data;
    // Defaulted equality lets whole entry lists be compared with EXPECT_EQ.
    bool operator==(const Entry&) const = default;
};
std::vector<Entry> Entries(const Bytes& bytes) {
    std::vector<Entry> entries;
    // Starts past the 8-byte package header and stops once fewer than 16 bytes remain. It ignores
    // the stated count, so uncounted alpha entries are listed too.
    for (std::size_t at = 8; at + 16 <= bytes.size();) {
        const uint32_t size = testing::U32At(bytes, at + 8);
        std::string tag(bytes.begin() + at, bytes.begin() + at + 4);
        // Strips the padding zeros. An all-zero tag becomes empty, because find_last_not_of gives
        // npos and npos + 1 wraps to 0.
        tag.erase(tag.find_last_not_of('\0') + 1);
        entries.push_back({tag, testing::U32At(bytes, at + 4),
                           Bytes(bytes.begin() + at + 16, bytes.begin() + at + 16 + size)});
        // Each step moves over the 16-byte header and the data size read from it.
        at += 16 + size;
    }
    return entries;
}

TEST(StampEntry, ReplacesTheTaggedEntryAndKeepsEverythingElse) {
    ScratchFolder scratch;
    const auto path = scratch / "face.vxm";
    PackageBuilder("xm0")
        .Text("guid", "OLD")
        .JpegPicture("for", Pattern(8, 8, 0), 90, scratch.root())
        .Text("usr", "author")
        .Save(path);
    const Bytes before = testing::ReadFile(path);
    // The tag differs in case from the stored guid, yet the old entry is expected to go. The
    // stamped tag is dropped wherever it was and a fresh entry is appended at the end.
    ASSERT_TRUE(StampEntry(path, "GUID", "NEW"));
    const Bytes after = testing::ReadFile(path);
    EXPECT_EQ(std::string(after.begin(), after.begin() + 4), std::string("xm0\0", 4));
    // The count stays 3: one guid is removed, one is added, and the alpha entry is still
    // uncounted.
    EXPECT_EQ(testing::U32At(after, 4), 3u);
    auto expected = Entries(before);
    expected.erase(expected.begin());
    // The text is stored with its terminating zero and flags 0.
    expected.push_back({"GUID", 0, {'N', 'E', 'W', 0}});
    EXPECT_EQ(Entries(after), expected);
    // The pending copy was renamed onto face.vxm, so no temporary remains beside it.
    EXPECT_EQ(scratch.Files(), std::vector<std::string>{"face.vxm"});
}

TEST(StampEntry, StampingTheSameGuidTwiceLeavesTheFileUntouched) {
    ScratchFolder scratch;
    const auto path = scratch / "face.vxm";
    PackageBuilder("xm0").Text("usr", "author").Save(path);
    const std::string guid = NewIdentityText();
    // The first stamp adds the guid. The second finds the text already present through
    // PackageHasText and returns without writing.
    ASSERT_TRUE(StampEntry(path, "guid", guid));
    const Bytes once = testing::ReadFile(path);
    struct stat first {};
    ASSERT_EQ(stat(path.c_str(), &first), 0);
    ASSERT_TRUE(StampEntry(path, "guid", guid));
    struct stat second {};
    ASSERT_EQ(stat(path.c_str(), &second), 0);
    EXPECT_EQ(testing::ReadFile(path), once);
    // A rename over the file would give it a new inode, so an equal inode and modification time
    // show that the second call wrote nothing.
    EXPECT_EQ(first.st_ino, second.st_ino) << "the file was rewritten";
    EXPECT_EQ(first.st_mtim.tv_nsec, second.st_mtim.tv_nsec);
}

TEST(StampEntry, WritesAnOutputAndLeavesTheSourceAlone) {
    ScratchFolder scratch;
    const auto path = scratch / "face.vxm";
    const auto output = scratch / "copy.vxm";
    PackageBuilder("cm0").Text("Mdsc", "same").Save(path);
    const Bytes source = testing::ReadFile(path);
    // With an output the copy is made even when the text is already there.
    ASSERT_TRUE(StampEntry(path, "Mdsc", "same", output));
    // The source keeps its bytes. The output has the same entries, since dropping Mdsc and
    // appending it with the same text leaves the single entry unchanged.
    EXPECT_EQ(testing::ReadFile(path), source);
    EXPECT_EQ(Entries(testing::ReadFile(output)), Entries(source));
}

TEST(StampEntry, AFailureLeavesTheSourceExactlyAsItWas) {
    ScratchFolder scratch;
    // These are three broken packages. The first states a count of 3 over one entry. The second
    // has a last entry one byte short of its stated size. The third has an entry carrying the
    // flags JpegPicture writes for a quality-90 picture with alpha, (90 | 0x1100) << 16 =
    // 0x115A0000, but no alpha entry after it, so CopyEntry cannot read the alpha header.
    const struct {
        const char* what;
        Bytes package;
    } cases[] = {
        {"count beyond the entries", PackageBuilder("xm0").Text("usr", "a").StateCount(3).bytes()},
        {"entry beyond the end",
         [] {
             Bytes b = PackageBuilder("xm0").Text("usr", "a").Text("Mcat", "b").bytes();
             b.pop_back();
             return b;
         }()},
        {"alpha entry missing", PackageBuilder("xm0").Entry("for", 0x115A0000, Bytes(20)).bytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = scratch / "face.vxm";
        testing::WriteFile(path, c.package);
        EXPECT_FALSE(StampGuid(path));
        EXPECT_EQ(testing::ReadFile(path), c.package);
        EXPECT_FALSE(StampEntry(path, "Mdsc", "x", scratch / "out.vxm"));
        // Only face.vxm remains: out.vxm was never committed, and each PendingFile destructor
        // deleted its temporary.
        EXPECT_EQ(scratch.Files(), std::vector<std::string>{"face.vxm"});
    }
    // A missing source fails at OpenRead after the PendingFile was made beside it, and that
    // temporary is removed as well.
    EXPECT_FALSE(StampGuid(scratch / "missing.vxm"));
    EXPECT_EQ(scratch.Files(), std::vector<std::string>{"face.vxm"});
}

TEST(StampGuid, StampsAFreshGuidOfThirtyTwoUpperCaseHexDigits) {
    ScratchFolder scratch;
    const auto path = scratch / "face.vxm";
    PackageBuilder("xm0").Text("guid", "OLD").Save(path);
    std::set<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(StampGuid(path));
        PackageInfo info;
        ASSERT_TRUE(ReadPackageInfo(path, &info));
        // NewIdentityText prints the GUID fields with %X, giving 32 uppercase hex digits.
        EXPECT_TRUE(std::regex_match(info.guid, std::regex("[0-9A-F]{32}"))) << info.guid;
        seen.insert(info.guid);
        // Each stamp replaces the guid entry rather than adding one, so exactly one entry remains.
        EXPECT_EQ(Entries(testing::ReadFile(path)).size(), 1u);
    }
    // Three stamps must give three different guids.
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
}  // namespace zo
