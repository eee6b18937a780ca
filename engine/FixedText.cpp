#include "engine/FixedText.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace zo {

void AppendFixed3(std::string& text, float value) {
    // Values of 2^31 and more, and those that are no number, are rare enough
    // to leave to printf.
    if (!std::isfinite(value) || std::fabs(value) >= 2147483648.0f) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(value));
        text += buffer;
        return;
    }
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    const auto biased = static_cast<int>((bits >> 23) & 0xFF);
    const uint32_t fraction = bits & 0x7FFFFF;
    // |value| = mantissa * 2^exponent exactly; times 1000 it stays below 2^34.
    const uint64_t mantissa = biased == 0 ? fraction : (fraction | 0x800000);
    const int exponent = (biased == 0 ? 1 : biased) - 150;
    const uint64_t scaled = mantissa * 1000;
    uint64_t thousandths = 0;
    if (exponent >= 0) {
        thousandths = scaled << exponent;  // below 2^31 * 1000: no overflow
    } else if (-exponent < 64) {
        const int shift = -exponent;
        thousandths = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t{1} << shift) - 1);
        const uint64_t half = uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (thousandths & 1) != 0)) {
            ++thousandths;
        }
    }
    // Otherwise the value is far below half a thousandth: zero.
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* at = end;
    uint64_t whole = thousandths / 1000;
    auto part = static_cast<uint32_t>(thousandths % 1000);
    for (int i = 0; i < 3; ++i) {
        *--at = static_cast<char>('0' + part % 10);
        part /= 10;
    }
    *--at = '.';
    do {
        *--at = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if ((bits >> 31) != 0) {
        *--at = '-';
    }
    text.append(at, end);
}

}  // namespace zo
