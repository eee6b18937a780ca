#include "picture/resample/WeightTable.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zo::resample {
namespace {

Filter Named(const char* name) {
    Filter f;
    EXPECT_TRUE(FindFilter(name, &f));
    return f;
}

int Sum(const WeightEntry& e) {
    return std::accumulate(e.weights.begin(), e.weights.end(), 0);
}

// Halving 100 pixels with "triangle": the kernel is stretched to two source
// pixels, so each sample blends the pixels within two source pixels of its
// centre; the entries at the edges lose their outer tap and the rounding
// error goes to the tap under the centre.
TEST(WeightTableTest, HalvingWithTriangleBlendsFourPixelsAndRepairsTheEdges) {
    std::vector<WeightEntry> table;
    SampleGrid grid{1.0, 2.0, 50};
    ASSERT_TRUE(BuildWeightTable(Named("triangle"), 2.0, 2.0, grid, 100, true, &table));
    ASSERT_EQ(table.size(), 50u);
    for (const WeightEntry& e : table) {
        EXPECT_EQ(Sum(e), kWeightOne);
    }
    EXPECT_EQ(table[10].first, 19);
    EXPECT_EQ(table[10].weights, (std::vector<int16_t>{2048, 6144, 6144, 2048}));
    // .75, .75, .25 scaled by 16384 / 1.75 round to 7022, 7022, 2341 (one too
    // many); the tap under the centre (c = 1.0, pixel 1) gives it back.
    EXPECT_EQ(table[0].first, 0);
    EXPECT_EQ(table[0].weights, (std::vector<int16_t>{7022, 7021, 2341}));
    EXPECT_EQ(table[49].first, 97);
    EXPECT_EQ(table[49].weights, (std::vector<int16_t>{2341, 7022, 7021}));
}

TEST(WeightTableTest, EntriesSumToOneForEveryFilterAndScale) {
    int count = 0;
    const FilterRecord* rows = FilterTable(&count);
    for (int i = 0; i < count; ++i) {
        for (const double scale : {0.3, 0.5, 1.0, 1.7, 4.0}) {
            const Filter f = Filter(&rows[i]).Windowed(
                rows[i].needsWindow ? FindFilterRecord("blackman") : nullptr);
            const double fs = std::max(1.0 / scale, 1.0);
            const double support = std::max(fs * f.support(), 0.5);
            std::vector<WeightEntry> table;
            SampleGrid grid{0.5 / scale, 1.0 / scale, static_cast<int>(37 * scale)};
            ASSERT_TRUE(BuildWeightTable(f, fs, support, grid, 37, true, &table))
                << rows[i].name << " " << scale;
            for (const WeightEntry& e : table) {
                ASSERT_EQ(Sum(e), kWeightOne) << rows[i].name << " " << scale;
                ASSERT_GE(e.first, 0);
                ASSERT_LE(e.first + static_cast<int>(e.weights.size()), 37);
            }
        }
    }
}

TEST(WeightTableTest, ZeroTrimmingAndTheAllZeroFallback) {
    const struct {
        const char* filter;
        double support;
        double centre;
        bool trim;
        int first;
        std::vector<int16_t> weights;
    } cases[] = {
        // An aligned unit-scale triangle has a zero tap after the centre.
        {"triangle", 1.0, 3.5, false, 3, {16384, 0}},
        {"triangle", 1.0, 3.5, true, 3, {16384}},
        // Zeros before the first non-zero weight go too.
        {"catrom", 2.0, 3.5, true, 3, {16384}},
        {"catrom", 2.0, 3.5, false, 2, {0, 16384, 0, 0}},
        // The point kernel misses a centre that sits exactly on a pixel edge:
        // every weight is 0, so the entry takes the middle tap whole.
        {"point", 0.5, 3.0, true, 3, {16384}},
        {"point", 1.5, 3.0, false, 2, {16384, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<WeightEntry> table;
        ASSERT_TRUE(BuildWeightTable(Named(c.filter), 1.0, c.support, SampleGrid{c.centre, 1, 1},
                                     10, c.trim, &table));
        EXPECT_EQ(table[0].first, c.first) << c.filter << " " << c.centre;
        EXPECT_EQ(table[0].weights, c.weights) << c.filter << " " << c.centre;
    }
}

double NearlyCancelling(double x, const FilterParams&) {
    return x < 0 ? 1.0 : -0.99;
}

TEST(WeightTableTest, FailsWhenAWeightDoesNotFitOrNoTapIsLeft) {
    const FilterRecord record{"cancel", NearlyCancelling, 1.0,     1.0, false, false,
                              false,    nullptr,          nullptr, {}};
    std::vector<WeightEntry> table;
    // Weights of 1 and -0.99 sum to 0.01: scaled, they leave 16 bits.
    EXPECT_FALSE(
        BuildWeightTable(Filter(&record), 1.0, 1.0, SampleGrid{5.0, 1, 1}, 10, true, &table));
    EXPECT_TRUE(table.empty());
    // A sample whose taps all lie beyond the source has none.
    EXPECT_FALSE(
        BuildWeightTable(Named("triangle"), 1.0, 1.0, SampleGrid{15.0, 1, 1}, 10, true, &table));
    EXPECT_FALSE(
        BuildWeightTable(Named("triangle"), 1.0, 1.0, SampleGrid{-5.0, 1, 1}, 10, true, &table));
}

}  // namespace
}  // namespace zo::resample
