/*
 * Exercises PackageFile against real files in a scratch folder in five ways: writing and then
 * inspecting the raw bytes, round-tripping pictures, refusing writes that cannot be stored,
 * truncating on Create, and refusing corrupt or short input. Expected layouts are checked by byte
 * offset. The file starts with an 8-byte package header: a 4-byte type, then a 32-bit count. Each
 * entry has a 16-byte header (tag, flags, size, reserved) followed by size bytes of data. Most
 * cases also check that no temporary file is left in the scratch folder.
 */
#include "app/PackageFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/PackageTestSupport.h"

namespace zo {
namespace {

using testing::Bytes;
using testing::PackageBuilder;
using testing::Pattern;
using testing::ScratchFolder;
using testing::U32At;

// Largest difference of one channel between two pictures of one size.
int MaxDifference(const Picture& a, const Picture& b, int channels) {
    // Compares only the first `channels` bytes of each pixel, stepping each picture by its own
    // bytes per pixel. It takes the dimensions from `a` alone, so `b` must be at least as large.
    int worst = 0;
    for (int32_t y = 0; y < a.height(); ++y) {
        for (int32_t x = 0; x < a.width(); ++x) {
            for (int c = 0; c < channels; ++c) {
                const int d = std::abs(int(a.Row(y)[x * a.get()->bytesPerPixel + c]) -
                                       int(b.Row(y)[x * b.get()->bytesPerPixel + c]));
                worst = std::max(worst, d);
            }
        }
    }
    return worst;
}

TEST(PackageFile, CountsAJpegPictureWithAlphaOnceAndLaysOutEveryHeader) {
    ScratchFolder scratch;
    const std::string path = scratch / "face.vxm";
    // Format 1 is three bytes per pixel, so the 4 x 3 thumbnail holds 36 pixel bytes. The face has
    // alpha, so as JPEG it becomes two entries.
    Picture thumb = Pattern(4, 3, kFormatBgr24);
    Picture face = Pattern(16, 8, kFormatBgra32);
    {
        PackageFile package;
        ASSERT_TRUE(package.Create(path, "xm0"));
        ASSERT_TRUE(package.WritePicture("thm", thumb.get(), 0, false, 0));
        const char guid[] = "0123456789ABCDEF0123456789ABCDEF";
        // sizeof counts the trailing NUL, so this entry holds 33 bytes.
        ASSERT_TRUE(package.WriteEntry(PackageEntryHeader::Make("guid", 0, sizeof guid), guid));
        // Kind 7 at quality 98 as JPEG. With alpha this writes a colour entry and an alpha entry
        // that the count takes as one.
        ASSERT_TRUE(package.WritePicture("for", face.get(), 7, true, 98));
        ASSERT_TRUE(package.Close());
    }
    const Bytes bytes = testing::ReadFile(path);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("xm0\0", 4));
    // The count is three although four headers follow, because the alpha entry adds nothing to it.
    EXPECT_EQ(U32At(bytes, 4), 3u);

    struct Seen {
        std::string tag;
        uint32_t flags, size, reserved;
    };
    std::vector<Seen> headers;
    // Walks the entries by each header's size. An entry ending exactly at the end of the file
    // stops the walk; one that would end past it fails the test.
    for (std::size_t at = 8; at + 16 <= bytes.size();) {
        headers.push_back({std::string(bytes.begin() + at, bytes.begin() + at + 4),
                           U32At(bytes, at + 4), U32At(bytes, at + 8), U32At(bytes, at + 12)});
        at += 16 + headers.back().size;
        if (at == bytes.size())
            break;
        ASSERT_LT(at, bytes.size()) << "an entry runs past the end";
    }
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(headers[0].tag, std::string("thm\0", 4));
    EXPECT_EQ(headers[0].flags, 0u);
    // 12 bytes of width, height and format, then 4 x 3 pixels of 3 bytes each: 48 in all.
    EXPECT_EQ(headers[0].size, 12u + 4 * 3 * 3);
    EXPECT_EQ(headers[1].tag, "guid");
    EXPECT_EQ(headers[1].size, 33u);
    EXPECT_EQ(headers[2].tag, std::string("for\0", 4));
    // The kind sits in the low bits and the quality is shifted up by 16. The top byte differs
    // between the colour entry (0x11) and the alpha entry that follows it (0x10).
    EXPECT_EQ(headers[2].flags, 7u | (98u << 16) | 0x11000000u);
    EXPECT_EQ(headers[3].tag, std::string("for\0", 4));
    EXPECT_EQ(headers[3].flags, 7u | (98u << 16) | 0x10000000u);
    for (const Seen& h : headers)
        EXPECT_EQ(h.reserved, 0u) << h.tag;
    // The raw thumbnail: dimensions, format, then its rows packed.
    EXPECT_EQ(U32At(bytes, 8 + 16), 4u);
    EXPECT_EQ(U32At(bytes, 8 + 20), 3u);
    EXPECT_EQ(U32At(bytes, 8 + 24), 1u);
    // Pixel data starts at 8 + 16 + 12 = 36. Offset 9 into the first packed row is the fourth
    // pixel's first channel, 3 x 3 bytes in.
    EXPECT_EQ(bytes[8 + 28 + 3 * 3 + 0], thumb.Row(0)[9]);
    // Both JPEG entries hold complete JPEG files.
    const std::size_t colour = 8 + 16 + headers[0].size + 16 + headers[1].size + 16;
    // Checks for the JPEG start marker FF D8 here and the end marker FF D9 in the entry's last two
    // bytes.
    EXPECT_EQ(bytes[colour], 0xFF);
    EXPECT_EQ(bytes[colour + 1], 0xD8);
    EXPECT_EQ(bytes[colour + headers[2].size - 2], 0xFF);
    EXPECT_EQ(bytes[colour + headers[2].size - 1], 0xD9);
    EXPECT_TRUE(scratch.LeftoverTemporaries().empty());
}

TEST(PackageFile, PicturesComeBackAsTheyWereWritten) {
    ScratchFolder scratch;
    const std::string path = scratch / "pictures.pak";
    struct Case {
        const char* tag;
        int32_t format;
        bool jpeg;
        int tolerance;  // per channel; raw pictures come back exactly
    };
    // jpg0 is the alpha case: two entries on disk but one in the count of 5.
    const Case cases[] = {
        {"raw0", 0, false, 0}, {"raw1", 1, false, 0}, {"raw2", 2, false, 0},
        {"jpg1", 1, true, 12}, {"jpg0", 0, true, 12},
    };
    {
        PackageFile package;
        ASSERT_TRUE(package.Create(path, "pak"));
        for (const Case& c : cases) {
            Picture picture = Pattern(40, 24, c.format);
            ASSERT_TRUE(package.WritePicture(c.tag, picture.get(), 3, c.jpeg, 95)) << c.tag;
        }
        ASSERT_TRUE(package.Close());
    }
    PackageFile package;
    ASSERT_TRUE(package.OpenRead(path));
    // The type was written as "pak", yet the test expects it to match an upper-case query.
    EXPECT_TRUE(package.TypeIs("PAK"));
    EXPECT_EQ(package.count(), 5u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        PackageEntryHeader header;
        ASSERT_TRUE(package.ReadEntryHeader(&header));
        EXPECT_TRUE(header.TagIs(c.tag));
        Picture picture;
        int quality = -1;
        // ReadPicture also consumes the alpha entry, so the next header read belongs to the next
        // case.
        ASSERT_TRUE(package.ReadPicture(&header, picture.get(), &quality));
        EXPECT_EQ(header.flags, 3u) << "only the kind stays in the flags";
        EXPECT_EQ(quality, c.jpeg ? 95 : 0);
        // A JPEG keeps no alpha of its own: a format 0 picture is rebuilt
        // from its alpha entry, any other comes back in format 1.
        EXPECT_EQ(picture.format(), c.jpeg ? (c.format == 0 ? 0 : 1) : c.format);
        ASSERT_EQ(picture.width(), 40);
        ASSERT_EQ(picture.height(), 24);
        const Picture expected = Pattern(40, 24, c.format);
        // For format 0 the compared bytes include alpha, so the rebuilt alpha is held to the same
        // tolerance as the colour.
        EXPECT_LE(MaxDifference(picture, expected, expected.get()->bytesPerPixel), c.tolerance);
    }
    PackageEntryHeader past;
    // The file ends after the five entries, so another header read fails.
    EXPECT_FALSE(package.ReadEntryHeader(&past));
    EXPECT_TRUE(scratch.LeftoverTemporaries().empty());
}

TEST(PackageFile, WritingRefusesWhatCannotBeStoredAndSkipsEmptyPictures) {
    ScratchFolder scratch;
    const std::string path = scratch / "refusals.pak";
    PackageFile package;
    ASSERT_TRUE(package.Create(path, "pak"));
    Picture empty;
    // An empty picture succeeds without writing anything, even with JPEG asked for.
    EXPECT_TRUE(package.WritePicture("thm", empty.get(), 0, true, 90));
    Picture picture = Pattern(8, 8, 1);
    // 0x10000 is 65,536, the first kind that is refused. Qualities 0 and 101 lie outside 1-100,
    // and a seven-letter tag does not fit the four-byte tag field.
    EXPECT_FALSE(package.WritePicture("thm", picture.get(), 0x10000, false, 0));
    EXPECT_FALSE(package.WritePicture("thm", picture.get(), 0, true, 0));
    EXPECT_FALSE(package.WritePicture("thm", picture.get(), 0, true, 101));
    EXPECT_FALSE(package.WritePicture("toolong", picture.get(), 0, false, 0));
    // Refused writes leave neither an entry nor a count, and Close cuts the file back to its
    // 8-byte header.
    EXPECT_EQ(package.count(), 0u);
    ASSERT_TRUE(package.Close());
    EXPECT_EQ(testing::ReadFile(path).size(), 8u);
}

TEST(PackageFile, CreateTruncatesAndFinishEntryStoresTheWrittenSize) {
    ScratchFolder scratch;
    const std::string path = scratch / "sizes.vxs";
    // 1000 bytes of old content that Create must truncate away.
    testing::WriteFile(path, Bytes(1000, 0xEE));
    PackageFile package;
    ASSERT_TRUE(package.Create(path, "xs0"));
    // A header with size 0 and no data. The data is appended afterwards, and FinishEntry stores
    // its length.
    ASSERT_TRUE(package.WriteEntry(PackageEntryHeader::Make("usr", 0, 0), nullptr));
    ASSERT_TRUE(package.WriteEntryData("abc", 3));
    ASSERT_TRUE(package.WriteEntryData("de", 2));
    ASSERT_TRUE(package.FinishEntry());
    ASSERT_TRUE(package.Close());
    const Bytes bytes = testing::ReadFile(path);
    ASSERT_EQ(bytes.size(), 8u + 16 + 5);
    EXPECT_EQ(U32At(bytes, 4), 1u);
    // The size field sits 8 bytes into the entry header and holds 5, for "abc" plus "de".
    EXPECT_EQ(U32At(bytes, 8 + 8), 5u);
    EXPECT_EQ(std::string(bytes.end() - 5, bytes.end()), "abcde");
}

// Packages come from anywhere: each of these must be refused without
// reading out of bounds, allocating what the file does not hold, or leaving
// a temporary file behind.
TEST(PackageFile, RefusesCorruptPictureEntries) {
    ScratchFolder scratch;
    const Picture face = Pattern(16, 8, kFormatBgra32);
    const Bytes jpeg = testing::JpegBytes(face, 90, false, scratch.root());
    ASSERT_FALSE(jpeg.empty());
    // Builds raw picture data: width, height and format as little-endian 32-bit values, then
    // pixelBytes filler bytes. The pixel count can therefore disagree with the dimensions.
    auto raw = [](int32_t w, int32_t h, int32_t format, std::size_t pixelBytes) {
        Bytes data;
        AppendLe32(data, uint32_t(w));
        AppendLe32(data, uint32_t(h));
        AppendLe32(data, uint32_t(format));
        data.resize(data.size() + pixelBytes, 0x55);
        return data;
    };
    struct Case {
        const char* what;
        Bytes package;
    };
    std::vector<Case> cases;
    // Format 1 at 10 x 10 needs 300 bytes, one more than given. The next case gives 401 bytes to
    // format 0, which needs 4 x 100 = 400.
    cases.push_back({"pixels short of width x height x bytes per pixel",
                     PackageBuilder("pak").Entry("thm", 0, raw(10, 10, 1, 299)).bytes()});
    cases.push_back({"pixels beyond width x height x bytes per pixel",
                     PackageBuilder("pak").Entry("thm", 0, raw(10, 10, 0, 401)).bytes()});
    // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits and would seem to match the zero pixel
    // bytes given.
    cases.push_back({"a product that overflows 32 bits",
                     PackageBuilder("pak").Entry("thm", 0, raw(65536, 65536, 0, 0)).bytes()});
    cases.push_back(
        {"a negative width", PackageBuilder("pak").Entry("thm", 0, raw(-2, -3, 1, 18)).bytes()});
    cases.push_back(
        {"an unknown format", PackageBuilder("pak").Entry("thm", 0, raw(2, 2, 6, 4)).bytes()});
    // Eight bytes cannot even hold the width, height and format.
    cases.push_back({"fewer bytes than the dimensions",
                     PackageBuilder("pak").Entry("thm", 0, Bytes(8, 1)).bytes()});
    cases.push_back({"an unknown encoding",
                     PackageBuilder("pak").Entry("thm", 0x20000000, raw(1, 1, 1, 3)).bytes()});
    // The top byte 0x10 marks JPEG as in the layout test, and 0x5A = 90 is the quality. 0x115A0000
    // below adds the alpha marker.
    cases.push_back({"JPEG data that is not a JPEG",
                     PackageBuilder("pak").Entry("thm", 0x105A0000, Bytes(300, 0x42)).bytes()});
    cases.push_back(
        {"a JPEG cut short", PackageBuilder("pak")
                                 .Entry("thm", 0x105A0000, Bytes(jpeg.begin(), jpeg.begin() + 40))
                                 .bytes()});
    // With the alpha marker the colour entry needs a matching alpha entry after it. These three
    // cases leave it out, give it another tag, or give it other dimensions.
    cases.push_back({"an alpha picture without its alpha entry",
                     PackageBuilder("pak").Entry("thm", 0x115A0000, jpeg).bytes()});
    cases.push_back({"an alpha entry of another tag", PackageBuilder("pak")
                                                          .Entry("thm", 0x115A0000, jpeg)
                                                          .Entry("msk", 0x105A0000, jpeg, false)
                                                          .bytes()});
    {
        Bytes small = testing::JpegBytes(Pattern(8, 8, 1), 90, false, scratch.root());
        cases.push_back(
            {"an alpha entry of another size", PackageBuilder("pak")
                                                   .Entry("thm", 0x115A0000, jpeg)
                                                   .Entry("thm", 0x105A0000, small, false)
                                                   .bytes()});
    }
    {
        // A size that runs past the end of the file.
        Bytes cut = PackageBuilder("pak").Entry("thm", 0, raw(10, 10, 1, 300)).bytes();
        // Dropping the last byte leaves the header intact but the 300-byte entry one byte short.
        cut.resize(cut.size() - 1);
        cases.push_back({"an entry that runs past the end", cut});
        Bytes huge = PackageBuilder("pak").Entry("thm", 0x10000000, jpeg).bytes();
        // Bytes 16 to 19 are the entry's size field. Setting its lowest byte to FF and its highest
        // to 7F gives a size near two gigabytes, far past the end of the file, which must be
        // refused without allocating it.
        huge[8 + 8] = 0xFF;
        huge[8 + 11] = 0x7F;
        cases.push_back({"a JPEG entry of two gigabytes", huge});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = scratch / "corrupt.pak";
        testing::WriteFile(path, c.package);
        PackageFile package;
        // The entry header is intact in every case, so only ReadPicture is expected to fail.
        ASSERT_TRUE(package.OpenRead(path));
        PackageEntryHeader header;
        ASSERT_TRUE(package.ReadEntryHeader(&header));
        // A non-empty picture going in shows that a failure frees it rather than leaving stale
        // pixels.
        Picture picture = Pattern(3, 3, 1);
        EXPECT_FALSE(package.ReadPicture(&header, picture.get()));
        EXPECT_TRUE(picture.empty());
        EXPECT_TRUE(scratch.LeftoverTemporaries().empty());
    }
}

TEST(PackageFile, ReadingStopsAtTheEndOfTheFile) {
    ScratchFolder scratch;
    const auto path = scratch / "short.vxm";
    Bytes bytes = PackageBuilder("xm0").Text("usr", "someone").bytes();
    // Seven bytes, one short of the 8-byte package header.
    testing::WriteFile(path, Bytes(bytes.begin(), bytes.begin() + 7));
    PackageFile package;
    EXPECT_FALSE(package.OpenRead(path)) << "shorter than a header";
    EXPECT_FALSE(package.OpenRead(scratch / "missing.vxm"));

    testing::WriteFile(path, bytes);
    ASSERT_TRUE(package.OpenRead(path));
    PackageEntryHeader header;
    ASSERT_TRUE(package.ReadEntryHeader(&header));
    // One byte more than the file holds after this header.
    PackageEntryHeader tooLong = header;
    tooLong.size += 1;
    std::vector<uint8_t> data;
    EXPECT_FALSE(package.ReadEntryData(tooLong, &data));
    EXPECT_FALSE(package.SkipEntry(tooLong));
    // A refused read leaves the position where it was.
    ASSERT_TRUE(package.ReadEntryData(header, &data));
    // The text entry includes the NUL after the text, 8 bytes for "someone".
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("someone", 8));
    // Only one entry was written, so the file ends here.
    EXPECT_FALSE(package.ReadEntryHeader(&header));
}

}  // namespace
}  // namespace zo
