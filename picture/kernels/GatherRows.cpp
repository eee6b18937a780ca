// Compiled once for every instruction set the processor may have; the first
// call picks the best one the processor runs.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "GatherRows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "picture/kernels/GatherRows.h"

#include <algorithm>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace zo::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR
// As many pieces as one vector holds, up to a group, each 16-byte block with
// a window of its own: shuffles stay within blocks on every instruction set.
constexpr size_t kBlocks =
    HWY_HAVE_SCALABLE ? 1 : std::min<size_t>(GatherPlan::kGroup, HWY_LANES(uint8_t) / 16);

template <size_t kCount>
using DBlocks = hn::FixedTag<uint8_t, 16 * kCount>;

// The blocks of windows `starts[0..kCount)`, each `offset` bytes in.
template <size_t kCount>
HWY_INLINE hn::Vec<DBlocks<kCount>> LoadWindows(const uint8_t* row, const uint32_t* starts,
                                                size_t offset) {
    if constexpr (kCount == 1) {
        return hn::LoadU(DBlocks<1>(), row + starts[0] + offset);
    } else {
        constexpr size_t kHalf = kCount / 2;
        return hn::Combine(DBlocks<kCount>(), LoadWindows<kHalf>(row, starts + kHalf, offset),
                           LoadWindows<kHalf>(row, starts, offset));
    }
}

// Pieces p to p + kCount - 1, which lie in one group, written from `at` on.
template <size_t kCount>
HWY_INLINE void GatherPieces(uint8_t* out, const uint8_t* row, const uint32_t* starts,
                             const uint8_t* indices, size_t p, size_t at) {
    const DBlocks<kCount> d;
    const uint8_t* index = indices + (p / GatherPlan::kGroup) * GatherPlan::kGroupBytes +
                           (p % GatherPlan::kGroup) * 16;
    auto low =
        hn::TableLookupBytesOr0(LoadWindows<kCount>(row, starts + p, 0), hn::LoadU(d, index));
    auto high = hn::TableLookupBytesOr0(LoadWindows<kCount>(row, starts + p, 16),
                                        hn::LoadU(d, index + GatherPlan::kGroupBytes / 2));
    hn::StoreU(hn::Or(low, high), d, out + at);
}
#endif

void GatherRowImpl(uint8_t* HWY_RESTRICT out, const uint8_t* HWY_RESTRICT sourceRow,
                   const uint32_t* HWY_RESTRICT starts, const uint8_t* HWY_RESTRICT indices,
                   size_t outputBytes) {
    const size_t pieces = (outputBytes + 15) / 16;
    // The last piece ends where the row ends, over bytes already written with
    // the same values; every other one lies at 16 times its number.
    const size_t last = pieces - 1;
#if HWY_TARGET == HWY_SCALAR
    for (size_t p = 0; p < pieces; ++p) {
        const uint8_t* window = sourceRow + starts[p];
        const uint8_t* low = indices + (p / GatherPlan::kGroup) * GatherPlan::kGroupBytes +
                             (p % GatherPlan::kGroup) * 16;
        const uint8_t* high = low + GatherPlan::kGroupBytes / 2;
        uint8_t* to = out + (p < last ? p * 16 : outputBytes - 16);
        for (size_t k = 0; k < 16; ++k) {
            to[k] = low[k] < 16 ? window[low[k]] : window[16 + high[k]];
        }
    }
#else
    size_t p = 0;
    if constexpr (kBlocks > 1) {
        for (; p + kBlocks <= last; p += kBlocks) {
            GatherPieces<kBlocks>(out, sourceRow, starts, indices, p, p * 16);
        }
    }
    for (; p < pieces; ++p) {
        GatherPieces<1>(out, sourceRow, starts, indices, p, p < last ? p * 16 : outputBytes - 16);
    }
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace zo::kernels
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zo::kernels {

HWY_EXPORT(GatherRowImpl);

bool GatherPlan::Make(const std::vector<size_t>& offsets, size_t bytesPerPixel,
                      size_t sourceRowBytes) {
    outputBytes_ = 0;
    starts_.clear();
    indices_.clear();
    const size_t outputBytes = offsets.size() * bytesPerPixel;
    if (outputBytes < kPiece || sourceRowBytes < kWindow) {
        return false;
    }
    const size_t pieces = (outputBytes + kPiece - 1) / kPiece;
    // Whole groups: the pieces past the last repeat it.
    const size_t planned = (pieces + kGroup - 1) / kGroup * kGroup;
    std::vector<uint32_t> starts(planned);
    std::vector<uint8_t> indices(planned / kGroup * kGroupBytes);
    for (size_t p = 0; p < planned; ++p) {
        // The source byte of each of the piece's bytes.
        const size_t at = p + 1 < pieces ? p * kPiece : outputBytes - kPiece;
        size_t piece[kPiece];
        for (size_t k = 0, pixel = at / bytesPerPixel, byte = at % bytesPerPixel; k < kPiece; ++k) {
            piece[k] = offsets[pixel] + byte;
            if (++byte == bytesPerPixel) {
                byte = 0;
                ++pixel;
            }
        }
        // Repeated pixels make the bytes of a piece go back and forth.
        const auto [first, last] = std::minmax_element(piece, piece + kPiece);
        if (*last - *first >= kWindow) {
            return false;
        }
        // The window stays inside the row, so no byte beyond it is read, and
        // starts on a 16-byte boundary where it can, so that its two loads
        // do not straddle cache lines.
        size_t start = *first + kWindow <= sourceRowBytes ? *first : sourceRowBytes - kWindow;
        if (size_t aligned = start & ~(kPiece - 1); aligned + kWindow > *last) {
            start = aligned;
        }
        starts[p] = static_cast<uint32_t>(start);
        uint8_t* low = &indices[p / kGroup * kGroupBytes + p % kGroup * kPiece];
        uint8_t* high = low + kGroupBytes / 2;
        for (size_t k = 0; k < kPiece; ++k) {
            const size_t inWindow = piece[k] - start;
            low[k] = inWindow < kPiece ? static_cast<uint8_t>(inWindow) : 0x80;
            high[k] = inWindow < kPiece ? 0x80 : static_cast<uint8_t>(inWindow - kPiece);
        }
    }
    outputBytes_ = outputBytes;
    starts_ = std::move(starts);
    indices_ = std::move(indices);
    return true;
}

void GatherPlan::Row(uint8_t* out, const uint8_t* sourceRow) const {
    HWY_DYNAMIC_DISPATCH(GatherRowImpl)
    (out, sourceRow, starts_.data(), indices_.data(), outputBytes_);
}

}  // namespace zo::kernels
#endif
