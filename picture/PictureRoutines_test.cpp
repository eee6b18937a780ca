/*
 * Tests the picture routines on small hand-built pictures: describing borrowed bytes, making
 * pixels in borrowed, owned or pool storage, copying clipped and overlapping rectangles,
 * nearest-pixel scaling with an optional flip, blending per pair of formats, and converting
 * between formats. Paint writes each pixel's own coordinates into its three bytes, and SourceX and
 * SourceY read them back, so a scaled picture can be traced to the source pixels it sampled. Rows
 * and Fill read and write one-byte-per-pixel pictures as strings, so a whole picture can be
 * compared at once. Each test builds its own pictures with Picture::Make or pictureInit, and the
 * pool test frees what it takes.
 */
#include "picture/PictureRoutines.h"
#include "picture/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "picture/PicturePool.h"

namespace zo {
namespace {

// A format 1 picture whose every pixel names its own coordinates, so a test
// can read back which source pixel landed where.
void Paint(Picture& picture) {
    for (int y = 0; y < picture.get()->height; ++y) {
        for (int x = 0; x < picture.get()->width; ++x) {
            uint8_t* p = picture.At(x, y);
            p[0] = static_cast<uint8_t>(x);
            p[1] = static_cast<uint8_t>(y);
            // The third byte packs bits 8 to 11 of x into its low nibble and bits 8 to 11 of y
            // into its high nibble; for example x = 320 stores 64 in byte 0 and 1 in the low
            // nibble, so coordinates up to 4095 round-trip.
            p[2] = static_cast<uint8_t>((x >> 8) | ((y >> 8) << 4));
        }
    }
}

int SourceX(const uint8_t* p) {
    // Shift binds tighter than |, so this is p[0] plus the low nibble moved up eight bits: 64 | 1
    // << 8 gives 320.
    return p[0] | (p[2] & 0x0F) << 8;
}
int SourceY(const uint8_t* p) {
    // The high nibble of the third byte carries the high bits of y, so it needs no mask.
    return p[1] | (p[2] >> 4) << 8;
}

// The bytes of a one-byte-per-pixel picture, row by row.
std::vector<std::string> Rows(const ImageContext& ctx) {
    std::vector<std::string> rows;
    for (int y = 0; y < ctx.height; ++y) {
        // Only `width` bytes are taken from each row, so the padding between width and stride
        // never affects a comparison; one byte per pixel is assumed.
        rows.emplace_back(reinterpret_cast<const char*>(ctx.pixels + y * ctx.stride),
                          static_cast<size_t>(ctx.width));
    }
    return rows;
}

void Fill(ImageContext& ctx, const std::vector<std::string>& rows) {
    for (int y = 0; y < ctx.height; ++y) {
        // Each string is copied to the start of its row, so `rows` must hold at least `height`
        // strings.
        std::copy(rows[y].begin(), rows[y].end(), ctx.pixels + y * ctx.stride);
    }
}

TEST(PictureInit, DescribesBorrowedPixels) {
    struct Case {
        int32_t width, format;
        bool alignRows;
        int32_t bytesPerPixel, stride;
    };
    // With alignRows the stride is the row's bytes rounded up to a multiple of 4 (322 * 3 = 966
    // becomes 968, 5 becomes 8); format 6 is unknown and gives 0 bytes per pixel and stride 0.
    const Case cases[] = {
        {320, 1, true, 3, 960}, {322, 1, true, 3, 968}, {322, 1, false, 3, 966}, {5, 5, true, 1, 8},
        {5, 5, false, 1, 5},    {3, 0, true, 4, 12},    {3, 2, true, 2, 8},      {7, 6, true, 0, 0},
    };
    // Only the pointer is compared, so the buffer never needs to hold the pictures described.
    uint8_t buffer[4];
    for (const Case& c : cases) {
        ImageContext ctx;
        // Filling the record with 0x5A first shows that pictureInit sets every checked field
        // itself, instead of passing because of zeroed memory.
        std::memset(&ctx, 0x5A, sizeof ctx);
        pictureInit(&ctx, c.width, 2, c.format, c.alignRows, buffer);
        SCOPED_TRACE(std::to_string(c.width) + " format " + std::to_string(c.format));
        EXPECT_EQ(ctx.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(ctx.stride, c.stride);
        EXPECT_EQ(ctx.storage, kStorageBorrowed);
        EXPECT_EQ(ctx.alignRows, c.alignRows ? 1 : 0);
        EXPECT_EQ(ctx.dpiX, 96);
        EXPECT_EQ(ctx.dpiY, 96);
        EXPECT_EQ(ctx.poolHandle, 0u);
        EXPECT_EQ(ctx.lockCount, 0);
        EXPECT_EQ(ctx.pixels, buffer);
    }
}

TEST(PictureCreate, RefusesUnknownFormatsAndLeavesTheRecord) {
    auto picture = Picture::Make(4, 4, kFormatBgr24);
    picture.At(1, 1)[0] = 7;
    // A byte copy of the whole record, so the memcmp below catches a change to any field, the
    // pixel pointer included.
    ImageContext before = *picture.get();
    for (int32_t format : {-1, 6, 100}) {
        EXPECT_FALSE(pictureCreate(picture.get(), 8, 8, format));
        EXPECT_EQ(std::memcmp(&before, picture.get(), sizeof before), 0);
        EXPECT_EQ(picture.At(1, 1)[0], 7);
    }
}

TEST(PictureCreate, RefusesSizesThatHoldNoPixels) {
    // The last pair is a width whose row of 3-byte pixels does not fit in 32 bits.
    for (auto [width, height] : {std::pair{0, 4}, {4, 0}, {-3, -3}, {-1, 5}, {0x40000000, 4}}) {
        ImageContext ctx{};
        EXPECT_FALSE(pictureCreate(&ctx, width, height, kFormatBgr24)) << width << " x " << height;
        EXPECT_EQ(ctx.pixels, nullptr);
    }
}

TEST(PictureCreate, SameSizeZeroesInPlaceWhateverTheStorage) {
    // Two rows of stride 8 (2 pixels * 3 = 6, rounded to 8); the count of 16 zeros below shows the
    // padding is cleared too.
    uint8_t buffer[2 * 8];
    std::memset(buffer, 0xFF, sizeof buffer);
    ImageContext borrowed;
    pictureInit(&borrowed, 2, 2, kFormatBgr24, true, buffer);
    EXPECT_TRUE(pictureCreate(&borrowed, 2, 2, kFormatBgr24));
    EXPECT_EQ(borrowed.pixels, buffer);
    EXPECT_EQ(std::count(buffer, buffer + sizeof buffer, 0), 16);

    // Borrowed pixels cannot be replaced by pixels of another size or format.
    EXPECT_FALSE(pictureCreate(&borrowed, 3, 2, kFormatBgr24));
    EXPECT_FALSE(pictureCreate(&borrowed, 2, 2, kFormatBgra32));
    EXPECT_EQ(borrowed.pixels, buffer);

    auto owned = Picture::Make(5, 3, kFormatBgra32);
    uint8_t* first = owned.get()->pixels;
    owned.At(4, 2)[3] = 9;
    EXPECT_TRUE(pictureCreate(owned.get(), 5, 3, kFormatBgra32));
    // The same size and format keeps the same block and only zeroes it.
    EXPECT_EQ(owned.get()->pixels, first);
    EXPECT_EQ(owned.At(4, 2)[3], 0);
}

TEST(PictureCreate, PoolStorageTakesAndGivesBackABlock) {
    ImageContext ctx{};
    ctx.storage = kStoragePool;
    ctx.alignRows = 1;
    ASSERT_TRUE(pictureCreate(&ctx, 10, 10, kFormatBgr24));
    EXPECT_NE(ctx.poolHandle, 0u);
    EXPECT_EQ(ctx.poolHandle >> 30, 0u);
    // 10 pixels * 3 = 30 bytes, rounded up to 32 because alignRows is set.
    EXPECT_EQ(ctx.stride, 32);
    EXPECT_GE(PicturePool::Process().Size(ctx.poolHandle), size_t{10 * 32 - 3 + 4});
    EXPECT_TRUE(pictureHasPixels(&ctx));
    // Writes the last byte of the last stride, to show that the block covers it.
    ctx.pixels[10 * 32 - 1] = 1;

    // Outstanding locks are released when the picture is made again.
    ASSERT_NE(PicturePool::Process().Lock(ctx.poolHandle), nullptr);
    ctx.lockCount = 1;
    ASSERT_TRUE(pictureCreate(&ctx, 20, 10, kFormatBgr24));
    EXPECT_EQ(ctx.lockCount, 0);
    // The same offset reads 0 after the remake, so the new pixels start cleared.
    EXPECT_EQ(ctx.pixels[10 * 32 - 1], 0);

    uint32_t handle = ctx.poolHandle;
    pictureFree(&ctx);
    EXPECT_EQ(PicturePool::Process().Address(handle), nullptr);
    EXPECT_EQ(PicturePool::Process().BytesInUse(0), 0u);
    EXPECT_EQ(ctx.poolHandle, 0u);
    EXPECT_EQ(ctx.pixels, nullptr);
    // The storage kind outlives the free, so the record can take a pool block again.
    EXPECT_EQ(ctx.storage, kStoragePool);
}

TEST(PictureCopyRect, ClipsToBothPictures) {
    // Source 4 x 3 of letters, destination 4 x 3 of dots.
    const std::vector<std::string> source = {"abcd", "efgh", "ijkl"};
    struct Case {
        int dstX, dstY, srcX, srcY, width, height;
        std::vector<std::string> expected;
    };
    // In the fourth case the destination overhangs by one, so both starts move right by one and
    // the width drops to 2, copying "bc"; in the fifth the source overhangs by two, moving dstX to
    // 3, and the destination's edge then leaves one pixel, "a".
    const Case cases[] = {
        {0, 0, 0, 0, 4, 3, {"abcd", "efgh", "ijkl"}},
        {1, 1, 0, 0, 10, 10, {"....", ".abc", ".efg"}},
        {0, 0, 2, 1, 10, 10, {"gh..", "kl..", "...."}},
        // The larger of the two overhangs moves both start points.
        {-1, 0, 0, 0, 3, 1, {"bc..", "....", "...."}},
        {1, 0, -2, 0, 4, 1, {"...a", "....", "...."}},
        {0, -1, 1, -2, 2, 3, {"....", "bc..", "...."}},
        {3, 2, 0, 0, 5, 5, {"....", "....", "...a"}},
        {4, 0, 0, 0, 2, 2, {"....", "....", "...."}},   // at the right edge
        {0, 0, 0, 3, 2, 2, {"....", "....", "...."}},   // beyond the source's bottom
        {0, 0, 0, 0, -2, 2, {"....", "....", "...."}},  // nothing left
        {-4, 0, 0, 0, 4, 2, {"....", "....", "...."}},  // clipped away
    };
    for (const Case& c : cases) {
        // Format 5 uses one byte per pixel, which Rows and Fill need.
        auto src = Picture::Make(4, 3, kFormatReserved5);
        auto dst = Picture::Make(4, 3, kFormatReserved5);
        Fill(*src.get(), source);
        Fill(*dst.get(), {"....", "....", "...."});
        EXPECT_TRUE(pictureCopyRect(dst.get(), c.dstX, c.dstY, src.get(), c.srcX, c.srcY, c.width,
                                    c.height));
        EXPECT_EQ(Rows(*dst.get()), c.expected)
            << c.dstX << "," << c.dstY << " from " << c.srcX << "," << c.srcY << " " << c.width
            << " x " << c.height;
    }
}

TEST(PictureCopyRect, OverlappingMovesWithinOnePicture) {
    struct Case {
        int dstX, dstY, srcX, srcY;
        std::vector<std::string> expected;
    };
    // Each expectation equals a copy taken from the untouched original, so the routine must pick
    // its direction so that no row or pixel is read after it has been overwritten.
    const Case cases[] = {
        {0, 1, 0, 0, {"abcd", "abcd", "efgh", "ijkl"}},  // down: bottom rows first
        {0, 0, 0, 1, {"efgh", "ijkl", "mnop", "mnop"}},  // up
        {1, 0, 0, 0, {"aabc", "eefg", "iijk", "mmno"}},  // right, within rows
        {1, 1, 0, 0, {"abcd", "eabc", "iefg", "mijk"}},
    };
    for (const Case& c : cases) {
        auto picture = Picture::Make(4, 4, kFormatReserved5);
        Fill(*picture.get(), {"abcd", "efgh", "ijkl", "mnop"});
        EXPECT_TRUE(
            pictureCopyRect(picture.get(), c.dstX, c.dstY, picture.get(), c.srcX, c.srcY, 4, 4));
        EXPECT_EQ(Rows(*picture.get()), c.expected);
    }
}

TEST(PictureCopyRect, RefusesMismatchedOrMissingPictures) {
    auto bgr = Picture::Make(2, 2, kFormatBgr24);
    auto bgra = Picture::Make(2, 2, kFormatBgra32);
    ImageContext empty{};
    EXPECT_FALSE(pictureCopyRect(bgr.get(), 0, 0, bgra.get(), 0, 0, 2, 2));
    EXPECT_FALSE(pictureCopyRect(bgr.get(), 0, 0, &empty, 0, 0, 2, 2));
    EXPECT_FALSE(pictureCopyRect(&empty, 0, 0, bgr.get(), 0, 0, 2, 2));
    EXPECT_FALSE(pictureCopyRect(nullptr, 0, 0, bgr.get(), 0, 0, 2, 2));
}

TEST(PictureScale, SamplesFromTheTopLeftCorner) {
    struct Case {
        int srcWidth, srcHeight, width, height;
        bool flip;
        std::vector<int> columns, rows;  // expected source of the first few pixels
    };
    // Output pixel i samples source floor(i * src / dst): 5 to 3 gives 0, floor(1.667) = 1,
    // floor(3.333) = 3; flipping counts rows from the bottom, so 7 to 3 gives 6 - 0, 6 - 2, 6 - 4.
    const Case cases[] = {
        {640, 480, 320, 240, false, {0, 2, 4, 6}, {0, 2, 4}},        // halving drops every second
        {160, 120, 320, 240, false, {0, 0, 1, 1, 2}, {0, 0, 1, 1}},  // doubling repeats
        {320, 240, 320, 240, true, {0, 1, 2}, {239, 238, 237}},      // flip: last row on top
        {5, 3, 3, 2, false, {0, 1, 3}, {0, 1}},                      // ratios 1.667 and 1.5
        {7, 7, 3, 3, true, {0, 2, 4}, {6, 4, 2}},
        {320, 240, 322, 242, false, {0, 0, 1, 2}, {0, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.srcWidth) + " to " + std::to_string(c.width));
        auto src = Picture::Make(c.srcWidth, c.srcHeight, kFormatBgr24);
        Paint(src);
        // An empty Picture, so the scale must give it a block of the requested size.
        Picture dst;
        ASSERT_TRUE(pictureScale(src.get(), c.width, c.height, dst.get(), c.flip));
        ASSERT_EQ(dst.get()->width, c.width);
        ASSERT_EQ(dst.get()->height, c.height);
        for (size_t x = 0; x < c.columns.size(); ++x) {
            EXPECT_EQ(SourceX(dst.At(static_cast<int>(x), 0)), c.columns[x]) << "column " << x;
        }
        for (size_t y = 0; y < c.rows.size(); ++y) {
            EXPECT_EQ(SourceY(dst.At(0, static_cast<int>(y))), c.rows[y]) << "row " << y;
        }
        // The last pixel never comes from beyond the source.
        const uint8_t* last = dst.At(c.width - 1, c.height - 1);
        EXPECT_LT(SourceX(last), c.srcWidth);
        EXPECT_LT(SourceY(last), c.srcHeight);
    }
}

TEST(PictureScale, ScalesInPlaceWithoutADestination) {
    auto picture = Picture::Make(8, 4, kFormatBgr24);
    Paint(picture);
    // Halving with a flip: output (3, 0) samples x = 3 * 2 = 6 and, counted from the bottom, y = 3
    // - 0 = 3.
    ASSERT_TRUE(pictureScale(picture.get(), 4, 2, nullptr, true));
    EXPECT_EQ(picture.get()->width, 4);
    EXPECT_EQ(SourceX(picture.At(3, 0)), 6);
    EXPECT_EQ(SourceY(picture.At(3, 0)), 3);
    // Source and destination are one record. Output (7, 3) samples x = 7 * 4 / 8 = 3 and y = 3 * 2
    // / 4 = 1 of the halved picture, which hold original column 6 and, after the flip, original
    // row 3 - 1 * 2 = 1.
    ASSERT_TRUE(pictureScale(picture.get(), 8, 4, picture.get(), false));
    EXPECT_EQ(SourceX(picture.At(7, 3)), 6);
    EXPECT_EQ(SourceY(picture.At(7, 3)), 1);
}

TEST(PictureScale, TakesTheSourceFormatOrRefuses) {
    auto src = Picture::Make(4, 4, kFormatBgr24);
    Paint(src);
    auto owned = Picture::Make(2, 2, kFormatBgra32);
    // An owned destination of another format is remade in the source's format.
    EXPECT_TRUE(pictureScale(src.get(), 2, 2, owned.get(), false));
    EXPECT_EQ(owned.get()->format, kFormatBgr24);
    EXPECT_EQ(owned.get()->bytesPerPixel, 3);

    std::array<uint8_t, 16> buffer;
    buffer.fill(0xAB);
    ImageContext borrowed;
    pictureInit(&borrowed, 2, 2, kFormatBgra32, false, buffer.data());
    // A borrowed destination of another format is refused and its bytes stay untouched.
    EXPECT_FALSE(pictureScale(src.get(), 2, 2, &borrowed, false));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xAB), 16);

    ImageContext empty{};
    EXPECT_FALSE(pictureScale(&empty, 2, 2, owned.get(), false));
    EXPECT_FALSE(pictureScale(src.get(), 0, 2, owned.get(), false));
}

// A record of the requested size keeps its pixels and its stride; one whose
// stride cannot hold a row describes fewer bytes than a row of the result
// needs, and nothing may be written past them.
TEST(PictureScale, RefusesADestinationWhoseStrideCannotHoldARow) {
    auto src = Picture::Make(10, 4, kFormatBgr24);
    Paint(src);
    const int32_t rowBytes = 30;
    // Each stride is below the 30 bytes a row needs: one short, one byte, zero, and negative.
    for (int32_t stride : {rowBytes - 1, 1, 0, -rowBytes}) {
        SCOPED_TRACE("stride " + std::to_string(stride));
        // Exactly the bytes the record describes, and no more.
        const size_t described = static_cast<size_t>(std::max(stride, 1)) * 4;
        std::vector<uint8_t> bytes(described, 0xAB);
        ImageContext borrowed;
        pictureInit(&borrowed, 10, 4, kFormatBgr24, false, bytes.data());
        borrowed.stride = stride;
        EXPECT_FALSE(pictureScale(src.get(), 10, 4, &borrowed, true));
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xAB), static_cast<ptrdiff_t>(described));
        EXPECT_EQ(borrowed.stride, stride);
    }
}

TEST(PictureBlend, PixelArithmeticPerFormatPair) {
    struct Case {
        const char* what;
        int32_t dstFormat, srcFormat;
        uint8_t opacity;
        std::array<uint8_t, 4> dst, src, expected;
    };
    // Format 1 is three bytes per pixel and format 0 four with alpha, as the init table shows; the
    // unlisted fourth byte of each array is 0.
    const Case cases[] = {
        {"bgr opaque copies", 1, 1, 255, {100, 10, 0}, {200, 20, 255}, {200, 20, 255}},
        {"bgr half", 1, 1, 127, {100, 200, 50}, {200, 100, 50}, {150, 150, 50}},
        {"bgr opacity 0 darker moves down by one",
         1,
         1,
         0,
         {20, 20, 20},
         {10, 0, 19},
         {19, 19, 19}},
        {"bgr opacity 0 lighter stays", 1, 1, 0, {20, 20, 20}, {30, 255, 20}, {20, 20, 20}},
        {"alpha 0 skipped", 1, 0, 255, {1, 2, 3}, {200, 200, 200, 0}, {1, 2, 3}},
        {"alpha 0 skipped faded", 1, 0, 40, {1, 2, 3}, {200, 200, 200, 0}, {1, 2, 3}},
        {"alpha 255 opaque replaces", 1, 0, 255, {1, 2, 3}, {200, 100, 50, 255}, {200, 100, 50}},
        {"alpha 127 opaque", 1, 0, 255, {100, 100, 0}, {200, 0, 0, 127}, {150, 50, 0}},
        {"alpha 255 faded", 1, 0, 127, {100, 100, 0}, {200, 0, 0, 255}, {150, 50, 0}},
        {"alpha 127 faded", 1, 0, 127, {100, 100, 0}, {200, 0, 0, 127}, {125, 75, 0}},
        {"bgr onto bgra", 0, 1, 77, {1, 2, 3, 4}, {9, 8, 7}, {9, 8, 7, 77}},
        {"over: opaque", 0, 0, 255, {1, 2, 3, 4}, {9, 8, 7, 255}, {9, 8, 7, 255}},
        {"over: skipped", 0, 0, 255, {1, 2, 3, 4}, {9, 8, 7, 0}, {1, 2, 3, 4}},
        {"over: onto clear",
         0,
         0,
         255,
         {100, 100, 100, 0},
         {200, 200, 200, 127},
         {198, 198, 198, 128}},
        {"over: onto opaque",
         0,
         0,
         255,
         {100, 100, 100, 255},
         {200, 200, 200, 127},
         {150, 150, 150, 255}},
        {"over: faded", 0, 0, 127, {100, 0, 0, 255}, {200, 0, 0, 255}, {150, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        auto dst = Picture::Make(1, 1, c.dstFormat);
        auto src = Picture::Make(1, 1, c.srcFormat);
        std::memcpy(dst.get()->pixels, c.dst.data(), static_cast<size_t>(dst.get()->bytesPerPixel));
        std::memcpy(src.get()->pixels, c.src.data(), static_cast<size_t>(src.get()->bytesPerPixel));
        EXPECT_TRUE(pictureBlend(dst.get(), 0, 0, src.get(), 0, 0, 1, 1, c.opacity)) << c.what;
        // Zeroed so that a three-byte result's fourth byte is 0, matching the zero fourth byte of
        // its expectation.
        std::array<uint8_t, 4> result{};
        std::memcpy(result.data(), dst.get()->pixels,
                    static_cast<size_t>(dst.get()->bytesPerPixel));
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

TEST(PictureBlend, FailsWhenNothingIsDrawn) {
    auto dst = Picture::Make(4, 4, kFormatBgr24);
    auto src = Picture::Make(2, 2, kFormatBgr24);
    std::memset(src.get()->pixels, 0xFF, 2 * 6);
    auto other = Picture::Make(2, 2, kFormatRgb565);
    EXPECT_FALSE(pictureBlend(dst.get(), 4, 0, src.get(), 0, 0, 2, 2, 255));    // at the edge
    EXPECT_FALSE(pictureBlend(dst.get(), 0, 0, src.get(), 0, 0, 0, 2, 255));    // empty
    EXPECT_FALSE(pictureBlend(dst.get(), -2, 0, src.get(), 0, 0, 2, 2, 255));   // clipped away
    EXPECT_FALSE(pictureBlend(dst.get(), 0, 0, other.get(), 0, 0, 2, 2, 255));  // no such pair
    // Four rows of 12 bytes (4 * 3 is already a multiple of 4), all still zero after the four
    // refused blends.
    EXPECT_EQ(std::count(dst.get()->pixels, dst.get()->pixels + 4 * 12, 0), 48);

    // A layer reaching past the corner is cut to what fits.
    EXPECT_TRUE(pictureBlend(dst.get(), 3, 3, src.get(), 0, 0, 2, 2, 255));
    // The 2 x 2 layer placed at (3, 3) is cut to one pixel, so only that pixel's three bytes
    // become 0xFF.
    EXPECT_EQ(std::count(dst.get()->pixels, dst.get()->pixels + 4 * 12, 0xFF), 3);
    EXPECT_EQ(dst.At(3, 3)[0], 0xFF);
}

TEST(PictureConvert, ConvertsBetweenTheColourFormats) {
    auto bgra = Picture::Make(2, 1, kFormatBgra32);
    const uint8_t pixels[] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0x07, 0x81, 0x00};
    std::memcpy(bgra.get()->pixels, pixels, sizeof pixels);

    Picture bgr;
    ASSERT_TRUE(pictureConvert(bgra.get(), kFormatBgr24, bgr.get()));
    EXPECT_EQ(std::vector<uint8_t>(bgr.get()->pixels, bgr.get()->pixels + 6),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xFF, 0x07, 0x81}));

    Picture back;
    ASSERT_TRUE(pictureConvert(bgr.get(), kFormatBgra32, back.get()));
    EXPECT_EQ(std::vector<uint8_t>(back.get()->pixels, back.get()->pixels + 8),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0xFF, 0xFF, 0x07, 0x81, 0xFF}));

    // 5-6-5 keeps the top bits of each channel: red 0x56 -> 01010, green 0x34
    // -> 001101, blue 0x12 -> 00010.
    Picture packed;
    ASSERT_TRUE(pictureConvert(bgra.get(), kFormatRgb565, packed.get()));
    EXPECT_EQ(packed.get()->pixels[0] | packed.get()->pixels[1] << 8, 0x51A2);
    // The second pixel has B 0xFF, G 0x07, R 0x81: red 10000 << 11 = 0x8000, green 000001 << 5 =
    // 0x20, blue 11111 = 0x1F; the first sums to 0x5000 + 0x1A0 + 0x2 = 0x51A2.
    EXPECT_EQ(packed.get()->pixels[2] | packed.get()->pixels[3] << 8, 0x8020 | 0x1F);

    // In place, the record takes the new format.
    ASSERT_TRUE(pictureConvert(bgr.get(), kFormatBgra32, nullptr));
    EXPECT_EQ(bgr.get()->format, kFormatBgra32);
    EXPECT_EQ(std::memcmp(bgr.get()->pixels, back.get()->pixels, 8), 0);
}

TEST(PictureConvert, SameFormatCopiesAndOtherPairsFail) {
    auto src = Picture::Make(3, 2, kFormatRgb565);
    src.At(2, 1)[1] = 0x42;
    auto copy = Picture::Make(1, 1, kFormatBgr24);
    // Converting to the same format copies the whole picture, size included, into a destination of
    // another size.
    ASSERT_TRUE(pictureConvert(src.get(), kFormatRgb565, copy.get()));
    EXPECT_EQ(copy.get()->width, 3);
    EXPECT_EQ(copy.At(2, 1)[1], 0x42);
    // A picture converted to its own format onto itself succeeds.
    EXPECT_TRUE(pictureConvert(src.get(), kFormatRgb565, src.get()));

    auto untouched = Picture::Make(1, 1, kFormatBgr24);
    untouched.At(0, 0)[0] = 5;
    // The pair from 5-6-5 to three bytes is refused, and the destination keeps its size and bytes.
    EXPECT_FALSE(pictureConvert(src.get(), kFormatBgr24, untouched.get()));
    EXPECT_EQ(untouched.get()->width, 1);
    EXPECT_EQ(untouched.At(0, 0)[0], 5);
    // Format 6 is not a known format, so the conversion is refused.
    EXPECT_FALSE(pictureConvert(copy.get(), 6, nullptr));
    ImageContext empty{};
    EXPECT_FALSE(pictureConvert(&empty, kFormatBgr24, untouched.get()));

    uint8_t borrowedPixels[6] = {1, 2, 3, 4, 5, 6};
    ImageContext borrowed;
    pictureInit(&borrowed, 2, 1, kFormatBgr24, false, borrowedPixels);
    // Borrowed pixels cannot grow from 3 to 4 bytes per pixel in place, so the record keeps its
    // format.
    EXPECT_FALSE(pictureConvert(&borrowed, kFormatBgra32, nullptr));
    EXPECT_EQ(borrowed.format, kFormatBgr24);
}

}  // namespace
}  // namespace zo
