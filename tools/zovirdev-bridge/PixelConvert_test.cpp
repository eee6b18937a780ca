#include "tools/zovirdev-bridge/PixelConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace zo::bridge {
namespace {

struct Rgb {
    int r, g, b;
};

// The studio-range BT.601 matrix in floating point, written from the
// standard's coefficients (Kr 0.299, Kb 0.114; luma 219 steps, chroma 224),
// independently of the fixed-point code under test.
double ReferenceY(const Rgb& c) {
    return 16.0 + 219.0 * (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255.0;
}
double ReferenceCb(const Rgb& c) {
    const double y = (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255.0;
    return 128.0 + 224.0 * (c.b / 255.0 - y) / (2.0 * (1.0 - 0.114));
}
double ReferenceCr(const Rgb& c) {
    const double y = (0.299 * c.r + 0.587 * c.g + 0.114 * c.b) / 255.0;
    return 128.0 + 224.0 * (c.r / 255.0 - y) / (2.0 * (1.0 - 0.299));
}

std::vector<uint8_t> BgrRow(const std::vector<Rgb>& pixels) {
    std::vector<uint8_t> row;
    for (const Rgb& c : pixels) {
        row.push_back(static_cast<uint8_t>(c.b));
        row.push_back(static_cast<uint8_t>(c.g));
        row.push_back(static_cast<uint8_t>(c.r));
    }
    return row;
}

// The colours of a test card have published studio-range values; each pair
// of equal pixels must give exactly those.
TEST(PixelConvertTest, TestCardColoursGiveTheirStudioRangeValues) {
    struct Case {
        const char* name;
        Rgb colour;
        int y, cb, cr;
    };
    const Case cases[] = {
        {"black", {0, 0, 0}, 16, 128, 128},       {"white", {255, 255, 255}, 235, 128, 128},
        {"red", {255, 0, 0}, 82, 90, 240},        {"green", {0, 255, 0}, 145, 54, 34},
        {"blue", {0, 0, 255}, 41, 240, 110},      {"yellow", {255, 255, 0}, 210, 16, 146},
        {"cyan", {0, 255, 255}, 170, 166, 16},    {"magenta", {255, 0, 255}, 107, 202, 222},
        {"grey", {128, 128, 128}, 126, 128, 128},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bgr = BgrRow({c.colour, c.colour});
        uint8_t yuyv[4] = {};
        ConvertBgr(bgr.data(), 6, 2, 1, PixelLayout::kYuyv, yuyv, 4);
        EXPECT_NEAR(yuyv[0], c.y, 1) << c.name;
        EXPECT_EQ(yuyv[2], yuyv[0]) << c.name;
        EXPECT_NEAR(yuyv[1], c.cb, 1) << c.name;
        EXPECT_NEAR(yuyv[3], c.cr, 1) << c.name;
    }
}

// A noisy picture with padded rows on both sides: every luma byte within one
// step of the reference, every chroma byte within one step of the mean of the
// pair's reference chroma, and the padding untouched.
TEST(PixelConvertTest, YuyvFollowsTheReferenceOnANoisyPicture) {
    constexpr int kWidth = 64, kHeight = 24, kBgrStride = kWidth * 3 + 5, kOutStride = 64 * 2 + 12;
    std::mt19937 random(7);
    std::vector<uint8_t> bgr(kBgrStride * kHeight);
    for (uint8_t& byte : bgr) {
        byte = static_cast<uint8_t>(random());
    }
    std::vector<uint8_t> out(kOutStride * kHeight, 0xA5);
    ConvertBgr(bgr.data(), kBgrStride, kWidth, kHeight, PixelLayout::kYuyv, out.data(), kOutStride);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &bgr[y * kBgrStride + x * 3];
        return Rgb{p[2], p[1], p[0]};
    };
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = &out[y * kOutStride];
        for (int x = 0; x < kWidth; x += 2) {
            const Rgb a = pixel(x, y), b = pixel(x + 1, y);
            const uint8_t* q = row + x * 2;
            const double expected[4] = {ReferenceY(a), (ReferenceCb(a) + ReferenceCb(b)) / 2,
                                        ReferenceY(b), (ReferenceCr(a) + ReferenceCr(b)) / 2};
            for (int i = 0; i < 4; ++i) {
                ASSERT_LE(std::abs(q[i] - expected[i]), 1.0)
                    << "pixel " << x << "," << y << " byte " << i;
            }
        }
        for (int i = kWidth * 2; i < kOutStride; ++i) {
            ASSERT_EQ(row[i], 0xA5) << "padding of row " << y;
        }
    }
}

// An odd width still fills whole YUYV pairs: the last pixel is paired with
// itself, and nothing is written past the rounded-up row.
TEST(PixelConvertTest, OddWidthPairsTheLastPixelWithItself) {
    EXPECT_EQ(PackedStride(PixelLayout::kYuyv, 3), 8);
    std::vector<uint8_t> bgr = BgrRow({{0, 0, 0}, {0, 0, 0}, {255, 0, 0}});
    std::vector<uint8_t> out(8 + 4, 0xA5);
    ConvertBgr(bgr.data(), 9, 3, 1, PixelLayout::kYuyv, out.data(), 8);
    EXPECT_NEAR(out[4], 82, 1);
    EXPECT_NEAR(out[6], 82, 1);
    EXPECT_NEAR(out[5], 90, 1);
    EXPECT_NEAR(out[7], 240, 1);
    for (int i = 8; i < 12; ++i) {
        EXPECT_EQ(out[i], 0xA5);
    }
}

TEST(PixelConvertTest, FourByteLayoutsKeepTheColoursInTheirOrder) {
    std::vector<uint8_t> bgr = BgrRow({{10, 20, 30}, {200, 100, 50}});
    struct Case {
        PixelLayout layout;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {PixelLayout::kBgrx, {30, 20, 10, 255, 50, 100, 200, 255}},
        {PixelLayout::kRgbx, {10, 20, 30, 255, 200, 100, 50, 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackedStride(c.layout, 2), 8);
        std::vector<uint8_t> out(8);
        ConvertBgr(bgr.data(), 6, 2, 1, c.layout, out.data(), 8);
        EXPECT_EQ(out, c.expected) << LayoutName(c.layout);
    }
}

}  // namespace
}  // namespace zo::bridge
