#include "picture/resample/ResampleBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace zo::resample {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(ResampleBlockTest, NothingIsDoneWithoutTwoUsableBlocks) {
    std::vector<uint8_t> pixels(12, 9);
    const PixelBlock good{pixels.data(), 2, 2, 6};
    EXPECT_EQ(ResampleBlock(PixelBlock{}, good), 0);
    EXPECT_EQ(ResampleBlock(good, PixelBlock{nullptr, 2, 2, 6}), 0);
    EXPECT_EQ(ResampleBlock(good, PixelBlock{pixels.data(), 0, 2, 6}), 0);
    EXPECT_EQ(ResampleBlock(good, PixelBlock{pixels.data(), 3, 2, 6}), 0);  // stride too short
    EXPECT_EQ(pixels, std::vector<uint8_t>(12, 9));
}

// The library reports an unknown name to its caller instead of ending the
// process.
TEST(ResampleBlockTest, UnknownFilterIsReportedAndFails) {
    std::vector<uint8_t> a(12, 1);
    std::vector<uint8_t> b(48, 2);
    CaptureStderr();
    EXPECT_EQ(ResampleBlock({a.data(), 2, 2, 6}, {b.data(), 4, 4, 12}, "lanczos"), 0);
    EXPECT_EQ(GetCapturedStderr(), "can't find filters lanczos and lanczos\n");
    EXPECT_EQ(b, std::vector<uint8_t>(48, 2));
}

// Rows of a 5-pixel block padded to 16 bytes: the padding is neither read as
// pixels nor written, and blue, green and red keep their places.
TEST(ResampleBlockTest, HonoursStridesAndChannelOrder) {
    std::vector<uint8_t> src(16 * 5, 0xEE);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = &src[y * 16 + x * 3];
            p[0] = 250;  // blue
            p[1] = 10;
            p[2] = 0;
        }
    }
    for (const char* filter : {"triangle", "sinc", "mitchell"}) {
        for (const int size : {3, 5, 11}) {
            const int stride = (size * 3 + 3) / 4 * 4 + 4;
            std::vector<uint8_t> dst(static_cast<std::size_t>(stride) * size, 0xAB);
            ASSERT_EQ(
                ResampleBlock({src.data(), 5, 5, 16}, {dst.data(), size, size, stride}, filter), 1);
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const uint8_t* p = &dst[y * stride + x * 3];
                    ASSERT_EQ(p[0], 250) << filter << " " << size;
                    ASSERT_EQ(p[1], 10);
                    ASSERT_EQ(p[2], 0);
                }
                for (int i = size * 3; i < stride; ++i) {
                    ASSERT_EQ(dst[y * stride + i], 0xAB) << "padding written";
                }
            }
        }
    }
}

}  // namespace
}  // namespace zo::resample
