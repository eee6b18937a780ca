/*
 * Tests the in-memory JPEG decoder against files that MagickWrite produces. A JPEG of a known
 * gradient must decode to the same size and nearly the same pixels. The bytes of PNG, GIF and BMP
 * files, and garbage bytes, must be refused with a message naming the entry.
 */
#include "picture/codec/MagickFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/TempFolder.h"

namespace zo::codec {
namespace {

// A 16 x 8 picture: red grows to the right, green downwards, blue constant.
RgbaImage Gradient() {
    // The values stay in range: x * 16 tops out at 240 and y * 32 at 224, and every alpha is 255.
    RgbaImage image{16, 8, {}};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(x * 16),
                                                 static_cast<uint8_t>(y * 32), 128, 255});
        }
    }
    return image;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(MagickReadJpeg, DecodesAJpegHeldInMemory) {
    const zo::testing::TempFolder folder("zo-magick");
    const RgbaImage original = Gradient();
    ASSERT_TRUE(MagickWrite(folder.File("g.jpg"), original));
    const std::vector<uint8_t> jpeg = FileBytes(folder.File("g.jpg"));
    ASSERT_FALSE(jpeg.empty());

    RgbaImage decoded;
    ASSERT_TRUE(MagickReadJpeg(jpeg.data(), jpeg.size(), "g.jpg", &decoded));
    ASSERT_EQ(decoded.width, original.width);
    ASSERT_EQ(decoded.height, original.height);
    ASSERT_EQ(decoded.rgba.size(), original.rgba.size());
    // Largest difference over every channel byte. Lossy compression shifts values a little, but a
    // wrong decode would go past the bound of 24.
    int worst = 0;
    for (std::size_t i = 0; i < original.rgba.size(); ++i) {
        worst = std::max(worst, std::abs(int{decoded.rgba[i]} - int{original.rgba[i]}));
    }
    EXPECT_LT(worst, 24) << "JPEG loses a little, never the picture";
}

TEST(MagickReadJpeg, GivesNoOtherDecoderABlob) {
    const zo::testing::TempFolder folder("zo-magick");
    const RgbaImage original = Gradient();
    // Pictures ImageMagick reads well from their own bytes: as a JPEG entry
    // they must be refused, not decoded by what their bytes look like.
    for (const char* name : {"g.png", "g.gif", "g.bmp"}) {
        ASSERT_TRUE(MagickWrite(folder.File(name), original)) << name;
        const std::vector<uint8_t> bytes = FileBytes(folder.File(name));
        std::vector<RgbaImage> frames;
        ASSERT_TRUE(MagickRead(folder.File(name), &frames)) << name << " is readable as a file";
        RgbaImage decoded;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(MagickReadJpeg(bytes.data(), bytes.size(), name, &decoded)) << name;
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(name), std::string::npos)
            << "the reason names the entry";
    }
    // The garbage fails on its first byte, and a size of 0 fails the three-byte length check even
    // though the pointer is valid. The captured output is discarded.
    const std::vector<uint8_t> garbage(64, 0x5A);
    RgbaImage decoded;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(MagickReadJpeg(garbage.data(), garbage.size(), "garbage", &decoded));
    EXPECT_FALSE(MagickReadJpeg(garbage.data(), 0, "empty", &decoded));
    ::testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace zo::codec
