// Compiled once for every instruction set the processor may have; the first
// call picks the best one the processor runs.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "TapSums.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "TapSums.h"

HWY_BEFORE_NAMESPACE();
namespace zo::resample {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET == HWY_SCALAR
// One lane is all this target has: the plain sums.
void TapSums4Impl(const int16_t* HWY_RESTRICT in, const int* HWY_RESTRICT first,
                  const uint32_t* HWY_RESTRICT weightPairs, int pairs, size_t count,
                  int32_t* HWY_RESTRICT sums) {
    const uint32_t* w = weightPairs;
    for (size_t j = 0; j < count; ++j) {
        const int16_t* p = in + static_cast<ptrdiff_t>(first[j]) * 4;
        int32_t sum[4] = {};
        for (int i = 0; i < pairs; ++i, ++w, p += 8) {
            const int32_t w0 = static_cast<int16_t>(*w & 0xFFFF);
            const int32_t w1 = static_cast<int16_t>(*w >> 16);
            for (int c = 0; c < 4; ++c) {
                sum[c] += w0 * p[c] + w1 * p[4 + c];
            }
        }
        for (int c = 0; c < 4; ++c) {
            sums[4 * j + c] = sum[c];
        }
    }
}
#else
// Two pixels of four 16-bit channels, and the four 32-bit sums of a pixel.
using D16 = hn::FixedTag<int16_t, 8>;
using D32 = hn::FixedTag<int32_t, 4>;
using DU32 = hn::FixedTag<uint32_t, 4>;

void TapSums4Impl(const int16_t* HWY_RESTRICT in, const int* HWY_RESTRICT first,
                  const uint32_t* HWY_RESTRICT weightPairs, int pairs, size_t count,
                  int32_t* HWY_RESTRICT sums) {
    const D16 d16;
    const D32 d32;
    const DU32 du32;
    const uint32_t* w = weightPairs;
    for (size_t j = 0; j < count; ++j) {
        const int16_t* p = in + static_cast<ptrdiff_t>(first[j]) * 4;
        hn::Vec<D32> sum0 = hn::Zero(d32);
        hn::Vec<D32> sum1 = hn::Zero(d32);
        for (int i = 0; i < pairs; ++i, ++w, p += 8) {
            // Channels of the two pixels side by side, each beside its
            // neighbour's, so that one widening multiply-add takes both taps.
            const hn::Vec<D16> both = hn::LoadU(d16, p);
            const hn::Vec<D16> taps =
                hn::InterleaveLower(d16, both, hn::ShiftRightLanes<4>(d16, both));
            const hn::Vec<D16> weights = hn::BitCast(d16, hn::Set(du32, *w));
            sum0 = hn::ReorderWidenMulAccumulate(d32, taps, weights, sum0, sum1);
        }
        hn::StoreU(hn::RearrangeToOddPlusEven(sum0, sum1), d32, sums + 4 * j);
    }
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace zo::resample
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zo::resample {

HWY_EXPORT(TapSums4Impl);

void TapSums4(const int16_t* in, const int* first, const uint32_t* weightPairs, int pairs,
              size_t count, int32_t* sums) {
    HWY_DYNAMIC_DISPATCH(TapSums4Impl)(in, first, weightPairs, pairs, count, sums);
}

}  // namespace zo::resample
#endif
