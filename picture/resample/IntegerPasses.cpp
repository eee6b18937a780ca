#include "picture/resample/IntegerPasses.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "kernels/TapSums.h"

namespace zo::resample {
namespace {

// Shifts of the passes; the same as the scanline passes use.
constexpr int kFirstPassShift = 8;
constexpr int kLastPassShift = 20;

// (v + 2^(shift - 1)) >> shift without forming the sum, which could leave 32
// bits: the bias carries into the result exactly when bit shift - 1 is set.
template <int Shift>
inline int32_t RoundShift(int32_t v) {
    return (v >> Shift) + ((v >> (Shift - 1)) & 1);
}

inline uint8_t ClampToByte(int32_t v) {
    return static_cast<uint8_t>(std::clamp<int32_t>(v, 0, 255));
}

inline int16_t ClampToShort(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// out[j * C + c] = store(sum over taps of weight * in[(first + k) * C + c]).
// Taps is the table's tap count when it is small enough to unroll, else 0.
template <int C, int Taps, typename In, typename Out, typename Store>
void FilterRow(const TapTable& t, const In* in, Out* out, int n, Store store) {
    const int taps = Taps > 0 ? Taps : t.taps;
    const int16_t* w = t.weights.data();
    for (int j = 0; j < n; ++j, w += taps) {
        const In* p = in + static_cast<std::ptrdiff_t>(t.first[static_cast<std::size_t>(j)]) * C;
        int32_t sum[C] = {};
        for (int k = 0; k < taps; ++k) {
            for (int c = 0; c < C; ++c) {
                sum[c] += int32_t{w[k]} * int32_t{p[k * C + c]};
            }
        }
        for (int c = 0; c < C; ++c) {
            out[static_cast<std::ptrdiff_t>(j) * C + c] = store(sum[c]);
        }
    }
}

template <int C, typename In, typename Out, typename Store>
void FilterRowAnyTaps(const TapTable& t, const In* in, Out* out, int n, Store store) {
    switch (t.taps) {
        case 1:
            return FilterRow<C, 1>(t, in, out, n, store);
        case 2:
            return FilterRow<C, 2>(t, in, out, n, store);
        case 3:
            return FilterRow<C, 3>(t, in, out, n, store);
        case 4:
            return FilterRow<C, 4>(t, in, out, n, store);
        case 5:
            return FilterRow<C, 5>(t, in, out, n, store);
        case 6:
            return FilterRow<C, 6>(t, in, out, n, store);
        case 7:
            return FilterRow<C, 7>(t, in, out, n, store);
        case 8:
            return FilterRow<C, 8>(t, in, out, n, store);
        default:
            return FilterRow<C, 0>(t, in, out, n, store);
    }
}

// The x pass of one row: four 16-bit channels with an even tap count go
// through the vector sums, everything else through FilterRow.
template <typename In, typename Out, typename Store>
void FilterRowAnyChannels(int channels, const TapTable& t, const In* in, Out* out, int n,
                          std::vector<int32_t>& sums, Store store) {
    if constexpr (std::is_same_v<In, int16_t>) {
        if (channels == 4 && !t.pairs.empty()) {
            const std::size_t elements = static_cast<std::size_t>(n) * 4;
            sums.resize(elements);
            TapSums4(in, t.first.data(), t.pairs.data(), t.taps / 2, static_cast<std::size_t>(n),
                     sums.data());
            for (std::size_t i = 0; i < elements; ++i) {
                out[i] = store(sums[i]);
            }
            return;
        }
    }
    if (channels == 1) {
        FilterRowAnyTaps<1>(t, in, out, n, store);
    } else {
        FilterRowAnyTaps<4>(t, in, out, n, store);
    }
}

// acc[i] = sum over taps of weight * rows[k][i], for `n` elements.
template <typename In>
void AccumulateRows(const int16_t* w, int taps, const In* const* rows, int32_t* acc, int n) {
    {
        const int32_t w0 = w[0];
        const In* r = rows[0];
        for (int i = 0; i < n; ++i) {
            acc[i] = w0 * int32_t{r[i]};
        }
    }
    for (int k = 1; k < taps; ++k) {
        const int32_t wk = w[k];
        const In* r = rows[k];
        for (int i = 0; i < n; ++i) {
            acc[i] += wk * int32_t{r[i]};
        }
    }
}

// The source window as bytes, one row after another, each read when first
// asked for.
class SourceRows {
public:
    SourceRows(Pic& pic, const Window& window)
        : pic_(pic),
          window_(window),
          rowElements_(static_cast<std::size_t>(window.nx) *
                       static_cast<std::size_t>(pic.channels())),
          pixels_(rowElements_ * static_cast<std::size_t>(window.ny)),
          loaded_(static_cast<std::size_t>(window.ny), false) {}

    const uint8_t* Get(int row) {
        uint8_t* p = &pixels_[static_cast<std::size_t>(row) * rowElements_];
        if (!loaded_[static_cast<std::size_t>(row)]) {
            if (!pic_.ReadRow(window_.y0 + row, window_.x0, window_.nx, p)) {
                return nullptr;
            }
            loaded_[static_cast<std::size_t>(row)] = true;
        }
        return p;
    }

private:
    Pic& pic_;
    const Window& window_;
    std::size_t rowElements_;
    std::vector<uint8_t> pixels_;
    std::vector<bool> loaded_;
};

}  // namespace

bool PassesFit32(const TapTable& x, const TapTable& y) {
    // Bytes times weights and 16-bit values times weights both stay below
    // 2^31 when no entry's weights add up to more than 65535 in magnitude.
    return x.largestAbsSum <= 65535 && y.largestAbsSum <= 65535;
}

bool IntegerPassesXFirst(Pic& src, Pic& dst, const ZoomPlan& plan, const TapTable& x,
                         const TapTable& y) {
    const Window& s = plan.source;
    const Window& d = plan.destination;
    const int channels = src.channels();
    const std::size_t midElements = static_cast<std::size_t>(d.nx) * channels;
    SourceRows source(src, s);
    // The x pass of every source row, made when a destination row first needs it.
    std::vector<int16_t> filtered(midElements * static_cast<std::size_t>(s.ny));
    std::vector<bool> made(static_cast<std::size_t>(s.ny), false);
    std::vector<const int16_t*> rows(static_cast<std::size_t>(y.taps));
    std::vector<int32_t> acc(midElements);
    std::vector<uint8_t> out(midElements);
    // A source row widened to 16 bits for the vector x pass, and its sums.
    std::vector<int16_t> wide(static_cast<std::size_t>(s.nx) * channels);
    std::vector<int32_t> sums;
    const auto toShort = [](int32_t sum) { return ClampToShort(RoundShift<kFirstPassShift>(sum)); };
    for (int j = 0; j < d.ny; ++j) {
        const int first = y.first[static_cast<std::size_t>(j)];
        for (int k = 0; k < y.taps; ++k) {
            const int row = first + k;
            int16_t* mid = &filtered[static_cast<std::size_t>(row) * midElements];
            if (!made[static_cast<std::size_t>(row)]) {
                const uint8_t* in = source.Get(row);
                if (in == nullptr) {
                    return false;
                }
                if (channels == 4 && !x.pairs.empty()) {
                    std::copy_n(in, wide.size(), wide.begin());
                    FilterRowAnyChannels(channels, x, wide.data(), mid, d.nx, sums, toShort);
                } else {
                    FilterRowAnyChannels(channels, x, in, mid, d.nx, sums, toShort);
                }
                made[static_cast<std::size_t>(row)] = true;
            }
            rows[static_cast<std::size_t>(k)] = mid;
        }
        AccumulateRows(&y.weights[static_cast<std::size_t>(j) * y.taps], y.taps, rows.data(),
                       acc.data(), static_cast<int>(midElements));
        for (std::size_t i = 0; i < midElements; ++i) {
            out[i] = ClampToByte(RoundShift<kLastPassShift>(acc[i]));
        }
        if (!dst.WriteRow(d.y0 + j, d.x0, d.nx, out.data())) {
            return false;
        }
    }
    return true;
}

bool IntegerPassesYFirst(Pic& src, Pic& dst, const ZoomPlan& plan, const TapTable& x,
                         const TapTable& y) {
    const Window& s = plan.source;
    const Window& d = plan.destination;
    const int channels = src.channels();
    const std::size_t accElements = static_cast<std::size_t>(s.nx) * channels;
    SourceRows source(src, s);
    std::vector<const uint8_t*> rows(static_cast<std::size_t>(y.taps));
    std::vector<int32_t> acc(accElements);
    std::vector<int16_t> mid(accElements);
    std::vector<uint8_t> out(static_cast<std::size_t>(d.nx) * channels);
    std::vector<int32_t> sums;
    const auto toByte = [](int32_t sum) { return ClampToByte(RoundShift<kLastPassShift>(sum)); };
    for (int j = 0; j < d.ny; ++j) {
        const int first = y.first[static_cast<std::size_t>(j)];
        for (int k = 0; k < y.taps; ++k) {
            rows[static_cast<std::size_t>(k)] = source.Get(first + k);
            if (rows[static_cast<std::size_t>(k)] == nullptr) {
                return false;
            }
        }
        AccumulateRows(&y.weights[static_cast<std::size_t>(j) * y.taps], y.taps, rows.data(),
                       acc.data(), static_cast<int>(accElements));
        // The x pass reads the sums times 64, as signed 16-bit numbers.
        for (std::size_t i = 0; i < accElements; ++i) {
            mid[i] = static_cast<int16_t>(acc[i] >> 8);
        }
        FilterRowAnyChannels(channels, x, mid.data(), out.data(), d.nx, sums, toByte);
        if (!dst.WriteRow(d.y0 + j, d.x0, d.nx, out.data())) {
            return false;
        }
    }
    return true;
}

}  // namespace zo::resample
