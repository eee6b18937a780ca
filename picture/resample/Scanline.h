#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zo::resample {

// The rows the resampling passes work on. The kind's low two bits give the
// element type (0 byte, 1 signed 16-bit, 2 signed 32-bit) and bit 2 the channel
// count (clear: one channel, set: four channels).
enum ScanlineKind : int {
    kScanByte = 0,
    kScanShort = 1,
    kScanLong = 2,
    kScanByte4 = 4,
    kScanShort4 = 5,
    kScanLong4 = 6,
};

bool IsScanlineKind(int kind);
int ScanlineChannels(int kind);
// Bytes one pixel of `kind` takes: 1, 2, 4, 4, 8 or 16; 0 for no kind.
int ScanlineBytesPerPixel(int kind);

// One weight-table entry: the taps of one output sample, first source index
// and 14-bit fixed-point weights that sum to 16384.
struct WeightEntry {
    int first = 0;
    std::vector<int16_t> weights;
};

class Scanline {
public:
    Scanline() = default;

    // Allocates room for `length` pixels of `kind`; an unknown kind prints
    // "scanline_alloc: bad scanline type" and fails.
    [[nodiscard]] bool Alloc(int kind, int length);
    // Releases the row; an unknown kind prints "scanline_free: ..." and fails.
    bool Free();
    // Sets every element to zero; an unknown kind prints "scanline_zero: ...".
    bool Zero();

    int kind() const { return kind_; }
    int length() const { return length_; }
    int elements() const { return length_ * ScanlineChannels(kind_); }

    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(storage_.data()); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(storage_.data()); }
    int16_t* shorts() { return reinterpret_cast<int16_t*>(storage_.data()); }
    const int16_t* shorts() const { return reinterpret_cast<const int16_t*>(storage_.data()); }
    int32_t* longs() { return reinterpret_cast<int32_t*>(storage_.data()); }
    const int32_t* longs() const { return reinterpret_cast<const int32_t*>(storage_.data()); }

    // For tests of the kind checks: sets the kind without touching storage.
    void ForceKindForTest(int kind) { kind_ = kind; }

private:
    int kind_ = -1;
    int length_ = 0;
    // 32-bit storage keeps every element type aligned.
    std::vector<int32_t> storage_;
};

// out[j] = (sum of weight * in[first + k] + 2^(shift - 1)) >> shift, per
// channel; clamped to 0..255 when `out` holds bytes. Pairs: byte to 16-bit
// (0 to 1, 4 to 5) and 32-bit to byte (2 to 0, 6 to 4, each 32-bit input first
// shifted right by 8 and taken as a signed 16-bit number). Any other pair
// prints "scanline_filter: bad type combination" and fails. `weights` holds
// one entry per output pixel.
[[nodiscard]] bool ScanlineFilter(const std::vector<WeightEntry>& weights, const Scanline& in,
                                  Scanline& out, int shift);

// acc[i] += weight * in[i] per element; pairs 0 to 2, 1 to 2, 4 to 6, 5 to 6.
[[nodiscard]] bool ScanlineAccumulate(int weight, const Scanline& in, Scanline& acc);

// out[i] = clamp((acc[i] + 2^(shift - 1)) >> shift, 0, 255); pairs 2 to 0, 6 to 4.
[[nodiscard]] bool ScanlineShift(const Scanline& acc, Scanline& out, int shift);

}  // namespace zo::resample
