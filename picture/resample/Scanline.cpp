/*
 * Implements byte, 16-bit and 32-bit rows of one or four interleaved channels, and the three
 * integer steps the resampler chains on them: a horizontal filter through a weight table, a
 * weighted accumulation of whole rows, and a rounding shift back to bytes. Each operation first
 * checks the pair of row kinds and, for a pair it does not accept, prints one stderr line naming
 * the operation and both kinds. It then works element by element in 64-bit arithmetic and clamps
 * to the output type. Rows keep their elements in 32-bit words, so the byte, short and long views
 * share one buffer.
 */
#include "picture/resample/Scanline.h"

#include <algorithm>
#include <cstdio>

namespace zo::resample {
namespace {

// Returns false so that callers can return its result directly as their own failure.
bool BadType(const char* operation, int kind) {
    std::fprintf(stderr, "scanline_%s: bad scanline type: %d\n", operation, kind);
    return false;
}

bool BadPair(const char* operation, int from, int to) {
    std::fprintf(stderr, "scanline_%s: bad type combination: %d & %d\n", operation, from, to);
    return false;
}

uint8_t ClampByte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}

// Accumulators saturate instead of wrapping, so that a pathological weight
// table gives a clamped picture rather than undefined arithmetic.
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Every entry must read inside the input row; the weight tables guarantee it,
// this keeps a wrong table from reading past the row.
bool EntriesFit(const std::vector<WeightEntry>& weights, int outLength, int inLength) {
    // Checks only as many entries as Filter will use. An entry whose first + taps equals inLength
    // ends on the row's last pixel and still passes.
    const int n = std::min<int>(outLength, static_cast<int>(weights.size()));
    for (int j = 0; j < n; ++j) {
        const WeightEntry& e = weights[j];
        if (e.first < 0 || e.first + static_cast<int>(e.weights.size()) > inLength) {
            return false;
        }
    }
    return true;
}

// Load widens one input element and Store rounds, shifts and narrows a sum, so one loop serves
// both kind pairs. Pixels are interleaved, so entry j's taps start at element first * Channels and
// channel c of output pixel j lands at j * Channels + c.
template <int Channels, typename In, typename Out, typename Load, typename Store>
void Filter(const std::vector<WeightEntry>& weights, const In* in, Out* out, int outLength,
            Load load, Store store) {
    // Output pixels beyond the table's size are left untouched.
    const int n = std::min<int>(outLength, static_cast<int>(weights.size()));
    for (int j = 0; j < n; ++j) {
        const WeightEntry& e = weights[j];
        int64_t sum[Channels] = {};
        const In* src = in + static_cast<std::ptrdiff_t>(e.first) * Channels;
        for (const int16_t w : e.weights) {
            for (int c = 0; c < Channels; ++c) {
                sum[c] += int64_t{w} * load(src[c]);
            }
            src += Channels;
        }
        for (int c = 0; c < Channels; ++c) {
            out[static_cast<std::ptrdiff_t>(j) * Channels + c] = store(sum[c]);
        }
    }
}

}  // namespace

bool IsScanlineKind(int kind) {
    return kind == kScanByte || kind == kScanShort || kind == kScanLong || kind == kScanByte4 ||
           kind == kScanShort4 || kind == kScanLong4;
}

int ScanlineChannels(int kind) {
    // Bit 2 of the kind selects four channels. Kinds outside the enum are not rejected here.
    return (kind & 4) != 0 ? 4 : 1;
}

int ScanlineBytesPerPixel(int kind) {
    if (!IsScanlineKind(kind)) {
        return 0;
    }
    // The low two bits give log2 of the element size. For example, kind 5 gives (1 << 1) * 4 = 8
    // bytes.
    return (1 << (kind & 3)) * ScanlineChannels(kind);
}

bool Scanline::Alloc(int kind, int length) {
    if (!IsScanlineKind(kind)) {
        return BadType("alloc", kind);
    }
    if (length < 0) {
        return false;
    }
    const std::size_t bytes =
        static_cast<std::size_t>(length) * static_cast<std::size_t>(ScanlineBytesPerPixel(kind));
    // Rounds up to whole words and zero-fills them. For example, 3 byte pixels take 1 word and 5
    // take 2.
    storage_.assign((bytes + 3) / 4, 0);
    kind_ = kind;
    length_ = length;
    return true;
}

bool Scanline::Free() {
    if (!IsScanlineKind(kind_)) {
        return BadType("free", kind_);
    }
    // kind_ is kept, so the row still passes later kind checks, now with length 0.
    storage_.clear();
    storage_.shrink_to_fit();
    length_ = 0;
    return true;
}

bool Scanline::Zero() {
    if (!IsScanlineKind(kind_)) {
        return BadType("zero", kind_);
    }
    // Clears whole words, including any padding bytes after the last element.
    std::fill(storage_.begin(), storage_.end(), 0);
    return true;
}

bool ScanlineFilter(const std::vector<WeightEntry>& weights, const Scanline& in, Scanline& out,
                    int shift) {
    const int from = in.kind();
    const int to = out.kind();
    const bool byteToShort =
        (from == kScanByte && to == kScanShort) || (from == kScanByte4 && to == kScanShort4);
    const bool longToByte =
        (from == kScanLong && to == kScanByte) || (from == kScanLong4 && to == kScanByte4);
    if (!byteToShort && !longToByte) {
        return BadPair("filter", from, to);
    }
    // Keeping shift in 1..30 makes 1 << (shift - 1) a defined, positive rounding term. A table
    // entry outside the input row fails here without printing anything.
    if (shift < 1 || shift > 30 || !EntriesFit(weights, out.length(), in.length())) {
        return false;
    }
    // Adding half the divisor before the arithmetic shift, which floors, rounds ties upward. For
    // example, with shift 1, 3 becomes 2 and -3 becomes -1.
    const int64_t round = int64_t{1} << (shift - 1);
    if (byteToShort) {
        auto load = [](uint8_t v) { return int64_t{v}; };
        // Example: byte 255 and byte 3 under weights 8192 and 8192 give 2113536. Adding 128 and
        // shifting by 8 gives 8256, which fits in 16 bits.
        auto store = [=](int64_t sum) {
            return static_cast<int16_t>(
                std::clamp<int64_t>((sum + round) >> shift, INT16_MIN, INT16_MAX));
        };
        if (from == kScanByte) {
            Filter<1>(weights, in.bytes(), out.shorts(), out.length(), load, store);
        } else {
            Filter<4>(weights, in.bytes(), out.shorts(), out.length(), load, store);
        }
        return true;
    }
    // Only bits 8..23 are used, read as signed. For example, 0x00FFFF00 loads as -1, and 200 << 14
    // loads as 12800, which is 200 * 64.
    auto load = [](int32_t v) { return static_cast<int64_t>(static_cast<int16_t>(v >> 8)); };
    auto store = [=](int64_t sum) { return ClampByte((sum + round) >> shift); };
    if (from == kScanLong) {
        Filter<1>(weights, in.longs(), out.bytes(), out.length(), load, store);
    } else {
        Filter<4>(weights, in.longs(), out.bytes(), out.length(), load, store);
    }
    return true;
}

bool ScanlineAccumulate(int weight, const Scanline& in, Scanline& acc) {
    const int from = in.kind();
    const int to = acc.kind();
    const bool ok = ((from == kScanByte || from == kScanShort) && to == kScanLong) ||
                    ((from == kScanByte4 || from == kScanShort4) && to == kScanLong4);
    if (!ok) {
        return BadPair("accum", from, to);
    }
    const int n = std::min(in.elements(), acc.elements());
    int32_t* out = acc.longs();
    // Low two bits of zero mean byte elements (kinds 0 and 4); otherwise the input holds 16-bit
    // elements.
    if ((from & 3) == kScanByte) {
        const uint8_t* src = in.bytes();
        for (int i = 0; i < n; ++i) {
            // The product and sum are formed in 64 bits, so only the stored total is clamped to
            // the int32 range.
            out[i] = Saturate(int64_t{out[i]} + int64_t{weight} * src[i]);
        }
    } else {
        const int16_t* src = in.shorts();
        for (int i = 0; i < n; ++i) {
            out[i] = Saturate(int64_t{out[i]} + int64_t{weight} * src[i]);
        }
    }
    return true;
}

bool ScanlineShift(const Scanline& acc, Scanline& out, int shift) {
    const int from = acc.kind();
    const int to = out.kind();
    if (!((from == kScanLong && to == kScanByte) || (from == kScanLong4 && to == kScanByte4))) {
        return BadPair("shift", from, to);
    }
    if (shift < 1 || shift > 30) {
        return false;
    }
    const int64_t round = int64_t{1} << (shift - 1);
    // Element counts include channels, so a four-channel row of length 2 has 8 elements.
    const int n = std::min(acc.elements(), out.elements());
    const int32_t* src = acc.longs();
    uint8_t* dst = out.bytes();
    for (int i = 0; i < n; ++i) {
        // Adding the 64-bit round widens src[i] first, so values near INT32_MAX cannot overflow
        // before the shift.
        dst[i] = ClampByte((src[i] + round) >> shift);
    }
    return true;
}

}  // namespace zo::resample
