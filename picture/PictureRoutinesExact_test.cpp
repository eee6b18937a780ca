// The fast picture routines against the plain ones they replaced: on random
// pictures of odd sizes and strides, in every format and kind of destination,
// both must leave exactly the same bytes, the rows' padding included.

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "picture/PictureRoutines.h"
#include "picture/ScalePlan.h"
#include "testsupport/picture/ReferencePictureRoutines.h"

namespace zo {
namespace {

// A borrowed picture over bytes of its own, rows `extra` bytes longer than
// they need to be, every byte (padding too) random.
struct Borrowed {
    std::vector<uint8_t> bytes;
    ImageContext ctx{};

    Borrowed(int32_t width, int32_t height, int32_t format, int32_t extra, std::mt19937& rng) {
        int32_t stride = width * PictureBytesPerPixel(format) + extra;
        bytes.resize(static_cast<size_t>(stride) * height);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(rng());
        }
        pictureInit(&ctx, width, height, format, false, bytes.data());
        ctx.stride = stride;
    }
    // The same picture in bytes of its own.
    Borrowed(const Borrowed& other) : bytes(other.bytes), ctx(other.ctx) {
        ctx.pixels = bytes.data();
    }
    Borrowed& operator=(const Borrowed&) = delete;
};

// Alpha that is mostly 0 or 255, as drawn layers have it, and anything between.
void ShapeAlpha(Borrowed& picture, std::mt19937& rng) {
    if (picture.ctx.format != kFormatBgra32) {
        return;
    }
    for (int32_t y = 0; y < picture.ctx.height; ++y) {
        uint8_t* row = picture.ctx.pixels + static_cast<ptrdiff_t>(y) * picture.ctx.stride;
        for (int32_t x = 0; x < picture.ctx.width; ++x) {
            uint32_t pick = rng() % 3;
            row[x * 4 + 3] = pick == 0 ? 0 : pick == 1 ? 255 : row[x * 4 + 3];
        }
    }
}

// The bytes a record describes, from its first row to the end of its last
// stride, and its shape.
std::string Contents(const ImageContext& ctx) {
    std::string shape = std::to_string(ctx.width) + "x" + std::to_string(ctx.height) + " f" +
                        std::to_string(ctx.format) + " s" + std::to_string(ctx.stride) + ":";
    const uint8_t* pixels = PicturePixels(ctx);
    if (pixels == nullptr) {
        return shape + "none";
    }
    return shape + std::string(reinterpret_cast<const char*>(pixels),
                               static_cast<size_t>(ctx.stride) * ctx.height);
}

// Runs `check` once for every instruction set the vector kernels were built
// for and this processor runs, each picked in turn as the first call would.
template <class Check>
void OnEveryInstructionSet(Check check) {
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        check();
    }
    hwy::SetSupportedTargetsForTest(0);
}

// Where the scaled picture goes.
enum class Target {
    kBorrowedSameSize,   // a borrowed record of the requested size, full of old bytes
    kOwnedEmpty,         // an empty record that takes a new block (rows rounded)
    kOwnedOtherSize,     // an owned picture of another size, replaced
    kInPlace,            // dst null: the source itself is scaled
    kSamePixelsAsSource  // another record over the source's own pixels
};

struct ScaleCase {
    int32_t srcWidth, srcHeight, format, srcExtra;
    int32_t width, height;
    Target target;
    int32_t dstExtra;
    bool flip;
};

std::string Describe(const ScaleCase& c) {
    return std::to_string(c.srcWidth) + "x" + std::to_string(c.srcHeight) + " f" +
           std::to_string(c.format) + " +" + std::to_string(c.srcExtra) + " -> " +
           std::to_string(c.width) + "x" + std::to_string(c.height) + " target " +
           std::to_string(static_cast<int>(c.target)) + " +" + std::to_string(c.dstExtra) +
           (c.flip ? " flipped" : "");
}

// Runs one scale with `scale` on a private copy of the case's pictures and
// returns the result and the destination's bytes.
template <class Scale>
std::string RunScale(const ScaleCase& c, const Borrowed& source, const Borrowed& oldTarget,
                     Scale scale) {
    Borrowed src(source);
    Borrowed dst(oldTarget);
    ImageContext owned{};
    owned.alignRows = 1;
    ImageContext* target = nullptr;
    switch (c.target) {
        case Target::kBorrowedSameSize:
            target = &dst.ctx;
            break;
        case Target::kOwnedEmpty:
            target = &owned;
            break;
        case Target::kOwnedOtherSize:
            EXPECT_TRUE(pictureCreate(&owned, c.width + 3, c.height + 1, c.format));
            target = &owned;
            break;
        case Target::kInPlace:
            target = nullptr;
            break;
        case Target::kSamePixelsAsSource:
            dst.ctx = src.ctx;
            target = &dst.ctx;
            break;
    }
    bool ok = scale(&src.ctx, c.width, c.height, target, c.flip);
    const ImageContext& result = target == nullptr ? src.ctx : *target;
    std::string contents = (ok ? "ok " : "failed ") + Contents(result);
    if (target != &dst.ctx && target != nullptr) {
        contents += " | source " + Contents(src.ctx);
    }
    pictureFree(&owned);
    return contents;
}

TEST(PictureRoutinesExact, ScaleMatchesThePlainRoutine) {
    std::vector<ScaleCase> cases = {
        // The camera's own sizes: the frame doubled, copied, halved, flipped.
        {320, 240, kFormatBgr24, 0, 640, 480, Target::kBorrowedSameSize, 0, true},
        {320, 240, kFormatBgr24, 0, 320, 240, Target::kBorrowedSameSize, 0, true},
        {320, 240, kFormatBgr24, 0, 320, 240, Target::kBorrowedSameSize, 0, false},
        {640, 480, kFormatBgr24, 0, 320, 240, Target::kBorrowedSameSize, 0, false},
        {320, 240, kFormatBgr24, 0, 641, 479, Target::kBorrowedSameSize, 1, true},
        {320, 240, kFormatBgr24, 0, 161, 121, Target::kBorrowedSameSize, 3, true},
        {320, 240, kFormatBgra32, 8, 128, 96, Target::kBorrowedSameSize, 0, false},
        // One pixel and one row, both ways.
        {1, 1, kFormatBgr24, 0, 9, 7, Target::kBorrowedSameSize, 1, false},
        {9, 7, kFormatBgra32, 2, 1, 1, Target::kBorrowedSameSize, 3, true},
        {13, 1, kFormatRgb565, 1, 29, 3, Target::kOwnedEmpty, 0, false},
        // Every kind of destination.
        {37, 23, kFormatBgr24, 5, 75, 45, Target::kOwnedEmpty, 0, true},
        {37, 23, kFormatBgr24, 5, 75, 45, Target::kOwnedOtherSize, 0, false},
        {37, 23, kFormatBgra32, 3, 19, 11, Target::kInPlace, 0, true},
        {37, 23, kFormatBgr24, 1, 37, 23, Target::kSamePixelsAsSource, 0, false},
        {37, 23, kFormatBgr24, 1, 37, 23, Target::kSamePixelsAsSource, 0, true},
        // Rows sampled by shuffles: halved in every pixel size, rows just long
        // enough for one piece or one window, and pixels a little too far
        // apart for a window.
        {640, 480, kFormatBgr24, 0, 320, 240, Target::kBorrowedSameSize, 0, true},
        {202, 9, kFormatBgra32, 4, 101, 5, Target::kBorrowedSameSize, 2, false},
        {98, 5, kFormatRgb565, 2, 49, 3, Target::kOwnedEmpty, 0, false},
        {200, 3, kFormatReserved5, 1, 100, 2, Target::kBorrowedSameSize, 1, true},
        {11, 4, kFormatBgr24, 0, 6, 2, Target::kBorrowedSameSize, 0, false},
        {11, 4, kFormatBgr24, 0, 17, 2, Target::kBorrowedSameSize, 0, false},
        {33, 4, kFormatReserved5, 3, 16, 2, Target::kBorrowedSameSize, 0, false},
        {330, 2, kFormatBgr24, 1, 150, 2, Target::kBorrowedSameSize, 0, false},
        {330, 2, kFormatBgra32, 1, 160, 2, Target::kBorrowedSameSize, 0, true},
        {160, 120, kFormatBgr24, 0, 321, 241, Target::kBorrowedSameSize, 3, true},
        // The same widths in another pixel size, one after the other.
        {64, 4, kFormatBgr24, 0, 32, 2, Target::kBorrowedSameSize, 0, false},
        {64, 4, kFormatBgra32, 0, 32, 2, Target::kBorrowedSameSize, 0, false},
    };
    // And random ones, in every format.
    std::mt19937 rng(20261213);
    const Target targets[] = {Target::kBorrowedSameSize, Target::kOwnedEmpty,
                              Target::kOwnedOtherSize, Target::kInPlace};
    for (int i = 0; i < 60; ++i) {
        ScaleCase c{};
        c.srcWidth = 1 + static_cast<int32_t>(rng() % 90);
        c.srcHeight = 1 + static_cast<int32_t>(rng() % 50);
        c.format = static_cast<int32_t>(rng() % kPictureFormatCount);
        c.srcExtra = static_cast<int32_t>(rng() % 7);
        c.width = 1 + static_cast<int32_t>(rng() % 200);
        c.height = 1 + static_cast<int32_t>(rng() % 70);
        c.target = targets[rng() % 4];
        c.dstExtra = static_cast<int32_t>(rng() % 6);
        c.flip = rng() % 2 != 0;
        cases.push_back(c);
    }
    OnEveryInstructionSet([&] {
        // One plan kept from each scale to the next, as the camera keeps it:
        // made anew whenever the widths or the pixel size change, and taken
        // as it is by a case scaled a second time.
        ScalePlan kept;
        const auto withFreshPlan = [](ImageContext* src, int32_t width, int32_t height,
                                      ImageContext* dst, bool flip) {
            return pictureScale(src, width, height, dst, flip);
        };
        const auto withKeptPlan = [&kept](ImageContext* src, int32_t width, int32_t height,
                                          ImageContext* dst, bool flip) {
            return pictureScale(src, width, height, dst, flip, kept);
        };
        for (const ScaleCase& c : cases) {
            SCOPED_TRACE(Describe(c));
            std::mt19937 pixels(static_cast<uint32_t>(c.srcWidth * 7919 + c.width));
            Borrowed source(c.srcWidth, c.srcHeight, c.format, c.srcExtra, pixels);
            Borrowed oldTarget(c.width, c.height, c.format, c.dstExtra, pixels);
            const std::string plain = RunScale(c, source, oldTarget, reference::pictureScale);
            for (const std::string& fast : {RunScale(c, source, oldTarget, withFreshPlan),
                                            RunScale(c, source, oldTarget, withKeptPlan),
                                            RunScale(c, source, oldTarget, withKeptPlan)}) {
                ASSERT_EQ(fast.size(), plain.size());
                EXPECT_TRUE(fast == plain)
                    << "first difference at byte "
                    << std::mismatch(fast.begin(), fast.end(), plain.begin()).first - fast.begin();
            }
        }
    });
}

struct BlendCase {
    int32_t dstWidth, dstHeight, dstFormat, dstExtra;
    int32_t srcWidth, srcHeight, srcFormat, srcExtra;
    int32_t dstX, dstY, srcX, srcY, width, height;
};

TEST(PictureRoutinesExact, BlendMatchesThePlainRoutine) {
    std::vector<BlendCase> cases = {
        // The camera's layer over its frame, at the start and inside.
        {320, 240, kFormatBgr24, 0, 128, 96, kFormatBgra32, 0, 0, 0, 0, 0, 128, 96},
        {320, 240, kFormatBgr24, 0, 128, 96, kFormatBgr24, 0, 10, 20, 0, 0, 128, 96},
        {320, 240, kFormatBgr24, 0, 319, 239, kFormatBgra32, 0, 1, 1, 0, 0, 319, 239},
        // Clipped on every side, and with negative starts.
        {33, 17, kFormatBgra32, 3, 40, 20, kFormatBgra32, 1, -5, -2, 3, 0, 60, 60},
        {33, 17, kFormatBgra32, 1, 40, 20, kFormatBgr24, 2, 20, 9, -4, 0, 60, 60},
        {33, 17, kFormatBgr24, 2, 7, 5, kFormatBgra32, 3, 30, 15, 0, 0, 7, 5},
        // Nothing left, and pairs that are not drawn.
        {33, 17, kFormatBgr24, 0, 7, 5, kFormatBgra32, 0, 0, 0, 0, 0, 0, 5},
        {33, 17, kFormatRgb565, 0, 7, 5, kFormatBgr24, 0, 0, 0, 0, 0, 7, 5},
        {33, 17, kFormatBgr24, 0, 7, 5, kFormatRgb565, 0, 0, 0, 0, 0, 7, 5},
        // Rows of whole vectors that end where the picture's bytes end.
        {33, 17, kFormatBgr24, 0, 32, 17, kFormatBgra32, 0, 1, 0, 0, 0, 32, 17},
        {65, 3, kFormatBgr24, 0, 64, 3, kFormatBgra32, 0, 1, 0, 0, 0, 64, 3},
        // Single pixels and rows of one pixel, where vector code has only a tail.
        {1, 1, kFormatBgr24, 0, 1, 1, kFormatBgra32, 0, 0, 0, 0, 0, 1, 1},
        {1, 9, kFormatBgra32, 3, 1, 9, kFormatBgra32, 0, 0, 0, 0, 0, 1, 9},
    };
    std::mt19937 rng(1213);
    const int32_t formats[] = {kFormatBgra32, kFormatBgr24};
    for (int i = 0; i < 40; ++i) {
        BlendCase c{};
        c.dstWidth = 1 + static_cast<int32_t>(rng() % 150);
        c.dstHeight = 1 + static_cast<int32_t>(rng() % 30);
        c.dstFormat = formats[rng() % 2];
        c.dstExtra = static_cast<int32_t>(rng() % 5);
        c.srcWidth = 1 + static_cast<int32_t>(rng() % 150);
        c.srcHeight = 1 + static_cast<int32_t>(rng() % 30);
        c.srcFormat = formats[rng() % 2];
        c.srcExtra = static_cast<int32_t>(rng() % 5);
        c.dstX = static_cast<int32_t>(rng() % 40) - 10;
        c.dstY = static_cast<int32_t>(rng() % 10) - 3;
        c.srcX = static_cast<int32_t>(rng() % 20) - 5;
        c.srcY = static_cast<int32_t>(rng() % 6) - 2;
        c.width = static_cast<int32_t>(rng() % 160);
        c.height = static_cast<int32_t>(rng() % 35);
        cases.push_back(c);
    }
    const uint8_t opacities[] = {0, 1, 127, 200, 254, 255};
    OnEveryInstructionSet([&] {
        for (const BlendCase& c : cases) {
            for (uint8_t opacity : opacities) {
                SCOPED_TRACE(std::to_string(c.dstWidth) + "x" + std::to_string(c.dstHeight) + " f" +
                             std::to_string(c.dstFormat) + " under " + std::to_string(c.srcWidth) +
                             "x" + std::to_string(c.srcHeight) + " f" +
                             std::to_string(c.srcFormat) + " at " + std::to_string(c.dstX) + "," +
                             std::to_string(c.dstY) + " from " + std::to_string(c.srcX) + "," +
                             std::to_string(c.srcY) + " size " + std::to_string(c.width) + "x" +
                             std::to_string(c.height) + " opacity " + std::to_string(opacity));
                std::mt19937 pixels(static_cast<uint32_t>(c.dstWidth * 31 + c.srcWidth + opacity));
                Borrowed dst(c.dstWidth, c.dstHeight, c.dstFormat, c.dstExtra, pixels);
                Borrowed src(c.srcWidth, c.srcHeight, c.srcFormat, c.srcExtra, pixels);
                ShapeAlpha(dst, pixels);
                ShapeAlpha(src, pixels);
                Borrowed fastDst(dst);
                Borrowed plainDst(dst);
                bool fast = pictureBlend(&fastDst.ctx, c.dstX, c.dstY, &src.ctx, c.srcX, c.srcY,
                                         c.width, c.height, opacity);
                bool plain = reference::pictureBlend(&plainDst.ctx, c.dstX, c.dstY, &src.ctx,
                                                     c.srcX, c.srcY, c.width, c.height, opacity);
                EXPECT_EQ(fast, plain);
                EXPECT_TRUE(fastDst.bytes == plainDst.bytes);
            }
        }
    });
}

// A picture laid over itself, shifted, or read as another format over the same
// bytes: each pixel sees what the pixels before it wrote.
TEST(PictureRoutinesExact, BlendOverItsOwnBytesMatchesThePlainRoutine) {
    struct Case {
        int32_t srcFormat;
        int32_t dstX, dstY, srcX, srcY;
    };
    const Case cases[] = {
        {kFormatBgr24, 1, 0, 0, 0},  {kFormatBgr24, 0, 0, 1, 0},  {kFormatBgr24, 3, 1, 0, 0},
        {kFormatBgra32, 0, 0, 0, 0}, {kFormatBgra32, 2, 0, 0, 1}, {kFormatBgra32, 20, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (uint8_t opacity : {uint8_t{100}, uint8_t{255}}) {
            SCOPED_TRACE("format " + std::to_string(c.srcFormat) + " from " +
                         std::to_string(c.srcX) + "," + std::to_string(c.srcY) + " to " +
                         std::to_string(c.dstX) + "," + std::to_string(c.dstY) + " opacity " +
                         std::to_string(opacity));
            std::mt19937 pixels(7);
            Borrowed picture(64, 6, kFormatBgr24, 0, pixels);
            Borrowed fast(picture);
            Borrowed plain(picture);
            for (Borrowed* dst : {&fast, &plain}) {
                ImageContext src = dst->ctx;
                if (c.srcFormat == kFormatBgra32) {
                    pictureInit(&src, 48, 4, kFormatBgra32, false, dst->bytes.data());
                }
                bool drawn = dst == &fast ? pictureBlend(&dst->ctx, c.dstX, c.dstY, &src, c.srcX,
                                                         c.srcY, 60, 5, opacity)
                                          : reference::pictureBlend(&dst->ctx, c.dstX, c.dstY, &src,
                                                                    c.srcX, c.srcY, 60, 5, opacity);
                EXPECT_TRUE(drawn);
            }
            EXPECT_TRUE(fast.bytes == plain.bytes);
        }
    }
}

}  // namespace
}  // namespace zo
