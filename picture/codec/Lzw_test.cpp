#include "picture/codec/Lzw.h"

#include <gtest/gtest.h>

namespace zo::codec {
namespace {

// Packs codes least significant bit first; each pair is (code, width).
std::vector<uint8_t> Pack(const std::vector<std::pair<int, int>>& codes) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (const auto& [code, width] : codes) {
        bits |= static_cast<uint32_t>(code) << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) {
        out.push_back(static_cast<uint8_t>(bits));
    }
    return out;
}

TEST(LzwTest, DecodesCodesDefinedByTheStreamItselfAndWidensThem) {
    // Minimum size 2: clear 4, end 5. Code 6 is used the moment it is defined
    // (1 followed by its own first index); after code 7 the width grows to 4.
    const auto data = Pack({{4, 3}, {1, 3}, {6, 3}, {6, 3}, {2, 4}, {5, 4}});
    std::vector<uint16_t> out;
    EXPECT_EQ(DecodeLzw(data, 2, 100, &out), LzwStatus::kEnd);
    EXPECT_EQ(out, (std::vector<uint16_t>{1, 1, 1, 1, 1, 2}));
}

TEST(LzwTest, StopsWhereTheStreamGoesWrongAndKeepsWhatCameBefore) {
    const struct {
        std::vector<std::pair<int, int>> codes;
        int minCodeSize;
        std::size_t limit;
        LzwStatus status;
        std::vector<uint16_t> out;
    } cases[] = {
        // A code beyond the next free one.
        {{{4, 3}, {3, 3}, {7, 3}}, 2, 100, LzwStatus::kCorrupt, {3}},
        // A first code that is no index.
        {{{4, 3}, {6, 3}}, 2, 100, LzwStatus::kCorrupt, {}},
        // Data ends before the end code (the zero bits that pad the last byte
        // read as two more 0 codes).
        {{{4, 3}, {2, 3}, {0, 3}}, 2, 100, LzwStatus::kOutOfData, {2, 0, 0, 0}},
        // Indices past the limit are dropped, the stream still ends well.
        {{{4, 3}, {1, 3}, {6, 3}, {5, 3}}, 2, 2, LzwStatus::kEnd, {1, 1}},
        // Sizes that GIF cannot have.
        {{{4, 3}}, 0, 100, LzwStatus::kCorrupt, {}},
        {{{4, 3}}, 12, 100, LzwStatus::kCorrupt, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint16_t> out;
        EXPECT_EQ(DecodeLzw(Pack(c.codes), c.minCodeSize, c.limit, &out), c.status);
        EXPECT_EQ(out, c.out);
    }
}

TEST(LzwTest, FullTableKeepsTwelveBitCodes) {
    // Minimum size 8 with no clear code: 3838 codes fill the table to 4096;
    // the codes after that stay 12 bits wide and define nothing.
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    int next = 258;
    int width = 9;
    std::size_t expected = 0;
    for (int i = 0; i < 3900; ++i) {
        codes.push_back({i % 200, width});
        ++expected;
        if (i > 0 && next < 4096) {
            ++next;
            if (next == (1 << width) && width < 12) {
                ++width;
            }
        }
    }
    codes.push_back({257, width});
    std::vector<uint16_t> out;
    EXPECT_EQ(DecodeLzw(Pack(codes), 8, 1 << 20, &out), LzwStatus::kEnd);
    EXPECT_EQ(out.size(), expected);
    EXPECT_EQ(out.back(), 3899 % 200);
}

}  // namespace
}  // namespace zo::codec
