/*
 * Checks three things: compile-time literals fill the fields in Windows order, FormatGuid writes
 * braces and upper case that ParseGuid reads back, and ParseGuid rejects each malformed variant of
 * one fixed id.
 */
#include "platform/com/Guid.h"

#include <gtest/gtest.h>

namespace zo {
namespace {

constexpr Guid kCamera = Guid::FromLiteral("0D04D564-08A6-4763-992F-F61D7A324ADF");

TEST(Guid, LiteralFillsEveryFieldInWindowsOrder) {
    EXPECT_EQ(kCamera.data1, 0x0D04D564u);
    EXPECT_EQ(kCamera.data2, 0x08A6u);
    EXPECT_EQ(kCamera.data3, 0x4763u);
    // The last two groups of the literal, read as eight single bytes in text order.
    const std::uint8_t tail[8] = {0x99, 0x2F, 0xF6, 0x1D, 0x7A, 0x32, 0x4A, 0xDF};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(kCamera.data4[i], tail[i]) << i;
}

TEST(Guid, FormatsWithBracesInUpperCaseAndParsesBack) {
    EXPECT_EQ(FormatGuid(kCamera), "{0D04D564-08A6-4763-992F-F61D7A324ADF}");
    EXPECT_EQ(FormatGuid(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(ParseGuid(FormatGuid(kCamera)), kCamera);
}

TEST(Guid, ParsesOnlyWellFormedText) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Each invalid case changes one thing: an unmatched or wrong bracket, a last group one digit
    // short, a wrong separator, a moved hyphen, a non-hex digit, a leading space, or an empty
    // string.
    const Case cases[] = {
        {"{0D04D564-08A6-4763-992F-F61D7A324ADF}", true},
        {"0d04d564-08a6-4763-992f-f61d7a324adf", true},
        {"{0d04d564-08a6-4763-992f-f61d7a324adf}", true},
        {"{0D04D564-08A6-4763-992F-F61D7A324ADF", false},
        {"0D04D564-08A6-4763-992F-F61D7A324ADF}", false},
        {"(0D04D564-08A6-4763-992F-F61D7A324ADF)", false},
        {"{0D04D564-08A6-4763-992F-F61D7A324AD}", false},
        {"{0D04D564+08A6-4763-992F-F61D7A324ADF}", false},
        {"{0D04D564-08A6-4763-992FF-61D7A324ADF}", false},
        {"{0D04D56G-08A6-4763-992F-F61D7A324ADF}", false},
        {" {0D04D564-08A6-4763-992F-F61D7A324ADF}", false},
        {"", false},
    };
    for (const Case& c : cases) {
        auto parsed = ParseGuid(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid) << c.text;
        // Valid cases, lower case included, must yield the same value as kCamera.
        if (c.valid && parsed) {
            EXPECT_EQ(*parsed, kCamera) << c.text;
        }
    }
}

}  // namespace
}  // namespace zo
