/*
 * Checks each table code's PCM fields, the rejection of codes outside the table, AudioBuffer's
 * format and allocation behaviour, and the capture preference order.
 */
#include "voice/AudioFormat.h"

#include <gtest/gtest.h>

#include "voice/AudioBuffer.h"

namespace zo {
namespace {

TEST(AudioFormat, EveryCodeYieldsItsPcmFormat) {
    struct Row {
        std::uint32_t code, rate, bits, channels, align, bytesPerSecond;
    };
    // align is channels × bits / 8 and bytesPerSecond is rate × align; for code 2048 that is 2 ×
    // 16 / 8 = 4 and 44100 × 4 = 176400.
    const Row rows[] = {
        {1, 11025, 8, 1, 1, 11025},        {2, 11025, 8, 2, 2, 22050},
        {4, 11025, 16, 1, 2, 22050},       {8, 11025, 16, 2, 4, 44100},
        {16, 22050, 8, 1, 1, 22050},       {32, 22050, 8, 2, 2, 44100},
        {64, 22050, 16, 1, 2, 44100},      {128, 22050, 16, 2, 4, 88200},
        {256, 44100, 8, 1, 1, 44100},      {512, 44100, 8, 2, 2, 88200},
        {1024, 44100, 16, 1, 2, 88200},    {2048, 44100, 16, 2, 4, 176400},
        {16384, 8000, 16, 1, 2, 16000},    {32768, 8000, 16, 2, 4, 32000},
        {65536, 16000, 16, 1, 2, 32000},   {262144, 16000, 16, 2, 4, 64000},
        {524288, 48000, 8, 1, 1, 48000},   {1048576, 48000, 8, 2, 2, 96000},
        {4194304, 48000, 16, 1, 2, 96000}, {8388608, 48000, 16, 2, 4, 192000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        const auto format = FormatForCode(row.code);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->formatTag, 1);
        EXPECT_EQ(format->samplesPerSec, row.rate);
        EXPECT_EQ(format->bitsPerSample, row.bits);
        EXPECT_EQ(format->channels, row.channels);
        EXPECT_EQ(format->blockAlign, row.align);
        EXPECT_EQ(format->avgBytesPerSec, row.bytesPerSecond);
    }
    // 3 has two bits set, 0 is not a code, and the other values are bits left out of the table.
    for (const std::uint32_t bad : {0u, 3u, 0x1000u, 0x2000u, 0x20000u, 0x200000u, 0x1000000u}) {
        EXPECT_FALSE(FormatForCode(bad)) << bad;
    }
}

TEST(AudioFormat, BufferSetFormatKeepsTheOldFormatOnBadCodesAndIgnoresZero) {
    AudioBuffer buffer;
    EXPECT_FALSE(buffer.format());
    // 48000 Hz, 16-bit mono: align 2, so 96000 bytes a second.
    ASSERT_TRUE(buffer.SetFormat(kFormat48kMono16));
    const WaveFormat expected = MakePcmFormat(48000, 16, 1);
    EXPECT_EQ(*buffer.format(), expected);
    EXPECT_EQ(buffer.format()->avgBytesPerSec, 96000u);
    // The bad code fails and the zero code succeeds, and neither replaces the stored format.
    EXPECT_FALSE(buffer.SetFormat(3));
    EXPECT_TRUE(buffer.SetFormat(0));
    EXPECT_EQ(*buffer.format(), expected);

    buffer.Allocate(10);
    buffer.data()[3] = 7;
    // Reallocating drops the old contents, so the 7 written at index 3 does not survive into the
    // six new zero bytes.
    buffer.Allocate(6);
    EXPECT_EQ(buffer.data(), std::vector<char>(6, 0));
}

TEST(AudioFormat, CaptureTakesTheFirstSixteenBitCodeInPreferenceOrder) {
    struct Row {
        std::uint32_t mask, chosen;
    };
    const Row rows[] = {
        {0xFFF, 64},                   // every standard format: 22050 mono first
        {4 | 1024, 4},                 // 11025 before 44100
        {1024 | 4194304, 1024},        // 44100 before 48000
        {4194304, 4194304},            // what the lip-sync path asks for
        {128 | 8388608, 128},          // stereo only when no mono is allowed
        {8388608 | 0x80000, 8388608},  // 8-bit is never chosen, even when listed first
        {1 | 2 | 16, 0},               // 8-bit only: nothing
        {0x4000 | 0x10000, 0},         // 8 and 16 kHz are not capture formats
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PreferredCaptureCode(row.mask), row.chosen) << row.mask;
    }
}

}  // namespace
}  // namespace zo
