/*
 * Tests Zoom and PlanZoom on small three-byte pictures. Drawn results are checked against weights
 * computed exactly in floating point, against flat colour, and against hand-worked pixel
 * positions. Plans are checked for their simplification flag, pass order and clipped windows.
 * `Picture` owns its bytes and a MemoryPic view of them, `Noise` fills one from a seeded
 * generator, and `Named` looks a filter up and gives it a Blackman window when it needs one.
 * `ZoomWhole` zooms whole picture to whole picture with one filter on both axes.
 */
#include "picture/resample/Zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "picture/resample/MemoryPic.h"

namespace zo::resample {
namespace {

// Rows are packed with no padding (stride is width times 3). `pic` is declared after `pixels`, so
// the vector's buffer already exists when the view is built over it.
struct Picture {
    int width;
    int height;
    std::vector<uint8_t> pixels;  // blue, green, red
    MemoryPic pic;

    Picture(int w, int h, uint8_t fill = 0)
        : width(w),
          height(h),
          pixels(static_cast<std::size_t>(w) * h * 3, fill),
          pic(pixels.data(), w, h, 3, w * 3) {}
    // Channel `c` of pixel (x, y); by the field's comment, 0 is blue and 2 is red.
    uint8_t& at(int x, int y, int c) {
        return pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c];
    }
};

Picture Noise(int w, int h, unsigned seed) {
    Picture p(w, h);
    std::mt19937 rng(seed);
    for (uint8_t& b : p.pixels) {
        b = static_cast<uint8_t>(rng());
    }
    return p;
}

// A lookup failure is recorded by EXPECT_TRUE but the test goes on with a default Filter.
Filter Named(const char* name) {
    Filter f;
    EXPECT_TRUE(FindFilter(name, &f));
    if (f.needsWindow()) {
        f = f.Windowed(FindFilterRecord("blackman"));
    }
    return f;
}

// The weights of one axis straight from the definition, in floating point.
std::vector<std::vector<double>> ExactWeights(const Filter& f, int srcLength, int dstLength) {
    // Enlarging gives fs = 1, so the kernel keeps its width. Shrinking 100 to 50 gives s = 0.5 and
    // fs = 2, which doubles the kernel's reach in source pixels. The support never drops below
    // half a pixel, so every destination pixel gets at least one tap.
    const double s = static_cast<double>(dstLength) / srcLength;
    const double fs = std::max(1.0 / s, 1.0);
    const double support = std::max(fs * f.support(), 0.5);
    std::vector<std::vector<double>> w(dstLength, std::vector<double>(srcLength, 0.0));
    for (int d = 0; d < dstLength; ++d) {
        // Source pixel i has its centre at i + 0.5 in this frame. For 100 to 50, destination pixel
        // 0 maps to c = 1.0, the border between source pixels 0 and 1.
        const double c = (d + 0.5) / s;
        double sum = 0;
        for (int i = 0; i < srcLength; ++i) {
            // A tap lies strictly inside the support on the left and up to half a pixel past it on
            // the right. The kernel is evaluated at the distance divided by fs, and each row of
            // weights is then scaled to sum to one.
            if (i + 0.5 > c - support && i + 0.5 < c + support + 0.5) {
                w[d][i] = f(((i + 0.5) - c) / fs);
                sum += w[d][i];
            }
        }
        for (double& v : w[d]) {
            v /= sum;
        }
    }
    return w;
}

bool ZoomWhole(Picture& src, Picture& dst, const Filter& f, ZoomOptions options = {}) {
    return Zoom(src.pic, WholeWindow(src.pic), dst.pic, WholeWindow(dst.pic), f, f, options);
}

// The fixed-point passes must agree with the exact separable filter within one
// step of rounding, whichever pass runs first.
TEST(ZoomTest, TwoPassFilterMatchesTheExactFilter) {
    const struct {
        const char* filter;
        int sw, sh, dw, dh;
    } cases[] = {
        {"triangle", 100, 100, 50, 50}, {"triangle", 37, 23, 80, 41}, {"catrom", 64, 48, 29, 70},
        {"mitchell", 40, 40, 100, 17},  {"sinc", 50, 30, 21, 33},     {"gaussian", 33, 33, 66, 11},
        {"box", 90, 45, 30, 15},        {"cubic", 16, 16, 7, 5},
    };
    for (const auto& c : cases) {
        for (PassOrder order : {PassOrder::kXFirst, PassOrder::kYFirst}) {
            SCOPED_TRACE(std::string(c.filter) + " " + std::to_string(c.sw) + "x" +
                         std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                         std::to_string(c.dh) + (order == PassOrder::kXFirst ? " x" : " y"));
            Picture src = Noise(c.sw, c.sh, 7);
            Picture dst(c.dw, c.dh);
            const Filter f = Named(c.filter);
            ZoomOptions options;
            options.order = order;
            ASSERT_TRUE(ZoomWhole(src, dst, f, options));
            const auto wx = ExactWeights(f, c.sw, c.dw);
            const auto wy = ExactWeights(f, c.sh, c.dh);
            int worst = 0;
            for (int y = 0; y < c.dh; ++y) {
                for (int x = 0; x < c.dw; ++x) {
                    for (int ch = 0; ch < 3; ++ch) {
                        double v = 0;
                        for (int j = 0; j < c.sh; ++j) {
                            // Rows with no y weight add nothing, so they are skipped to keep the
                            // quadruple loop short.
                            if (wy[y][j] == 0) {
                                continue;
                            }
                            for (int i = 0; i < c.sw; ++i) {
                                v += wy[y][j] * wx[x][i] * src.at(i, j, ch);
                            }
                        }
                        // Clamping and rounding the exact value to a byte makes it comparable with
                        // the 8-bit output. The fixed-point passes may then differ by at most one.
                        const int expected =
                            static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
                        worst = std::max(worst, std::abs(expected - dst.at(x, y, ch)));
                    }
                }
            }
            EXPECT_LE(worst, 1);
        }
    }
}

// Weights summing to exactly one in fixed point keep a flat colour exactly,
// for every filter at every scale.
TEST(ZoomTest, FlatColourStaysExact) {
    int count = 0;
    const FilterRecord* rows = FilterTable(&count);
    for (int i = 0; i < count; ++i) {
        for (const auto& size : {std::pair{13, 7}, std::pair{40, 40}, std::pair{5, 90}}) {
            Picture src(20, 20);
            // All 400 pixels of the 20 by 20 source get the same colour, with channels at 255 and
            // 0 so that any overshoot or undershoot would show.
            for (int p = 0; p < 400; ++p) {
                src.pixels[p * 3] = 255;
                src.pixels[p * 3 + 1] = 17;
                src.pixels[p * 3 + 2] = 0;
            }
            Picture dst(size.first, size.second);
            ASSERT_TRUE(ZoomWhole(src, dst, Named(rows[i].name))) << rows[i].name;
            for (int p = 0; p < size.first * size.second; ++p) {
                ASSERT_EQ(dst.pixels[p * 3], 255) << rows[i].name;
                ASSERT_EQ(dst.pixels[p * 3 + 1], 17) << rows[i].name;
                ASSERT_EQ(dst.pixels[p * 3 + 2], 0) << rows[i].name;
            }
        }
    }
}

// Only the x axis's plan is checked. Whatever the plan decides, the drawn picture must equal the
// one drawn without simplification.
TEST(ZoomTest, SimplificationOnlyWhereItCannotChangeTheResult) {
    const struct {
        const char* filter;
        int src, dst;
        bool point;
    } cases[] = {
        {"triangle", 64, 64, true},   // aligned copy
        {"catrom", 64, 64, true},     // cardinal
        {"mitchell", 64, 64, false},  // not cardinal: it blurs even at scale 1
        {"triangle", 64, 128, false}, {"triangle", 64, 32, false},
        {"box", 64, 64, true},        {"point", 64, 200, true},
    };
    for (const auto& c : cases) {
        Picture src = Noise(c.src, 8, 3);
        Picture dst(c.dst, 8);
        ZoomOptions options;
        options.simplify = true;
        ZoomPlan plan;
        ASSERT_TRUE(PlanZoom(src.pic, WholeWindow(src.pic), dst.pic, WholeWindow(dst.pic),
                             Named(c.filter), Named(c.filter), options, &plan));
        EXPECT_EQ(plan.x.point, c.point) << c.filter << " " << c.src << " to " << c.dst;
        // Simplified or not, the picture is the one the full filter gives.
        Picture full(c.dst, 8);
        // `dst` receives the simplified result and `full` the unsimplified one; the two must agree
        // byte for byte.
        ASSERT_TRUE(ZoomWhole(src, dst, Named(c.filter), options));
        ASSERT_TRUE(ZoomWhole(src, full, Named(c.filter)));
        EXPECT_EQ(dst.pixels, full.pixels) << c.filter << " " << c.src << " to " << c.dst;
    }
}

// A triangle at scale 1 must reproduce the source exactly, with simplification on and off.
TEST(ZoomTest, SameSizeTriangleCopiesExactly) {
    Picture src = Noise(31, 17, 11);
    for (bool simplify : {true, false}) {
        Picture dst(31, 17);
        ZoomOptions options;
        options.simplify = simplify;
        ASSERT_TRUE(ZoomWhole(src, dst, Named("triangle"), options));
        EXPECT_EQ(dst.pixels, src.pixels);
    }
}

TEST(ZoomTest, PointSamplingTakesTheSourcePixelUnderEachCentre) {
    Picture src = Noise(6, 4, 5);
    Picture up(12, 8);
    ASSERT_TRUE(ZoomWhole(src, up, Named("point")));
    Picture down(3, 2);
    ASSERT_TRUE(ZoomWhole(src, down, Named("point")));
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 12; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Enlarging by 2 gives destination x the source pixel x / 2. Shrinking 6 to 3 puts
                // destination x's centre exactly on the border between source 2x and 2x + 1, and
                // the test expects the right-hand one.
                ASSERT_EQ(up.at(x, y, c), src.at(x / 2, y / 2, c));
                if (x < 3 && y < 2) {
                    ASSERT_EQ(down.at(x, y, c), src.at(2 * x + 1, 2 * y + 1, c));
                }
            }
        }
    }
}

TEST(ZoomTest, PassOrderFollowsTheCostOfEachOrder) {
    const struct {
        int sw, sh, dw, dh;
        bool xFirst;
    } cases[] = {
        // Shrinking an axis first is cheaper.
        {100, 10, 10, 100, true},
        {10, 100, 100, 10, false},
        {640, 480, 320, 240, false},  // equal cost: y first
        {320, 240, 640, 480, false},
    };
    for (const auto& c : cases) {
        Picture src(c.sw, c.sh);
        Picture dst(c.dw, c.dh);
        ZoomPlan plan;
        ASSERT_TRUE(PlanZoom(src.pic, WholeWindow(src.pic), dst.pic, WholeWindow(dst.pic),
                             Named("triangle"), Named("triangle"), {}, &plan));
        EXPECT_EQ(plan.xFirst, c.xFirst) << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh;
    }
}

// The destination starts filled with 77, so any byte the zoom should not touch still reads 77
// afterwards.
TEST(ZoomTest, WindowsPlaceTheResultAndClipToWhatTheSourceReaches) {
    Picture src = Noise(10, 10, 9);
    Picture dst(20, 20, 77);
    // A 4 by 3 region at (2, 5) copied to (11, 1) at the same size.
    ASSERT_TRUE(Zoom(src.pic, MakeWindow(2, 5, 4, 3), dst.pic, MakeWindow(11, 1, 4, 3),
                     Named("triangle"), Named("triangle"), {}));
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 11 && x < 15 && y >= 1 && y < 4;
            for (int c = 0; c < 3; ++c) {
                // The destination's (11, 1) corresponds to the source's (2, 5), hence the offsets
                // of -9 in x and +4 in y.
                ASSERT_EQ(dst.at(x, y, c), inside ? src.at(x - 9, y + 4, c) : 77) << x << "," << y;
            }
        }
    }

    // Square pixels give both axes the scale 2 of the height, so the 40-pixel
    // wide destination window is cut to what 10 source columns reach.
    Picture tall = Noise(10, 20, 4);
    // Scaling 10 by 20 to 40 by 40 asks for 4 in x and 2 in y, and square pixels take 2 for both
    // axes.
    Picture square(40, 40, 77);
    ZoomOptions options;
    options.squarePixels = true;
    ZoomPlan plan;
    ASSERT_TRUE(PlanZoom(tall.pic, WholeWindow(tall.pic), square.pic, WholeWindow(square.pic),
                         Named("triangle"), Named("triangle"), options, &plan));
    EXPECT_DOUBLE_EQ(plan.x.scale, 2.0);
    // The test expects an inclusive right corner of 20, and after drawing, column 21 onward keeps
    // the fill.
    EXPECT_EQ(plan.destination.x1, 20);
    ASSERT_TRUE(ZoomWhole(tall, square, Named("triangle"), options));
    EXPECT_EQ(square.at(21, 5, 0), 77);
    EXPECT_EQ(square.at(39, 39, 2), 77);
}

// The four refusals are: a one-byte destination for a three-byte source, a bare sinc that still
// needs a window, a source window wholly outside the 8 by 8 picture, and a destination window of
// width zero.
TEST(ZoomTest, RefusesWhatItCannotDraw) {
    Picture src = Noise(8, 8, 1);
    Picture dst(4, 4);
    std::vector<uint8_t> grey(16);
    MemoryPic one(grey.data(), 4, 4, 1, 4);
    Filter sinc;
    // `sinc` is fetched without `Named`, so it keeps its need for a window.
    ASSERT_TRUE(FindFilter("sinc", &sinc));
    EXPECT_FALSE(Zoom(src.pic, WholeWindow(src.pic), one, WholeWindow(one), Named("triangle"),
                      Named("triangle"), {}));
    EXPECT_FALSE(
        Zoom(src.pic, WholeWindow(src.pic), dst.pic, WholeWindow(dst.pic), sinc, sinc, {}));
    EXPECT_FALSE(Zoom(src.pic, MakeWindow(20, 20, 4, 4), dst.pic, WholeWindow(dst.pic),
                      Named("triangle"), Named("triangle"), {}));
    EXPECT_FALSE(Zoom(src.pic, WholeWindow(src.pic), dst.pic, MakeWindow(0, 0, 0, 4),
                      Named("triangle"), Named("triangle"), {}));
}

TEST(ZoomTest, OneChannelPicturesResampleToo) {
    std::vector<uint8_t> a(64, 200);
    std::vector<uint8_t> b(16, 0);
    MemoryPic src(a.data(), 8, 8, 1, 8);
    MemoryPic dst(b.data(), 4, 4, 1, 4);
    ASSERT_TRUE(
        Zoom(src, WholeWindow(src), dst, WholeWindow(dst), Named("catrom"), Named("catrom"), {}));
    // An 8 by 8 flat grey of 200 shrunk to 4 by 4 through Catmull-Rom must stay exactly 200.
    EXPECT_EQ(b, std::vector<uint8_t>(16, 200));
}

}  // namespace
}  // namespace zo::resample
