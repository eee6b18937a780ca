/*
 * Resamples a window of a source picture into a window of a destination picture, one scanline at a
 * time. Zoom lets PlanZoom fix the windows and per-axis scales. When both axes are point-sampled
 * it copies the nearest pixels; otherwise it builds one weight table per axis and runs two
 * separable passes in the order the plan picks. X-first filters each needed source row across into
 * 16-bit rows, sums them down into 32-bit rows and shifts those to bytes. Y-first sums source
 * bytes down first and filters across last. Any pass that returns false ends the zoom.
 */
#include "testsupport/resample/ReferenceZoom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "picture/resample/Scanline.h"
#include "picture/resample/WeightTable.h"

namespace zo::reference {
namespace {

using namespace zo::resample;  // NOLINT: a copy of the library's own code

// Both orders remove 28 bits in all. X-first shifts by 8 when filtering across and by 20 after
// summing down. Y-first drops 8 bits in PassFilter's load and then shifts by 20.
constexpr int kFirstPassShift = 8;
constexpr int kLastPassShift = 20;

// Weights are signed 16-bit values, so sums can fall below 0 or rise above 255; either way they
// end at the nearer end of the byte range.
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
    // Only the first min(outLength, table size) entries are checked, the same ones FilterRow uses.
    // Lengths count pixels: an entry starting at pixel 5 with 3 weights needs an input row of at
    // least 8.
    const int n = std::min<int>(outLength, static_cast<int>(weights.size()));
    for (int j = 0; j < n; ++j) {
        const WeightEntry& e = weights[j];
        if (e.first < 0 || e.first + static_cast<int>(e.weights.size()) > inLength) {
            return false;
        }
    }
    return true;
}

// Output pixel j is entry j's weights times the input pixels from e.first onward, summed per
// channel in 64 bits and converted by store. Outputs past the table's size are left as they were.
// The load and store functions carry the only differences between the two pass directions.
template <int Channels, typename In, typename Out, typename Load, typename Store>
void FilterRow(const std::vector<WeightEntry>& weights, const In* in, Out* out, int outLength,
               Load load, Store store) {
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

bool PassFilter(const std::vector<WeightEntry>& weights, const Scanline& in, Scanline& out,
                int shift) {
    const int from = in.kind();
    const int to = out.kind();
    // Only two conversions exist, each with the same channel count on both sides: bytes to shorts,
    // the first pass of X-first, and longs to bytes, the last pass of Y-first.
    const bool byteToShort =
        (from == kScanByte && to == kScanShort) || (from == kScanByte4 && to == kScanShort4);
    const bool longToByte =
        (from == kScanLong && to == kScanByte) || (from == kScanLong4 && to == kScanByte4);
    if (!byteToShort && !longToByte) {
        return false;
    }
    if (shift < 1 || shift > 30 || !EntriesFit(weights, out.length(), in.length())) {
        return false;
    }
    // Adding half the divisor before the arithmetic shift rounds to nearest, with halves going up.
    // With shift 8, a sum of 384 gives (384 + 128) >> 8 = 2, and a sum of 383 gives 1.
    const int64_t round = int64_t{1} << (shift - 1);
    if (byteToShort) {
        auto load = [](uint8_t v) { return int64_t{v}; };
        auto store = [=](int64_t sum) {
            return static_cast<int16_t>(
                std::clamp<int64_t>((sum + round) >> shift, INT16_MIN, INT16_MAX));
        };
        if (from == kScanByte) {
            FilterRow<1>(weights, in.bytes(), out.shorts(), out.length(), load, store);
        } else {
            FilterRow<4>(weights, in.bytes(), out.shorts(), out.length(), load, store);
        }
        return true;
    }
    // The vertical sums are taken 8 bits down and narrowed to 16 bits, so the horizontal weights
    // meet the same scale as the 16-bit rows of the X-first order.
    auto load = [](int32_t v) { return static_cast<int64_t>(static_cast<int16_t>(v >> 8)); };
    auto store = [=](int64_t sum) { return ClampByte((sum + round) >> shift); };
    if (from == kScanLong) {
        FilterRow<1>(weights, in.longs(), out.bytes(), out.length(), load, store);
    } else {
        FilterRow<4>(weights, in.longs(), out.bytes(), out.length(), load, store);
    }
    return true;
}

// Both rows are treated as flat arrays of values, which works because every channel gets the same
// weight. Only the shorter row's count of values is processed. Results saturate at the 32-bit
// limits.
bool PassAccumulate(int weight, const Scanline& in, Scanline& acc) {
    const int from = in.kind();
    const int to = acc.kind();
    const bool ok = ((from == kScanByte || from == kScanShort) && to == kScanLong) ||
                    ((from == kScanByte4 || from == kScanShort4) && to == kScanLong4);
    if (!ok) {
        return false;
    }
    const int n = std::min(in.elements(), acc.elements());
    int32_t* out = acc.longs();
    // Comparing the low two bits of the kind with kScanByte tells byte rows from short rows for
    // either channel count.
    if ((from & 3) == kScanByte) {
        const uint8_t* src = in.bytes();
        for (int i = 0; i < n; ++i) {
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

// Rounds like PassFilter. With shift 20, (3 << 20) + (1 << 19) rounds up to 4.
bool PassShift(const Scanline& acc, Scanline& out, int shift) {
    const int from = acc.kind();
    const int to = out.kind();
    if (!((from == kScanLong && to == kScanByte) || (from == kScanLong4 && to == kScanByte4))) {
        return false;
    }
    if (shift < 1 || shift > 30) {
        return false;
    }
    const int64_t round = int64_t{1} << (shift - 1);
    const int n = std::min(acc.elements(), out.elements());
    const int32_t* src = acc.longs();
    uint8_t* dst = out.bytes();
    for (int i = 0; i < n; ++i) {
        dst[i] = ClampByte((src[i] + round) >> shift);
    }
    return true;
}

int RowKind(int channels) {
    return channels == 1 ? kScanByte : kScanByte4;
}
int ShortKind(int channels) {
    return channels == 1 ? kScanShort : kScanShort4;
}
int LongKind(int channels) {
    return channels == 1 ? kScanLong : kScanLong4;
}

// Each destination pixel takes the source pixel at trunc((i + kept) / scale), clamped into the
// source window. With scale 2 and kept 0, columns 0, 1, 2, 3 take source columns 0, 0, 1, 1. A
// source row is read again only when the mapped row changes.
bool PointSample(Pic& src, Pic& dst, const ZoomPlan& plan) {
    const Window& s = plan.source;
    const Window& d = plan.destination;
    const int channels = src.channels();
    std::vector<int> column(static_cast<std::size_t>(d.nx));
    for (int x = 0; x < d.nx; ++x) {
        const double v = std::trunc((x + plan.x.kept) / plan.x.scale);
        column[x] = static_cast<int>(std::clamp(v, 0.0, s.nx - 1.0));
    }
    Scanline in;
    Scanline out;
    if (!in.Alloc(RowKind(channels), s.nx) || !out.Alloc(RowKind(channels), d.nx)) {
        return false;
    }
    int loaded = -1;
    for (int y = 0; y < d.ny; ++y) {
        const double v = std::trunc((y + plan.y.kept) / plan.y.scale);
        const int row = static_cast<int>(std::clamp(v, 0.0, s.ny - 1.0));
        if (row != loaded) {
            if (!ScanlineRead(src, s.y0 + row, s.x0, in)) {
                return false;
            }
            loaded = row;
        }
        const uint8_t* from = in.bytes();
        uint8_t* to = out.bytes();
        for (int x = 0; x < d.nx; ++x) {
            std::copy_n(from + static_cast<std::ptrdiff_t>(column[x]) * channels, channels,
                        to + static_cast<std::ptrdiff_t>(x) * channels);
        }
        if (!ScanlineWrite(dst, d.y0 + y, d.x0, out)) {
            return false;
        }
    }
    return true;
}

// Destination sample j is centred at (kept + j) / scale in source coordinates, the mapping that
// PointSample truncates. With scale 0.5 and kept 1, the centres are 2, 4, 6 and so on.
bool BuildTable(const Filter& filter, const AxisPlan& axis, int sourceLength, int count, bool trim,
                std::vector<WeightEntry>* table) {
    Filter kernel = filter;
    Filter point;
    if (axis.point) {
        // A simplified axis samples through one-tap entries of the point kernel.
        (void)FindFilter("point", &point);
        kernel = point;
    }
    SampleGrid grid;
    grid.firstCentre = axis.kept / axis.scale;
    grid.step = 1.0 / axis.scale;
    grid.count = count;
    return BuildWeightTable(kernel, axis.filterScale, axis.support, grid, sourceLength, trim,
                            table);
}

// Source rows, each read at most once, as byte scanlines.
class RowCache {
public:
    // Holds references to the picture and the window, so both must outlive the cache. Every row
    // that is read stays held until the cache is destroyed.
    RowCache(Pic& pic, const Window& window)
        : pic_(pic), window_(window), rows_(static_cast<std::size_t>(window.ny)) {}

    // row must lie in 0 to window.ny - 1. A negative kind marks a row not yet allocated; such a
    // row is read on this call. Returns null when allocation or reading fails.
    const Scanline* Get(int row) {
        Scanline& line = rows_[static_cast<std::size_t>(row)];
        if (line.kind() < 0) {
            if (!line.Alloc(RowKind(pic_.channels()), window_.nx) ||
                !ScanlineRead(pic_, window_.y0 + row, window_.x0, line)) {
                return nullptr;
            }
        }
        return &line;
    }

private:
    Pic& pic_;
    const Window& window_;
    std::vector<Scanline> rows_;
};

// Each source row the y weights touch is filtered across once into a 16-bit row of destination
// width. That row is kept in `filtered` for every later output row that needs it.
bool FilterXFirst(Pic& src, Pic& dst, const ZoomPlan& plan, const std::vector<WeightEntry>& xw,
                  const std::vector<WeightEntry>& yw) {
    const Window& s = plan.source;
    const Window& d = plan.destination;
    const int channels = src.channels();
    RowCache cache(src, s);
    std::vector<Scanline> filtered(static_cast<std::size_t>(s.ny));
    Scanline acc;
    Scanline out;
    if (!acc.Alloc(LongKind(channels), d.nx) || !out.Alloc(RowKind(channels), d.nx)) {
        return false;
    }
    for (int y = 0; y < d.ny; ++y) {
        // PassAccumulate adds onto whatever the accumulator holds, so it is cleared for each
        // output row.
        if (!acc.Zero()) {
            return false;
        }
        const WeightEntry& e = yw[static_cast<std::size_t>(y)];
        for (std::size_t k = 0; k < e.weights.size(); ++k) {
            const int row = e.first + static_cast<int>(k);
            Scanline& mid = filtered[static_cast<std::size_t>(row)];
            if (mid.kind() < 0) {
                const Scanline* in = cache.Get(row);
                if (in == nullptr || !mid.Alloc(ShortKind(channels), d.nx) ||
                    !PassFilter(xw, *in, mid, kFirstPassShift)) {
                    return false;
                }
            }
            if (!PassAccumulate(e.weights[k], mid, acc)) {
                return false;
            }
        }
        if (!PassShift(acc, out, kLastPassShift) || !ScanlineWrite(dst, d.y0 + y, d.x0, out)) {
            return false;
        }
    }
    return true;
}

// The accumulator has source width, so each output row costs one horizontal pass over one summed
// row.
bool FilterYFirst(Pic& src, Pic& dst, const ZoomPlan& plan, const std::vector<WeightEntry>& xw,
                  const std::vector<WeightEntry>& yw) {
    const Window& s = plan.source;
    const Window& d = plan.destination;
    const int channels = src.channels();
    RowCache cache(src, s);
    Scanline acc;
    Scanline out;
    if (!acc.Alloc(LongKind(channels), s.nx) || !out.Alloc(RowKind(channels), d.nx)) {
        return false;
    }
    for (int y = 0; y < d.ny; ++y) {
        if (!acc.Zero()) {
            return false;
        }
        const WeightEntry& e = yw[static_cast<std::size_t>(y)];
        for (std::size_t k = 0; k < e.weights.size(); ++k) {
            const Scanline* in = cache.Get(e.first + static_cast<int>(k));
            if (in == nullptr || !PassAccumulate(e.weights[k], *in, acc)) {
                return false;
            }
        }
        if (!PassFilter(xw, acc, out, kLastPassShift) || !ScanlineWrite(dst, d.y0 + y, d.x0, out)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Filters that need a window are refused. An empty plan succeeds without writing to dst. An axis
// that is point-sampled on its own still runs through a weight table of one-tap entries.
bool Zoom(resample::Pic& src, const resample::Window& srcWindow, resample::Pic& dst,
          const resample::Window& dstWindow, const resample::Filter& xFilter,
          const resample::Filter& yFilter, const resample::ZoomOptions& options) {
    if (xFilter.needsWindow() || yFilter.needsWindow()) {
        return false;
    }
    resample::ZoomPlan plan;
    if (!resample::PlanZoom(src, srcWindow, dst, dstWindow, xFilter, yFilter, options, &plan)) {
        return false;
    }
    if (plan.empty) {
        return true;
    }
    if (plan.x.point && plan.y.point) {
        return PointSample(src, dst, plan);
    }
    std::vector<WeightEntry> xw;
    std::vector<WeightEntry> yw;
    if (!BuildTable(xFilter, plan.x, plan.source.nx, plan.destination.nx, options.trimZeros, &xw) ||
        !BuildTable(yFilter, plan.y, plan.source.ny, plan.destination.ny, options.trimZeros, &yw)) {
        return false;
    }
    return plan.xFirst ? FilterXFirst(src, dst, plan, xw, yw)
                       : FilterYFirst(src, dst, plan, xw, yw);
}

}  // namespace zo::reference
