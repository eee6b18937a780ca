/*
 * Checks that stored entry headers parse field by field, that tags compare case-blind and pack or
 * refuse as documented, and that DecodeJpegEntry accepts a JPEG but refuses a readable PNG.
 */
#include "components/package/PackageFormat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "picture/codec/MagickFile.h"
#include "testsupport/TempFolder.h"

namespace zo {
namespace {

TEST(PackageFormat, EntryHeadersReadAsStoredAndTagsCompareCaseBlind) {
    // "Thm", JPEG with alpha, kind 7, quality 80; 300 bytes; reserved junk.
    const std::uint8_t stored[16] = {'T',  'h',  'm', 0, 0x07, 0x00, 0x50, 0x11,
                                     0x2C, 0x01, 0,   0, 0xEF, 0xBE, 0xAD, 0xDE};
    const PackageEntryHeader header = PackageEntryHeader::Parse(stored);
    EXPECT_EQ(header.Tag(), "Thm");
    EXPECT_TRUE(header.TagIs("THM"));
    EXPECT_FALSE(header.TagIs("th"));
    // Bytes 07 00 50 11 read little-endian give 0x11500007: kind 7 in bits 0-15, quality 0x50 = 80
    // in bits 16-23, alpha nibble 1 in bits 24-27 and encoding 1 (JPEG) in the top four bits.
    EXPECT_EQ(header.flags, 0x11500007u);
    // 0x2C 0x01 read little-endian is 0x012C = 300.
    EXPECT_EQ(header.size, 300u);
    EXPECT_EQ(header.flags & kPictureKindMask, 7u);
    EXPECT_EQ(PictureEncoding(header.flags), kPictureJpeg);
    EXPECT_TRUE(IsJpegWithAlpha(header.flags));
    EXPECT_FALSE(IsJpegWithAlpha(0x10500007u)) << "JPEG without alpha";
    // The top nibble is 0 (raw), so an alpha nibble of 1 must not count.
    EXPECT_FALSE(IsJpegWithAlpha(0x01000007u)) << "alpha bits on a raw picture";

    const PackageEntryHeader made = PackageEntryHeader::Make("guid", 0, 16);
    EXPECT_EQ(made.Tag(), "guid");
    // Make truncates, unlike PackTag, which refuses the same text.
    EXPECT_EQ(PackageEntryHeader::Make("toolong", 0, 0).Tag(), "tool") << "cut to four";
    char packed[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(PackTag("fives", packed));
    // `packed` holds no NUL, so UnpackTag returns all four bytes.
    EXPECT_EQ(UnpackTag(packed), "xxxx") << "a refused tag writes nothing";
    ASSERT_TRUE(PackTag("xm0", packed));
    EXPECT_TRUE(SameTag(packed, "XM0"));
}

TEST(PackageFormat, JpegEntriesDecodeFromMemoryAndOnlyAsJpeg) {
    const zo::testing::TempFolder folder("zo-package-format");
    codec::RgbaImage picture{4, 2, std::vector<uint8_t>(4 * 2 * 4, 200)};
    ASSERT_TRUE(codec::MagickWrite(folder.File("p.jpg"), picture));
    ASSERT_TRUE(codec::MagickWrite(folder.File("p.png"), picture));
    // The same pixels are written as JPEG and as PNG, so the PNG is a readable picture and its
    // refusal shows the decoder takes JPEG only.
    for (const char* name : {"p.jpg", "p.png"}) {
        std::ifstream in(folder.File(name), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        codec::RgbaImage decoded;
        ::testing::internal::CaptureStderr();
        const bool read = DecodeJpegEntry(bytes.data(), bytes.size(), "thm", &decoded);
        // The error stream is captured so the refusal's reason can be checked for the entry's
        // name.
        const std::string reason = ::testing::internal::GetCapturedStderr();
        if (std::string(name) == "p.jpg") {
            EXPECT_TRUE(read);
            EXPECT_EQ(decoded.width, 4);
            EXPECT_EQ(decoded.height, 2);
        } else {
            EXPECT_FALSE(read) << "a PNG is no JPEG entry";
            EXPECT_NE(reason.find("package entry \"thm\""), std::string::npos) << reason;
        }
    }
}

}  // namespace
}  // namespace zo
