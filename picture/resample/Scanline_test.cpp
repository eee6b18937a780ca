/*
 * Checks the scanline helpers by return value, by exact stderr text and against hand-computed
 * numbers. It covers byte sizes per kind and rejection of unknown kinds, a sweep of every kind
 * pair through filter, accumulate and shift, and the rounding, shifting and clamping of filtered
 * and accumulated values. Stderr is captured around the calls, so successes are checked to print
 * nothing and rejections to print the expected message.
 */
#include "picture/resample/Scanline.h"

#include <gtest/gtest.h>

#include <string>

namespace zo::resample {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Every valid kind in ascending order, matching the bytesPerPixel list position by position.
const int kKinds[] = {0, 1, 2, 4, 5, 6};

TEST(ScanlineTest, RowsTakeTheirKindsSize) {
    const int bytesPerPixel[] = {1, 2, 4, 4, 8, 16};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ScanlineBytesPerPixel(kKinds[i]), bytesPerPixel[i]);
    }
    // Gaps in the enum (3, 7) and values past its range (-1, 8) must each be refused with the kind
    // echoed.
    for (int bad : {-1, 3, 7, 8}) {
        Scanline row;
        CaptureStderr();
        EXPECT_FALSE(row.Alloc(bad, 4));
        EXPECT_EQ(GetCapturedStderr(),
                  "scanline_alloc: bad scanline type: " + std::to_string(bad) + "\n");
    }
    Scanline row;
    // Zero and Free check the kind before touching storage, so each prints its own line for kind
    // 3.
    row.ForceKindForTest(3);
    CaptureStderr();
    EXPECT_FALSE(row.Zero());
    EXPECT_FALSE(row.Free());
    EXPECT_EQ(GetCapturedStderr(),
              "scanline_zero: bad scanline type: 3\nscanline_free: bad scanline type: 3\n");
}

// Every pair of kinds goes through each operation; only the listed pairs may
// succeed, every other one names the operation and both kinds.
TEST(ScanlineTest, OnlyTheListedKindPairsCombine) {
    // Mirrors the pairs the library accepts. Any pair of kinds not named here must fail.
    const auto allowed = [](const char* op, int from, int to) {
        const std::string o = op;
        if (o == "filter") {
            return (from == 0 && to == 1) || (from == 4 && to == 5) || (from == 2 && to == 0) ||
                   (from == 6 && to == 4);
        }
        if (o == "accum") {
            return ((from == 0 || from == 1) && to == 2) || ((from == 4 || from == 5) && to == 6);
        }
        return (from == 2 && to == 0) || (from == 6 && to == 4);
    };
    // Two one-tap entries at index 0 stay inside the 2-pixel rows, so the filter can fail only on
    // its kind pair.
    std::vector<WeightEntry> weights(2, WeightEntry{0, {16384}});
    for (const char* op : {"filter", "accum", "shift"}) {
        for (int from : kKinds) {
            for (int to : kKinds) {
                Scanline in;
                Scanline out;
                ASSERT_TRUE(in.Alloc(from, 2));
                ASSERT_TRUE(out.Alloc(to, 2));
                CaptureStderr();
                bool ok = false;
                if (std::string(op) == "filter") {
                    ok = ScanlineFilter(weights, in, out, 8);
                } else if (std::string(op) == "accum") {
                    ok = ScanlineAccumulate(3, in, out);
                } else {
                    ok = ScanlineShift(in, out, 8);
                }
                const std::string err = GetCapturedStderr();
                EXPECT_EQ(ok, allowed(op, from, to)) << op << " " << from << " " << to;
                EXPECT_EQ(err, ok ? ""
                                  : "scanline_" + std::string(op) + ": bad type combination: " +
                                        std::to_string(from) + " & " + std::to_string(to) + "\n");
            }
        }
    }
}

TEST(ScanlineTest, FilterRoundsShiftsAndClamps) {
    // Byte to 16-bit: (3 * 100 * 16384 / 4 ... ) with rounding at bit shift - 1.
    Scanline bytes;
    Scanline shorts;
    ASSERT_TRUE(bytes.Alloc(kScanByte, 3));
    ASSERT_TRUE(shorts.Alloc(kScanShort, 2));
    bytes.bytes()[0] = 255;
    bytes.bytes()[1] = 3;
    bytes.bytes()[2] = 0;
    // The second entry starts at pixel 1: -16384 * 3 + 32767 * 0 = -49152. Adding 128 and shifting
    // by 8 floors to -192, a value only a signed 16-bit row can hold.
    std::vector<WeightEntry> w = {{0, {8192, 8192}}, {1, {-16384, 32767}}};
    ASSERT_TRUE(ScanlineFilter(w, bytes, shorts, 8));
    EXPECT_EQ(shorts.shorts()[0], (255 * 8192 + 3 * 8192 + 128) >> 8);
    EXPECT_EQ(shorts.shorts()[1], (-3 * 16384 + 128) >> 8);

    // 32-bit to byte: each input is shifted right by 8 and read as a signed
    // 16-bit number before weighting.
    Scanline longs;
    Scanline out;
    ASSERT_TRUE(longs.Alloc(kScanLong, 3));
    ASSERT_TRUE(out.Alloc(kScanByte, 3));
    // This loads as 12800. 12800 * 16384 >> 20 gives 200 back, so shift 20 undoes both the 64 and
    // the 16384 factors.
    longs.longs()[0] = 200 << 14;    // 200 at 14 bits
    longs.longs()[1] = 0x00FFFF00;   // reads as -1
    // This loads as -3200, so the sum is negative and the byte clamps to 0.
    longs.longs()[2] = -(50 << 14);  // negative: clamps to 0
    w = {{0, {16384}}, {1, {16384}}, {2, {16384}}};
    ASSERT_TRUE(ScanlineFilter(w, longs, out, 20));
    EXPECT_EQ(out.bytes()[0], 200);
    EXPECT_EQ(out.bytes()[1], 0);
    EXPECT_EQ(out.bytes()[2], 0);
    // This loads as 19200, and the result is 300 before clamping.
    longs.longs()[0] = 300 << 14;  // over 255: clamps
    ASSERT_TRUE(ScanlineFilter(w, longs, out, 20));
    EXPECT_EQ(out.bytes()[0], 255);

    // A table entry reaching past the input row is refused, not read.
    w = {{2, {8192, 8192}}};
    EXPECT_FALSE(ScanlineFilter(w, longs, out, 20));
}

TEST(ScanlineTest, AccumulateAndShiftRoundHalfUpWithArithmeticShift) {
    Scanline in;
    Scanline acc;
    Scanline out;
    ASSERT_TRUE(in.Alloc(kScanByte4, 1));
    ASSERT_TRUE(acc.Alloc(kScanLong4, 1));
    ASSERT_TRUE(out.Alloc(kScanByte4, 1));
    for (int c = 0; c < 4; ++c) {
        // Channel values 1, 11, 21 and 31. Weights 3 and then -1 leave exactly twice each value.
        in.bytes()[c] = static_cast<uint8_t>(10 * c + 1);
    }
    ASSERT_TRUE(acc.Zero());
    ASSERT_TRUE(ScanlineAccumulate(3, in, acc));
    ASSERT_TRUE(ScanlineAccumulate(-1, in, acc));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(acc.longs()[c], 2 * (10 * c + 1));
    }
    const struct {
        int32_t value;
        int shift;
        int expected;
    } cases[] = {{3, 1, 2}, {2, 2, 1}, {1, 2, 0}, {-3, 1, 0}, {511, 1, 255}, {255 << 14, 14, 255}};
    for (const auto& c : cases) {
        acc.longs()[0] = c.value;
        ASSERT_TRUE(ScanlineShift(acc, out, c.shift));
        EXPECT_EQ(out.bytes()[0], c.expected) << c.value << " >> " << c.shift;
    }
}

}  // namespace
}  // namespace zo::resample
