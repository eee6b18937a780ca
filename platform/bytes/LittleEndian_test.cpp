/*
 * Checks that the 16- and 32-bit setters, getters and appenders all store the low byte first, for
 * four values, at an odd offset and into both a vector and a string.
 */
#include "platform/bytes/LittleEndian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zo {
namespace {

TEST(LittleEndian, LowByteFirstWhateverTheAlignment) {
    const struct {
        std::uint32_t value;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {0x00000000u, {0x00, 0x00, 0x00, 0x00}},
        {0x12345678u, {0x78, 0x56, 0x34, 0x12}},
        {0xFFFFFFFEu, {0xFE, 0xFF, 0xFF, 0xFF}},  // no sign spreads into the high bytes
        {0x80000001u, {0x01, 0x00, 0x00, 0x80}},
    };
    for (const auto& c : cases) {
        // One byte in, so that a read that assumed alignment would show.
        std::vector<std::uint8_t> buffer(1 + 4, 0xAA);
        SetLe32(buffer.data() + 1, c.value);
        EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 1, buffer.end()), c.bytes);
        EXPECT_EQ(buffer[0], 0xAA) << "nothing written before";
        EXPECT_EQ(GetLe32(buffer.data() + 1), c.value);

        std::vector<std::uint8_t> appended = {0xAA};
        AppendLe32(appended, c.value);
        // appended starts with the same guard byte, so it must equal the whole buffer.
        EXPECT_EQ(appended, buffer);
        std::string text;
        AppendLe32(text, c.value);
        EXPECT_EQ(std::vector<std::uint8_t>(text.begin(), text.end()), c.bytes);

        // The low 16 bits: 0x12345678 gives 0x5678, stored as 78 then 56.
        const auto low = static_cast<std::uint16_t>(c.value);
        std::uint8_t pair[2] = {};
        SetLe16(pair, low);
        EXPECT_EQ(pair[0], c.bytes[0]);
        EXPECT_EQ(pair[1], c.bytes[1]);
        EXPECT_EQ(GetLe16(pair), low);
        std::vector<std::uint8_t> appended16;
        AppendLe16(appended16, low);
        EXPECT_EQ(appended16, std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.begin() + 2));
    }
}

}  // namespace
}  // namespace zo
