/*
 * Tests pictureResize on contexts released by an owning holder and filled with seeded noise or one
 * repeated pixel. The tests check four things: same-size copies in every format, exact flat colour
 * through the three filtered formats, a numeric blend when halving a BGR row in place, and
 * refusals of bad input.
 */
#include "picture/resize/PictureResize.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "picture/PictureRoutines.h"

namespace zo {
namespace {

// The context is freed when the holder leaves scope, including after a failed ASSERT returns
// early.
struct Owned {
    ImageContext ctx{};
    ~Owned() { pictureFree(&ctx); }
};

// Writes only width times bytesPerPixel bytes per row, leaving stride padding alone; the same seed
// gives the same bytes.
void FillNoise(ImageContext* ctx, unsigned seed) {
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < ctx->height; ++y) {
        for (int32_t x = 0; x < ctx->width * ctx->bytesPerPixel; ++x) {
            ctx->pixels[y * ctx->stride + x] = static_cast<uint8_t>(rng());
        }
    }
}

// The caller passes exactly one pixel's worth of bytes for the format.
void Fill(ImageContext* ctx, const std::vector<uint8_t>& pixel) {
    for (int32_t y = 0; y < ctx->height; ++y) {
        for (int32_t x = 0; x < ctx->width; ++x) {
            std::copy(pixel.begin(), pixel.end(),
                      ctx->pixels + y * ctx->stride + x * ctx->bytesPerPixel);
        }
    }
}

// Compares pixel bytes only, not padding, and stops at the first mismatch.
bool AllPixelsAre(const ImageContext& ctx, const std::vector<uint8_t>& pixel) {
    for (int32_t y = 0; y < ctx.height; ++y) {
        for (int32_t x = 0; x < ctx.width; ++x) {
            if (!std::equal(pixel.begin(), pixel.end(),
                            ctx.pixels + y * ctx.stride + x * ctx.bytesPerPixel)) {
                return false;
            }
        }
    }
    return true;
}

TEST(PictureResizeTest, SameSizeIsAPlainCopyInEveryFormat) {
    // Includes formats with no resample path, since the same-size path only copies.
    for (int32_t format = 0; format < kPictureFormatCount; ++format) {
        Owned src;
        Owned dst;
        ASSERT_TRUE(pictureCreate(&src.ctx, 13, 7, format));
        FillNoise(&src.ctx, 5);
        ASSERT_TRUE(pictureResize(&src.ctx, 13, 7, &dst.ctx)) << format;
        ASSERT_EQ(dst.ctx.format, format);
        // Row by row, because source and destination strides may differ.
        for (int32_t y = 0; y < 7; ++y) {
            ASSERT_TRUE(std::equal(src.ctx.pixels + y * src.ctx.stride,
                                   src.ctx.pixels + y * src.ctx.stride + 13 * src.ctx.bytesPerPixel,
                                   dst.ctx.pixels + y * dst.ctx.stride))
                << format;
        }
    }
}

// A flat picture stays flat, exactly, whatever path its format takes.
TEST(PictureResizeTest, FilteredFormatsKeepAFlatColour) {
    const struct {
        int32_t format;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {kFormatBgr24, {200, 17, 3}},
        {kFormatBgra32, {200, 17, 3, 128}},
        {kFormatRgb565, {0x34, 0xA2}},  // a 5-6-5 value survives widening and packing
    };
    for (const auto& c : cases) {
        // One target shrinks both sides and the other widens to 250 while shrinking height to 31,
        // so both directions must keep the colour exact.
        for (const auto& size : {std::pair{50, 50}, std::pair{250, 31}}) {
            Owned src;
            Owned dst;
            ASSERT_TRUE(pictureCreate(&src.ctx, 100, 100, c.format));
            Fill(&src.ctx, c.pixel);
            ASSERT_TRUE(pictureResize(&src.ctx, size.first, size.second, &dst.ctx)) << c.format;
            EXPECT_EQ(dst.ctx.width, size.first);
            EXPECT_EQ(dst.ctx.height, size.second);
            EXPECT_EQ(dst.ctx.format, c.format);
            EXPECT_TRUE(AllPixelsAre(dst.ctx, c.pixel)) << c.format;
        }
    }
}

TEST(PictureResizeTest, HalvingFormatOneBlendsNeighbours) {
    Owned src;
    ASSERT_TRUE(pictureCreate(&src.ctx, 4, 1, kFormatBgr24));
    // Columns 0 and 1 black, 2 and 3 white: the middle is a blend.
    Fill(&src.ctx, {0, 0, 0});
    // Row 0 at three bytes per pixel: bytes 6 to 11 are columns 2 and 3.
    std::fill(src.ctx.pixels + 6, src.ctx.pixels + 12, 255);
    // A null destination resizes src itself, so its width becomes 2.
    ASSERT_TRUE(pictureResize(&src.ctx, 2, 1, nullptr));  // in place
    EXPECT_EQ(src.ctx.width, 2);
    // Left sample: weights 3/8, 3/8, 1/8 of black, black, white over 7/8.
    EXPECT_NEAR(src.ctx.pixels[0], 255.0 / 7, 1.0);
    // The right sample mirrors the left: 1/8 black plus 3/8 and 3/8 white over 7/8 gives 6/7 of
    // 255, about 218.6.
    EXPECT_NEAR(src.ctx.pixels[3], 255.0 * 6 / 7, 1.0);
}

TEST(PictureResizeTest, RefusesWhatItCannotResize) {
    Owned src;
    Owned dst;
    ASSERT_TRUE(pictureCreate(&src.ctx, 8, 8, 3));
    EXPECT_FALSE(pictureResize(&src.ctx, 4, 4, &dst.ctx));  // format 3 has no layout
    Owned empty;
    EXPECT_FALSE(pictureResize(&empty.ctx, 4, 4, &dst.ctx));
    EXPECT_FALSE(pictureResize(nullptr, 4, 4, &dst.ctx));
    ASSERT_TRUE(pictureCreate(&src.ctx, 8, 8, kFormatBgr24));
    // src is now an 8x8 BGR picture, so the zero width is the only reason left to refuse.
    EXPECT_FALSE(pictureResize(&src.ctx, 0, 4, &dst.ctx));
    // Borrowed pixels of another size cannot take the result.
    std::vector<uint8_t> block(4 * 4 * 3, 7);
    ImageContext borrowed{};
    pictureInit(&borrowed, 4, 3, kFormatBgr24, false, block.data());
    // The test expects a 4x4 result to be refused for a 4x3 borrowed block, and the matching 4x3
    // size to be accepted.
    EXPECT_FALSE(pictureResize(&src.ctx, 4, 4, &borrowed));
    EXPECT_TRUE(pictureResize(&src.ctx, 4, 3, &borrowed));
}

}  // namespace
}  // namespace zo
