/*
 * Checks the filter table against what its kernels actually compute, treating the table as
 * read-only data shared by all tests. Names must resolve only when they match exactly, and each
 * row's flags must agree with sampled kernel values. The piecewise polynomial kernels must
 * interpolate, summing to one and joining without jumps. The special-function kernels are compared
 * with standard-library references, and windowing and parameter printing are checked as the header
 * describes them.
 */
#include "picture/resample/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace zo::resample {
namespace {

// Uses a non-fatal expectation, so a missing name is reported with the name and the test goes on.
Filter Named(const char* name) {
    Filter f;
    EXPECT_TRUE(FindFilter(name, &f)) << name;
    return f;
}

TEST(FilterTest, EveryRowIsFoundByItsExactNameOnly) {
    int count = 0;
    const FilterRecord* rows = FilterTable(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(FindFilterRecord(rows[i].name), &rows[i]);
        // A trailing space must not match, so lookup neither trims nor matches by prefix.
        EXPECT_EQ(FindFilterRecord(std::string(rows[i].name) + " "), nullptr);
    }
    Filter f;
    // Lookup is case-sensitive.
    EXPECT_FALSE(FindFilter("Triangle", &f));
    EXPECT_FALSE(FindFilter("", &f));
    // Failed lookups leave the filter untouched, so its record stays null.
    EXPECT_EQ(f.record(), nullptr);
}

// A row flagged cardinal must be 1 at 0 and 0 at every other integer; a row
// flagged unit-range must stay within 0..1, and one not so flagged must leave it.
TEST(FilterTest, FlagsMatchWhatTheKernelsDo) {
    int count = 0;
    const FilterRecord* rows = FilterTable(&count);
    for (int i = 0; i < count; ++i) {
        const Filter f(&rows[i]);
        SCOPED_TRACE(rows[i].name);
        if (rows[i].cardinal) {
            EXPECT_NEAR(f(0.0), 1.0, 1e-12);
            for (int k = 1; k <= 5; ++k) {
                EXPECT_NEAR(f(k), 0.0, 1e-12) << k;
                EXPECT_NEAR(f(-k), 0.0, 1e-12) << -k;
            }
        }
        bool inside = true;
        // Samples every 0.01 over -5..5. A row counts as unit-range only if no sample leaves 0..1
        // by more than 1e-12, so a row without the flag must really leave that range somewhere on
        // this grid.
        for (double x = -5.0; x <= 5.0; x += 0.01) {
            const double v = f(x);
            inside = inside && v >= -1e-12 && v <= 1.0 + 1e-12;
        }
        EXPECT_EQ(inside, rows[i].unitRange);
    }
}

// Interpolating kernels sampled at unit spacing sum to one wherever they are
// placed; this pins every coefficient of the piecewise polynomials.
TEST(FilterTest, PolynomialKernelsAreAPartitionOfUnity) {
    for (const char* name : {"box", "triangle", "quadratic", "cubic", "catrom", "mitchell"}) {
        const Filter f = Named(name);
        // Steps in sixteenths, which are exact in binary. Taps from -4 to 4 cover supports up to
        // 4. For example, triangle at x = 0.25 gives f(0.25) + f(-0.75) = 0.75 + 0.25 = 1.
        for (double x = 0.0; x < 1.0; x += 0.0625) {
            double sum = 0.0;
            for (int k = -4; k <= 4; ++k) {
                sum += f(x + k);
            }
            EXPECT_NEAR(sum, 1.0, 1e-12) << name << " at " << x;
        }
    }
}

TEST(FilterTest, PiecewiseKernelsAreContinuousAtTheirJoints) {
    const struct {
        const char* name;
        double joint;
    } cases[] = {{"triangle", 1.0}, {"quadratic", 0.5}, {"quadratic", 1.5},
                 {"cubic", 1.0},    {"cubic", 2.0},     {"catrom", 1.0},
                 {"catrom", 2.0},   {"mitchell", 1.0},  {"mitchell", 2.0}};
    for (const auto& c : cases) {
        const Filter f = Named(c.name);
        // Values 1e-9 either side of a joint may differ only by about slope times 2e-9, so a
        // tolerance of 1e-7 still catches a real step.
        EXPECT_NEAR(f(c.joint - 1e-9), f(c.joint + 1e-9), 1e-7) << c.name << " at " << c.joint;
    }
}

TEST(FilterTest, SpecialFunctionKernelsMatchReferenceValues) {
    constexpr double pi = std::numbers::pi;
    const Filter kaiser = Named("kaiser");
    const Filter bessel = Named("bessel");
    const Filter gaussian = Named("gaussian");
    const Filter sinc = Named("sinc");
    for (double x : {0.0, 0.1, 0.37, 0.5, 0.83, 0.99}) {
        // The reference assumes the row's parameter a is 6.5.
        const double a = 6.5;
        EXPECT_NEAR(kaiser(x),
                    std::cyl_bessel_i(0.0, a * std::sqrt(1 - x * x)) / std::cyl_bessel_i(0.0, a),
                    1e-6)
            << x;
    }
    EXPECT_NEAR(bessel(0.0), pi / 4, 1e-15);
    // Near zero the kernel must approach its limit of pi/4 rather than divide 0 by 0.
    EXPECT_NEAR(bessel(1e-7), pi / 4, 1e-9);
    // J1 is odd, so J1(-1.3 pi) / (2 * -1.3) equals J1(1.3 pi) / 2.6, and the kernel must be even.
    EXPECT_NEAR(bessel(-1.3), std::cyl_bessel_j(1.0, 1.3 * pi) / 2.6, 1e-12);
    // At 0.5, exp(-2x^2) * sqrt(2/pi) gives exp(-0.5) * sqrt(2/pi).
    EXPECT_NEAR(gaussian(0.5), std::exp(-0.5) * std::sqrt(2 / pi), 1e-15);
    // Outside its support the kernel is exactly zero, not merely small.
    EXPECT_EQ(gaussian(1.26), 0.0);
    // sin(pi/2) / (pi/2) = 2/pi.
    EXPECT_NEAR(sinc(0.5), 2 / pi, 1e-15);
}

TEST(FilterTest, WindowingStretchesTheWindowOverTheKernelsSupport) {
    Filter sinc = Named("sinc");
    ASSERT_TRUE(sinc.needsWindow());
    const Filter windowed = sinc.Windowed(FindFilterRecord("blackman"));
    EXPECT_FALSE(windowed.needsWindow());
    EXPECT_EQ(windowed.Name(), "sinc*blackman");
    // The windowed filter keeps sinc's support of 4, and the window is read at x / 4, so x = 3.9
    // samples blackman at 0.975.
    EXPECT_DOUBLE_EQ(windowed.support(), 4.0);
    const Filter blackman = Named("blackman");
    for (double x : {0.0, 0.7, 1.5, 2.25, 3.9}) {
        EXPECT_NEAR(windowed(x), sinc(x) * blackman(x / 4.0), 1e-15) << x;
    }
    EXPECT_EQ(windowed(4.5), 0.0);
}

TEST(FilterTest, ParameterisedRowsPrintTheirParameters) {
    for (const char* name : {"mitchell", "kaiser"}) {
        const FilterRecord* row = FindFilterRecord(name);
        ASSERT_NE(row->print, nullptr);
        char buffer[64] = {};
        // fmemopen is POSIX. Writing at most 63 bytes keeps a terminating zero in the zeroed
        // buffer.
        std::FILE* out = fmemopen(buffer, sizeof buffer - 1, "w");
        row->print(row->params, out);
        // Closing flushes the stream into the buffer before it is read.
        std::fclose(out);
        EXPECT_NE(std::string(buffer).find('='), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace zo::resample
