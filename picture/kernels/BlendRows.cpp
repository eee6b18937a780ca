// Compiled once for every instruction set the processor may have; the first
// call picks the best one the processor runs.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "BlendRows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "picture/kernels/BlendRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace zo::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Lanes of 16 bits, one per pixel (or byte), and the bytes they come from.
using D16 = hn::CappedTag<uint16_t, 16>;
using D8 = hn::Rebind<uint8_t, D16>;
using DI16 = hn::RebindToSigned<D16>;

// (d * (256 - w) + s * w) >> 8 on widened lanes; at most 255 * 256, so the
// sum never leaves 16 bits.
HWY_INLINE hn::Vec<D8> MixLanes(hn::Vec<D8> d, hn::Vec<D8> s, hn::Vec<D16> w, hn::Vec<D16> rest) {
    const D16 d16;
    const D8 d8;
    const DI16 di16;
    hn::Vec<D16> sum =
        hn::Add(hn::Mul(hn::PromoteTo(d16, d), rest), hn::Mul(hn::PromoteTo(d16, s), w));
    return hn::DemoteTo(d8, hn::BitCast(di16, hn::ShiftRight<8>(sum)));
}

#if HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE
// Format 0 over format 1 works on four pixels a 16-byte block, as many blocks
// as a vector holds: the format 1 pixels are spread to four bytes each, so
// that every channel of both sits in the same byte, and the arithmetic runs on
// the even and the odd bytes of 16-bit lanes, which need no widening.
constexpr size_t kBlocks = std::min<size_t>(4, HWY_LANES(uint8_t) / 16);

template <size_t kCount>
using DBlocks = hn::FixedTag<uint8_t, 16 * kCount>;

// Where block j of a vector loads its four pixels from, in bytes from the
// first pixel. Each block's pixels are 12 bytes, and a block loads 16: the
// last block of several loads from 4 bytes before its pixels, so that no
// block reads past the vector's pixels (a single block cannot, and reads the
// 4 bytes after them).
constexpr size_t kShift = kBlocks > 1 ? 4 : 0;
constexpr size_t BlockStart(size_t j) {
    return 12 * j - (j + 1 == kBlocks ? kShift : 0);
}

// The blocks j = kFirst .. kFirst + kCount - 1 of the pixels at `p`.
template <size_t kCount, size_t kFirst = 0>
HWY_INLINE hn::Vec<DBlocks<kCount>> LoadBlocks(const uint8_t* p) {
    if constexpr (kCount == 1) {
        return hn::LoadU(DBlocks<1>(), p + BlockStart(kFirst));
    } else {
        constexpr size_t kHalf = kCount / 2;
        return hn::Combine(DBlocks<kCount>(), LoadBlocks<kHalf, kFirst + kHalf>(p),
                           LoadBlocks<kHalf, kFirst>(p));
    }
}

// The 32-bit lanes that carry the colour bytes of each block's four pixels,
// in order, then the spare ones.
struct ColourLanes {
    alignas(64) int32_t index[16] = {};
    constexpr ColourLanes() {
        for (size_t j = 0; j < 3 * kBlocks; ++j) {
            index[j] = static_cast<int32_t>(j / 3 * 4 + j % 3);
        }
        for (size_t j = 0; j < kBlocks; ++j) {
            index[3 * kBlocks + j] = static_cast<int32_t>(j * 4 + 3);
        }
    }
};
constexpr ColourLanes kColourLanes;

// Per block: four format 1 pixels spread to four bytes a pixel (the spare
// byte takes any byte), their colour bytes packed back, and the format 0
// pixels' alpha bytes.
struct BlockShuffles {
    alignas(64) uint8_t spread[64] = {};
    alignas(64) uint8_t pack[64] = {};
    // Each pixel's alpha in both of its 16-bit lanes, with a zero byte above.
    alignas(64) uint8_t alpha[64] = {};
    constexpr BlockShuffles() {
        for (size_t k = 0; k < 64; ++k) {
            alpha[k] = k % 2 == 0 ? static_cast<uint8_t>(k / 4 * 4 + 3) : 0x80;
        }
        for (size_t j = 0; j < 4; ++j) {
            const size_t shift = j + 1 == kBlocks ? kShift : 0;
            for (size_t k = 0; k < 16; ++k) {
                spread[16 * j + k] =
                    static_cast<uint8_t>(k % 4 == 3 ? 0 : k / 4 * 3 + k % 4 + shift);
            }
            for (size_t k = 0; k < 12; ++k) {
                pack[16 * j + k] = static_cast<uint8_t>(k / 3 * 4 + k % 3);
            }
            for (size_t k = 12; k < 16; ++k) {
                pack[16 * j + k] = static_cast<uint8_t>((k - 12) * 4 + 3);
            }
        }
    }
};
constexpr BlockShuffles kShuffles;
#endif

#if HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE
// One vector of pixels laid over another, at one opacity.
class BgraOverBgr {
public:
    static constexpr size_t kPixels = 4 * kBlocks;

    explicit BgraOverBgr(int opacity)
        : opacity_(opacity),
          spread_(hn::Load(d8_, kShuffles.spread)),
          pack_(hn::Load(d8_, kShuffles.pack)),
          colourLanes_(hn::SetTableIndices(d32_, kColourLanes.index)),
          alphas_(hn::Load(d8_, kShuffles.alpha)),
          one_(hn::Set(d16_, 1)),
          scale_(hn::Set(d16_, static_cast<uint16_t>(opacity + 1))),
          full_(hn::Set(d16_, 256)),
          lowBytes_(hn::Set(d16_, 0x00FF)),
          highBytes_(hn::Set(d16_, 0xFF00)) {}

    // kPixels pixels from `from` (with four bytes more after them when a
    // vector is a single block) and `s`; the first `pixels` of them go to
    // `to`.
    HWY_INLINE void Blend(const uint8_t* from, const uint8_t* s, uint8_t* to, size_t pixels) const {
        const auto dst = hn::TableLookupBytes(LoadBlocks<kBlocks>(from), spread_);
        const auto src = hn::LoadU(d8_, s);
        // The weight of each pixel, at most 256, in both 16-bit lanes of the
        // pixel. Below full opacity (alpha + 1) * (opacity + 1) fits 16 bits,
        // and alpha 0 gives 0 by itself.
        const auto alpha = hn::BitCast(d16_, hn::TableLookupBytesOr0(src, alphas_));
        auto w = hn::Add(alpha, one_);
        if (opacity_ != 255) {
            w = hn::ShiftRight<8>(hn::Mul(w, scale_));
        } else {
            w = hn::IfThenZeroElse(hn::Eq(alpha, hn::Zero(d16_)), w);
        }
        const auto rest = hn::Sub(full_, w);
        // (d * (256 - w) + s * w) >> 8 on the even and the odd bytes; at most
        // 255 * 256, so the sums stay within 16 bits.
        const auto dWords = hn::BitCast(d16_, dst);
        const auto sWords = hn::BitCast(d16_, src);
        const auto even = hn::ShiftRight<8>(hn::Add(hn::Mul(hn::And(dWords, lowBytes_), rest),
                                                    hn::Mul(hn::And(sWords, lowBytes_), w)));
        const auto odd = hn::And(hn::Add(hn::Mul(hn::ShiftRight<8>(dWords), rest),
                                         hn::Mul(hn::ShiftRight<8>(sWords), w)),
                                 highBytes_);
        const auto mixed = hn::BitCast(d8_, hn::Or(even, odd));
        // The colour bytes of all blocks side by side, written in one piece:
        // stores that overlap, or that write the bytes after the pixels back,
        // would stall the next loads of those bytes.
        const auto packed = hn::BitCast(
            d8_, hn::TableLookupLanes(hn::BitCast(d32_, hn::TableLookupBytes(mixed, pack_)),
                                      colourLanes_));
        if (pixels == kPixels) {
            // Three quarters of the vector, written straight from the register
            // as a half and a quarter: a copy through memory would wait for
            // the whole vector's store to land.
            const hn::Half<D8x> half;
            const hn::Half<decltype(half)> quarter;
            hn::StoreU(hn::LowerHalf(half, packed), half, to);
            hn::StoreU(hn::LowerHalf(quarter, hn::UpperHalf(half, packed)), quarter,
                       to + hn::Lanes(half));
            return;
        }
        alignas(64) uint8_t out[16 * kBlocks];
        hn::Store(packed, d8_, out);
        std::memcpy(to, out, 3 * pixels);
    }

private:
    using D8x = DBlocks<kBlocks>;
    using D16x = hn::Repartition<uint16_t, D8x>;
    using D32x = hn::Repartition<uint32_t, D8x>;
    D8x d8_;
    D16x d16_;
    D32x d32_;
    int opacity_;
    hn::Vec<D8x> spread_, pack_;
    decltype(hn::SetTableIndices(D32x(), kColourLanes.index)) colourLanes_;
    hn::Vec<D8x> alphas_;
    hn::Vec<D16x> one_, scale_, full_, lowBytes_, highBytes_;
};
#endif

// Rows of `count` pixels of `s` over the rows of `under`, written to `d`,
// `dStride`, `underStride` and `sStride` bytes apart; `under` is `d` itself
// (with its stride) or shares no byte with it, and `s` shares none with
// either.
void BlendBgraOverBgrRowsImpl(uint8_t* d, ptrdiff_t dStride, const uint8_t* under,
                              ptrdiff_t underStride, const uint8_t* s, ptrdiff_t sStride,
                              size_t count, size_t rows, int opacity) {
#if HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE
    constexpr size_t kPixels = BgraOverBgr::kPixels;
    const BgraOverBgr blend(opacity);
    // A single block reads four bytes after its pixels, which must lie in
    // the row.
    const size_t after = kShift == 0 ? 2 : 0;
#endif
    for (size_t row = 0; row < rows; ++row, d += dStride, under += underStride, s += sStride) {
        size_t i = 0;
#if HWY_TARGET != HWY_SCALAR && !HWY_HAVE_SCALABLE
        for (; i + kPixels + after <= count; i += kPixels) {
            blend.Blend(under + 3 * i, s + 4 * i, d + 3 * i, kPixels);
        }
        // The rest goes through copies with room to spare; their pixels past
        // the row have alpha 0 and are not written back anyway.
        while (i < count) {
            const size_t pixels = std::min(kPixels, count - i);
            uint8_t from[3 * kPixels + 4] = {};
            uint8_t over[4 * kPixels] = {};
            std::memcpy(from, under + 3 * i, 3 * pixels);
            std::memcpy(over, s + 4 * i, 4 * pixels);
            blend.Blend(from, over, d + 3 * i, pixels);
            i += pixels;
        }
#endif
        for (; i < count; ++i) {
            int w = BgraWeight(s[4 * i + 3], opacity);
            for (size_t c = 0; c < 3; ++c) {
                d[3 * i + c] = Mix(under[3 * i + c], s[4 * i + c], w);
            }
        }
    }
}

void FadeBytesImpl(uint8_t* HWY_RESTRICT d, const uint8_t* HWY_RESTRICT s, size_t count,
                   int opacity) {
    const D16 d16;
    const D8 d8;
    const size_t lanes = hn::Lanes(d16);
    const hn::Vec<D16> weight = hn::Set(d16, static_cast<uint16_t>(opacity + 1));
    const hn::Vec<D16> rest = hn::Set(d16, static_cast<uint16_t>(255 - opacity));
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        hn::StoreU(MixLanes(hn::LoadU(d8, d + i), hn::LoadU(d8, s + i), weight, rest), d8, d + i);
    }
    for (; i < count; ++i) {
        d[i] = Mix(d[i], s[i], opacity + 1);
    }
}

}  // namespace HWY_NAMESPACE
}  // namespace zo::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zo::kernels {

namespace {

// Whether the bytes read and written share any byte. A picture laid over
// itself is blended one pixel after another, each seeing what the ones before
// it wrote, which only the plain loops below do.
bool Overlap(const uint8_t* d, size_t dBytes, const uint8_t* s, size_t sBytes) {
    auto dStart = reinterpret_cast<uintptr_t>(d);
    auto sStart = reinterpret_cast<uintptr_t>(s);
    return dStart < sStart + sBytes && sStart < dStart + dBytes;
}

}  // namespace

HWY_EXPORT(BlendBgraOverBgrRowsImpl);
HWY_EXPORT(FadeBytesImpl);

void BlendBgraOverBgrRows(uint8_t* d, ptrdiff_t dStride, const uint8_t* s, ptrdiff_t sStride,
                          size_t count, size_t rows, int opacity) {
    BlendBgraOverBgrRows(d, dStride, d, dStride, s, sStride, count, rows, opacity);
}

void BlendBgraOverBgrRows(uint8_t* d, ptrdiff_t dStride, const uint8_t* under,
                          ptrdiff_t underStride, const uint8_t* s, ptrdiff_t sStride, size_t count,
                          size_t rows, int opacity) {
    if (rows == 0 || count == 0) {
        return;
    }
    // The first byte to the last byte of each picture's rows.
    auto span = [rows](const uint8_t* first, ptrdiff_t stride, size_t rowBytes) {
        const uint8_t* last = first + static_cast<ptrdiff_t>(rows - 1) * stride;
        return std::pair{std::min(first, last), std::max(first, last) + rowBytes};
    };
    auto overlap = [&](const uint8_t* a, ptrdiff_t aStride, size_t aBytes, const uint8_t* b,
                       ptrdiff_t bStride, size_t bBytes) {
        const auto [aFrom, aTo] = span(a, aStride, aBytes);
        const auto [bFrom, bTo] = span(b, bStride, bBytes);
        return Overlap(aFrom, static_cast<size_t>(aTo - aFrom), bFrom,
                       static_cast<size_t>(bTo - bFrom));
    };
    const bool inPlace = under == d && underStride == dStride;
    if (!overlap(d, dStride, 3 * count, s, sStride, 4 * count) &&
        !overlap(under, underStride, 3 * count, s, sStride, 4 * count) &&
        (inPlace || !overlap(d, dStride, 3 * count, under, underStride, 3 * count))) {
        HWY_DYNAMIC_DISPATCH(BlendBgraOverBgrRowsImpl)
        (d, dStride, under, underStride, s, sStride, count, rows, opacity);
        return;
    }
    for (size_t row = 0; row < rows; ++row, d += dStride, under += underStride, s += sStride) {
        uint8_t* to = d;
        const uint8_t* below = under;
        const uint8_t* from = s;
        for (size_t i = 0; i < count; ++i, to += 3, below += 3, from += 4) {
            int w = BgraWeight(from[3], opacity);
            for (size_t c = 0; c < 3; ++c) {
                to[c] = Mix(below[c], from[c], w);
            }
        }
    }
}

void FadeBytes(uint8_t* d, const uint8_t* s, size_t count, int opacity) {
    if (!Overlap(d, count, s, count)) {
        HWY_DYNAMIC_DISPATCH(FadeBytesImpl)(d, s, count, opacity);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        d[i] = Mix(d[i], s[i], opacity + 1);
    }
}

}  // namespace zo::kernels
#endif
