/*
 * Decodes a GIF LZW code stream into colour indices. The string table is kept in parallel arrays:
 * each code is stored as its prefix code plus one last index. Codes are read least significant bit
 * first, at a width that starts one above the minimum size and grows toward 12. A clear code
 * resets the width and the table, and the end code stops decoding.
 */
#include "picture/codec/Lzw.h"

namespace zo::codec {
namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kTableSize = 1 << kMaxCodeBits;

}  // namespace

LzwStatus DecodeLzw(std::span<const uint8_t> data, int minCodeSize, std::size_t limit,
                    std::vector<uint16_t>* out) {
    if (minCodeSize < 1 || minCodeSize >= kMaxCodeBits) {
        return LzwStatus::kCorrupt;
    }
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    // A code's string is its prefix code's string followed by its suffix. `first` caches each
    // string's first index, so defining a new entry needs no walk down the chain.
    uint16_t prefix[kTableSize];
    uint16_t suffix[kTableSize];
    uint16_t first[kTableSize];  // first index of each code's string
    uint16_t stack[kTableSize + 1];
    for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = static_cast<uint16_t>(i);
        first[i] = static_cast<uint16_t>(i);
    }
    int codeSize = minCodeSize + 1;
    int next = end + 1;
    int previous = -1;
    std::size_t produced = 0;
    uint32_t bits = 0;
    int bitCount = 0;
    std::size_t pos = 0;

    const auto emit = [&](int code) {
        int depth = 0;
        // Follows prefix links until it reaches a code below clear, which is a plain index. Every
        // defined code's prefix is smaller than the code itself, so the walk always ends.
        while (code >= clear) {
            stack[depth++] = suffix[code];
            code = prefix[code];
        }
        stack[depth++] = static_cast<uint16_t>(code);
        while (depth > 0) {
            const uint16_t v = stack[--depth];
            // Indices past the limit are still counted but not stored, so `out` grows by at most
            // `limit` whatever the stream holds.
            if (produced < limit) {
                out->push_back(v);
            }
            ++produced;
        }
    };

    for (;;) {
        while (bitCount < codeSize) {
            if (pos >= data.size()) {
                return LzwStatus::kOutOfData;
            }
            bits |= static_cast<uint32_t>(data[pos++]) << bitCount;
            bitCount += 8;
        }
        const int code = static_cast<int>(bits & ((1u << codeSize) - 1u));
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clear) {
            codeSize = minCodeSize + 1;
            next = end + 1;
            previous = -1;
            continue;
        }
        if (code == end) {
            return LzwStatus::kEnd;
        }
        // The first code after the start or a clear must be a plain index, and nothing is defined
        // from it.
        if (previous < 0) {
            if (code > clear) {
                return LzwStatus::kCorrupt;
            }
            emit(code);
            previous = code;
            continue;
        }
        // With next at 6, code 7 is corrupt. Code 6 is allowed only while the table still has room
        // to define it.
        if (code > next || (code == next && next >= kTableSize)) {
            return LzwStatus::kCorrupt;
        }
        if (next < kTableSize) {
            // The new string is the previous one plus the first index of the
            // current one (of itself, for the code being defined right now).
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = code == next ? first[previous] : first[code];
            first[next] = first[previous];
            ++next;
            // For example, with minimum size 2 the width is 3; defining code 7 makes next 8 = 1 <<
            // 3, so the width becomes 4. At 12 bits the width stays put even when the table is
            // full.
            if (next == (1 << codeSize) && codeSize < kMaxCodeBits) {
                ++codeSize;
            }
        }
        emit(code);
        previous = code;
    }
}

}  // namespace zo::codec
