// The zoom's passes against the scanline passes they replaced
// (testsupport/resample/ReferenceZoom): every byte of the destination, rows'
// padding included, must come out the same.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "picture/resample/MemoryPic.h"
#include "picture/resample/Zoom.h"
#include "testsupport/resample/ReferenceZoom.h"

namespace zo::resample {
namespace {

// A block of `bytesPerPixel` bytes a pixel with a few bytes of padding after
// every row, filled with noise (padding included).
struct Block {
    int width;
    int height;
    int bytesPerPixel;
    int stride;
    std::vector<uint8_t> bytes;

    Block(int w, int h, int bpp, unsigned seed)
        : width(w), height(h), bytesPerPixel(bpp), stride(w * bpp + 5) {
        bytes.resize(static_cast<std::size_t>(stride) * h);
        std::mt19937 rng(seed);
        for (uint8_t& b : bytes) {
            b = static_cast<uint8_t>(rng());
        }
    }
    MemoryPic Pic() { return MemoryPic(bytes.data(), width, height, bytesPerPixel, stride); }
};

Filter Named(const std::string& name) {
    Filter f;
    EXPECT_TRUE(FindFilter(name, &f)) << name;
    if (f.needsWindow()) {
        f = f.Windowed(FindFilterRecord("blackman"));
    }
    return f;
}

struct ZoomRequest {
    Window srcWindow;
    Window dstWindow;
    ZoomOptions options;
};

// Zooms the same source into two equal destinations, once with the library and
// once with the reference; both must draw, and every byte must agree.
void ExpectSameBytes(const Block& source, Block dst, const Filter& filter, const ZoomRequest& run,
                     const std::string& what) {
    Block src = source;
    Block expected = dst;
    MemoryPic in = src.Pic();
    MemoryPic out = dst.Pic();
    MemoryPic reference = expected.Pic();
    const bool ok = Zoom(in, run.srcWindow, out, run.dstWindow, filter, filter, run.options);
    const bool refOk =
        reference::Zoom(in, run.srcWindow, reference, run.dstWindow, filter, filter, run.options);
    ASSERT_TRUE(refOk) << what;
    ASSERT_TRUE(ok) << what;
    ASSERT_TRUE(dst.bytes == expected.bytes) << what;
    ASSERT_TRUE(src.bytes == source.bytes) << what << ": source written";
}

// Every filter of the table, shrinking and enlarging by odd factors (many
// taps, one tap, entries cut short at the edges), both pass orders, one and
// three and four bytes a pixel, with and without dropping zero weights.
TEST(ZoomReferenceTest, EveryFilterGivesTheBytesOfTheScanlinePasses) {
    struct Size {
        int sw, sh, dw, dh;
    };
    const Size sizes[] = {{37, 23, 17, 11}, {17, 11, 41, 29}, {13, 9, 13, 9}, {301, 3, 4, 5},
                          {5, 3, 61, 2},    {1, 1, 3, 3},     {2, 7, 1, 1},   {64, 48, 31, 95}};
    int count = 0;
    const FilterRecord* table = FilterTable(&count);
    unsigned seed = 1;
    for (int f = 0; f < count; ++f) {
        const Filter filter = Named(table[f].name);
        for (const Size& s : sizes) {
            for (const int bpp : {1, 3, 4}) {
                for (const PassOrder order : {PassOrder::kXFirst, PassOrder::kYFirst}) {
                    const Block src(s.sw, s.sh, bpp, ++seed);
                    const Block dst(s.dw, s.dh, bpp, ++seed);
                    ZoomRequest run{MakeWindow(0, 0, s.sw, s.sh), MakeWindow(0, 0, s.dw, s.dh), {}};
                    run.options.order = order;
                    run.options.trimZeros = (seed & 2) != 0;
                    run.options.simplify = (seed & 4) != 0;
                    ExpectSameBytes(src, dst, filter, run,
                                    std::string(table[f].name) + " " + std::to_string(s.sw) + "x" +
                                        std::to_string(s.sh) + " to " + std::to_string(s.dw) + "x" +
                                        std::to_string(s.dh) + " bpp " + std::to_string(bpp) +
                                        (order == PassOrder::kXFirst ? " x first" : " y first"));
                }
            }
        }
    }
}

// Windows inside both pictures, one hanging over the destination's edge so
// that the zoom clips it, and the application's sizes.
TEST(ZoomReferenceTest, WindowsAndCommonSizesGiveTheSameBytes) {
    struct Case {
        int sw, sh, dw, dh;
        Window srcWindow;
        Window dstWindow;
    };
    const Case cases[] = {
        {40, 30, 50, 40, MakeWindow(3, 5, 29, 17), MakeWindow(7, 2, 33, 31)},
        {40, 30, 50, 40, MakeWindow(0, 0, 40, 30), MakeWindow(-9, 30, 71, 23)},
        {640, 480, 320, 240, MakeWindow(0, 0, 640, 480), MakeWindow(0, 0, 320, 240)},
        {320, 240, 640, 480, MakeWindow(0, 0, 320, 240), MakeWindow(0, 0, 640, 480)},
    };
    unsigned seed = 100;
    for (const char* name : {"triangle", "box", "catrom", "sinc", "mitchell", "gaussian"}) {
        for (const Case& c : cases) {
            const Block src(c.sw, c.sh, 3, ++seed);
            const Block dst(c.dw, c.dh, 3, ++seed);
            ZoomRequest run{c.srcWindow, c.dstWindow, {}};
            run.options.simplify = true;
            ExpectSameBytes(
                src, dst, Named(name), run,
                std::string(name) + " " + std::to_string(c.sw) + " to " + std::to_string(c.dw));
        }
    }
}

// A sharpening kernel whose weights, each within 16 bits even where the
// picture's edges cut an entry short, add up to 4.8 times one. On a
// checkerboard the x pass clamps every value and the y pass's sums pass 2^31,
// where the scanline passes saturate: the zoom must still give their bytes.
double Sharpen(double x, const FilterParams&) {
    const double a = x < 0 ? -x : x;
    if (a < 0.5) {
        return 1.9;
    }
    if (a < 1.5) {
        return -0.45;
    }
    if (a < 2.5) {
        return 0.5;
    }
    return a < 3.5 ? -0.5 : 0.0;
}

TEST(ZoomReferenceTest, SumsBeyondThirtyTwoBitsSaturateAsBefore) {
    const FilterRecord record{"sharpen", Sharpen, 3.5,     1.0,     false,
                              false,     false,   nullptr, nullptr, {}};
    const Filter filter(&record);
    for (const int bpp : {1, 3}) {
        Block src(12, 12, bpp, 1);
        for (int y = 0; y < 12; ++y) {
            for (int x = 0; x < 12 * bpp; ++x) {
                src.bytes[static_cast<std::size_t>(y) * src.stride + x] =
                    ((x / bpp + y) % 2 == 0) ? 255 : 0;
            }
        }
        for (const PassOrder order : {PassOrder::kXFirst, PassOrder::kYFirst}) {
            ZoomRequest run{MakeWindow(0, 0, 12, 12), MakeWindow(0, 0, 12, 12), {}};
            run.options.order = order;
            ExpectSameBytes(src, Block(12, 12, bpp, 2), filter, run,
                            "checkerboard bpp " + std::to_string(bpp));
        }
    }
}

}  // namespace
}  // namespace zo::resample
