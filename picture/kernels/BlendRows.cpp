// Compiled once for every instruction set the processor may have; the first
// call picks the best one the processor runs.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "BlendRows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "picture/kernels/BlendRows.h"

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

void BlendBgraOverBgrRowImpl(uint8_t* HWY_RESTRICT d, const uint8_t* HWY_RESTRICT s, size_t count,
                             int opacity) {
    const D16 d16;
    const D8 d8;
    const size_t lanes = hn::Lanes(d16);
    const hn::Vec<D16> one = hn::Set(d16, 1);
    const hn::Vec<D16> full = hn::Set(d16, 256);
    const hn::Vec<D16> scale = hn::Set(d16, static_cast<uint16_t>(opacity + 1));
    const hn::Vec<D16> zero = hn::Zero(d16);
    size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        hn::Vec<D8> sb, sg, sr, sa, db, dg, dr;
        hn::LoadInterleaved4(d8, s + 4 * i, sb, sg, sr, sa);
        hn::LoadInterleaved3(d8, d + 3 * i, db, dg, dr);
        hn::Vec<D16> alpha = hn::PromoteTo(d16, sa);
        // At full opacity the weight is alpha + 1, and (256 * (alpha + 1)) >> 8
        // would not fit the lanes on the way.
        hn::Vec<D16> weight = opacity == 255
                                  ? hn::Add(alpha, one)
                                  : hn::ShiftRight<8>(hn::Mul(hn::Add(alpha, one), scale));
        weight = hn::IfThenElseZero(hn::Ne(alpha, zero), weight);
        hn::Vec<D16> rest = hn::Sub(full, weight);
        hn::StoreInterleaved3(MixLanes(db, sb, weight, rest), MixLanes(dg, sg, weight, rest),
                              MixLanes(dr, sr, weight, rest), d8, d + 3 * i);
    }
    for (; i < count; ++i) {
        int w = BgraWeight(s[4 * i + 3], opacity);
        for (size_t c = 0; c < 3; ++c) {
            d[3 * i + c] = Mix(d[3 * i + c], s[4 * i + c], w);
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

// Whether the bytes a row reads and writes share any byte. A picture laid
// over itself is blended one pixel after another, each seeing what the ones
// before it wrote, which only the plain loops below do.
bool Overlap(const uint8_t* d, size_t dBytes, const uint8_t* s, size_t sBytes) {
    auto dStart = reinterpret_cast<uintptr_t>(d);
    auto sStart = reinterpret_cast<uintptr_t>(s);
    return dStart < sStart + sBytes && sStart < dStart + dBytes;
}

}  // namespace

HWY_EXPORT(BlendBgraOverBgrRowImpl);
HWY_EXPORT(FadeBytesImpl);

void BlendBgraOverBgrRow(uint8_t* d, const uint8_t* s, size_t count, int opacity) {
    if (!Overlap(d, 3 * count, s, 4 * count)) {
        HWY_DYNAMIC_DISPATCH(BlendBgraOverBgrRowImpl)(d, s, count, opacity);
        return;
    }
    for (size_t i = 0; i < count; ++i, d += 3, s += 4) {
        int w = BgraWeight(s[3], opacity);
        for (size_t c = 0; c < 3; ++c) {
            d[c] = Mix(d[c], s[c], w);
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
