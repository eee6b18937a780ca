/*
 * Tests the 48 to 16 kHz converter against averages computed directly from the samples, over
 * repeated 4800-sample blocks, odd block lengths and unusable configurations. The checks cover
 * output counts, that nothing is written past the count, and that the table position and carry
 * alternate from block to block.
 */
#include "voice/RateConverter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zo {
namespace {

// The averages the converter must produce for a 4800-sample block, computed
// straight from the samples.
std::vector<std::int16_t> StraightAverages(const std::vector<std::int16_t>& in) {
    std::vector<std::int16_t> out(in.size() / 3);
    for (std::size_t k = 0; k < out.size(); ++k) {
        // Output k averages the taps at 3k, 3k, 3k+1 and 3k+2, so the first sample counts twice;
        // e.g. -1, 0, 0 gives -2 / 4 = 0.
        const int sum = 2 * in[3 * k] + in[3 * k + 1] + in[3 * k + 2];
        out[k] = static_cast<std::int16_t>(sum / 4);  // truncated toward zero
    }
    return out;
}

RateConverter Configured() {
    RateConverter converter;
    // EXPECT rather than ASSERT, so a failure is reported and a converter is still returned.
    EXPECT_TRUE(converter.Configure(48000, 16000));
    return converter;
}

TEST(RateConverter, BlocksOf4800GiveEachTheirOwnAveragesAndWrapAfterTwo) {
    RateConverter converter = Configured();
    // Null buffers return only the count: 16000 x 4800 / 48000 = 1600.
    EXPECT_EQ(converter.Convert(nullptr, nullptr, 4800), 1600u) << "only the count";

    std::mt19937 random(17);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::vector<std::int16_t> in(4800);
    std::vector<std::int16_t> out(1600);
    for (int block = 1; block <= 7; ++block) {
        for (auto& s : in) {
            s = static_cast<std::int16_t>(sample(random));
        }
        // The extremes, where a sum in 16 bits or a rounding division shows.
        in[0] = in[1] = in[2] = -32768;
        // Four taps of 32767 sum to 131068, beyond 16 bits, so a 16-bit sum would wrap.
        in[3] = in[4] = in[5] = 32767;
        in[6] = -1, in[7] = 0, in[8] = 0;  // -2 / 4 truncates to 0, not -1
        ASSERT_EQ(converter.Convert(out.data(), in.data(), 4800), 1600u);
        ASSERT_EQ(out, StraightAverages(in)) << "block " << block;
        const bool second = block % 2 == 0;
        // 1600 outputs at four taps are 6400 steps of the 12800-entry table, so odd blocks stop
        // halfway with carry 48000 x 6400 / 64000 = 4800 and even ones wrap to 0.
        EXPECT_EQ(converter.position(), second ? 0u : 6400u) << "block " << block;
        EXPECT_EQ(converter.carry(), second ? 0u : 4800u) << "block " << block;
    }
    converter.Reset();
    EXPECT_EQ(converter.position(), 0u);
    EXPECT_EQ(converter.carry(), 0u);
}

// Blocks of any other length are converted without reading a sample past
// their end (the sanitizer watches the exactly sized inputs).
TEST(RateConverter, OtherBlockLengthsStayInsideTheirBlock) {
    struct Case {
        std::uint32_t samples;
        std::uint32_t produced;
    };
    RateConverter converter = Configured();
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{3, 1}, Case{4799, 1599}, Case{4801, 1600},
                         Case{9600, 3200}, Case{14401, 4800}, Case{0, 0}}) {
        // An exactly sized allocation lets a sanitizer catch any read past the last sample; the
        // zero case still gets one element.
        auto in = std::make_unique<std::int16_t[]>(c.samples == 0 ? 1 : c.samples);
        for (std::uint32_t i = 0; i < c.samples; ++i) {
            // Values 1000 to 1006 bound every average, whichever taps are read.
            in[i] = static_cast<std::int16_t>(1000 + i % 7);
        }
        std::vector<std::int16_t> out(c.produced + 1, -1);
        EXPECT_EQ(converter.Convert(out.data(), in.get(), c.samples), c.produced) << c.samples;
        EXPECT_EQ(out[c.produced], -1) << "nothing written past the count: " << c.samples;
        for (std::uint32_t k = 0; k < c.produced; ++k) {
            ASSERT_GE(out[k], 1000) << c.samples << " at " << k;
            ASSERT_LE(out[k], 1006) << c.samples << " at " << k;
        }
    }
}

TEST(RateConverter, UnusableRatesAndAFreedTableProduceNothing) {
    RateConverter converter;
    std::int16_t in[48] = {};
    std::int16_t out[16] = {};
    EXPECT_EQ(converter.Convert(out, in, 48), 0u) << "not configured";
    // Upsampling is refused, as are rates below 5.
    EXPECT_FALSE(converter.Configure(16000, 48000)) << "only down";
    EXPECT_FALSE(converter.Configure(4, 4));
    ASSERT_TRUE(converter.Configure(48000, 16000));
    EXPECT_EQ(converter.Convert(out, in, 48), 16u);
    converter.Free();
    EXPECT_EQ(converter.Convert(out, in, 48), 0u);
}

}  // namespace
}  // namespace zo
