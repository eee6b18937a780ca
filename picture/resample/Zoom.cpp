/*
 * Resamples a window of one picture into a window of another in two stages. PlanZoom clips both
 * windows, derives each axis' scale, offset, kernel stretch and support, trims the destination to
 * what the source can reach, and picks a pass order. Zoom then carries out that plan through one
 * of three paths: point sampling when both axes reduce to sampling, the 32-bit integer passes when
 * both tap tables fit, or the scanline passes here with 64-bit sums. The scanline passes run x and
 * y in either order, read each source row at most once through RowCache, and end with a shift of
 * kLastPassShift back to bytes.
 */
#include "picture/resample/Zoom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "picture/resample/IntegerPasses.h"
#include "picture/resample/TapTable.h"
#include "picture/resample/WeightTable.h"
#include "platform/trace/Trace.h"

namespace zo::resample {
namespace {

// The x pass leaves pixel values times 64 in 16 bits (room for the overshoot
// of kernels with negative lobes); the y pass of the other order leaves them
// times 16384 in 32 bits, which the 32-bit-to-byte filter brings to times 64.
// Either way the last step divides by 64 * 16384.
constexpr int kFirstPassShift = 8;
// 20 = log2(64 * 16384), the combined factor both pass orders leave in their sums.
constexpr int kLastPassShift = 20;

bool NearInteger(double v) {
    return std::fabs(v - std::round(v)) <= 1e-7;
}

// Example: 2.7 becomes 2, and 0.4 becomes 1 / ceil(2.5) = 1/3, so shrinking uses whole-number
// divisors.
double IntegerScale(double s) {
    if (s >= 1.0) {
        return std::floor(s);
    }
    return 1.0 / std::ceil(1.0 / s);
}

// The window may come out with nx or ny of zero or less. Callers check that.
void ClipToPicture(Window& w, int width, int height) {
    w.x0 = std::max(w.x0, 0);
    w.y0 = std::max(w.y0, 0);
    w.x1 = std::min(w.x1, width - 1);
    w.y1 = std::min(w.y1, height - 1);
    w.nx = w.x1 - w.x0 + 1;
    w.ny = w.y1 - w.y0 + 1;
}

// Steps 4 and 5 for one axis: kernel stretch, support, and whether the filter
// reduces to sampling.
void PlanFilter(const Filter& filter, bool simplify, AxisPlan& axis) {
    // Shrinking stretches the kernel by the inverse scale. For example, scale 0.5 with blur 1
    // doubles it, while enlarging leaves it at blur.
    axis.filterScale = std::max(1.0 / axis.scale, 1.0) * filter.blur();
    const double scaled = axis.filterScale * filter.support();
    axis.support = std::max(scaled, 0.5);
    // Tap count the pass-order cost estimate uses. For example, support 2.0 gives 4.
    axis.width = static_cast<int>(std::ceil(2.0 * axis.support));
    axis.point = filter.IsPoint();
    if (!simplify) {
        return;
    }
    // Sampling gives the same picture when the kernel is too narrow to reach a
    // second pixel, or when it is cardinal and every destination centre lands
    // on a source centre at a whole step of the kernel.
    const bool aligned = filter.cardinal() && NearInteger(1.0 / axis.filterScale) &&
                         NearInteger(1.0 / (axis.scale * axis.filterScale)) &&
                         NearInteger((axis.kept / axis.scale - 0.5) / axis.filterScale);
    // This runs before ClipDestination, so kept here is still the unclipped value PlanZoom set.
    if (scaled <= 0.5 || aligned) {
        axis.point = true;
    }
    if (axis.point) {
        axis.filterScale = 1.0;
        axis.support = 0.5;
        axis.width = 1;
    }
}

// Step 6 for one axis: cuts the destination range [d0, d1] to what the source
// range [s0, s1] can reach through the filter, and records where the first
// kept pixel lies relative to the mapped source edge.
void ClipDestination(int s0, int s1, AxisPlan& axis, int& d0, int& d1) {
    // lo is the first destination index whose centre the source's far-left reach (s0 - support,
    // mapped through scale and offset) does not exceed. The 1e-7 keeps exact boundaries from
    // slipping outward.
    const double lo = std::ceil((s0 - axis.support) * axis.scale + axis.offset + 1e-7);
    const double hi = std::floor((s1 + axis.support) * axis.scale + axis.offset - 1e-7);
    if (d0 < lo) {
        // If nothing reaches, the range is left empty as d1 + 1 .. d1.
        d0 = lo > d1 ? d1 + 1 : static_cast<int>(lo);
    }
    if (d1 > hi) {
        d1 = hi < d0 ? d0 - 1 : static_cast<int>(hi);
    }
    // kept is the centre of the first kept destination pixel, in destination pixels from the
    // mapped left source edge. It is 0.5 when d0 is unclipped.
    axis.kept = d0 - ((s0 - 0.5) * axis.scale + axis.offset);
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

bool PointSample(Pic& src, Pic& dst, const ZoomPlan& plan) {
    const Window& s = plan.source;
    const Window& d = plan.destination;
    const int channels = src.channels();
    std::vector<int> column(static_cast<std::size_t>(d.nx));
    for (int x = 0; x < d.nx; ++x) {
        // Example: scale 2 with kept 0.5 maps x = 0, 1, 2 to trunc(0.25), trunc(0.75),
        // trunc(1.25), which are columns 0, 0, 1.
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
        // Consecutive destination rows that map to the same source row reuse the row already read.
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
    // Centres are in edge-based coordinates of the source window. Example: kept 0.5 at scale 0.5
    // gives first centre 1.0 and step 2.0.
    grid.firstCentre = axis.kept / axis.scale;
    grid.step = 1.0 / axis.scale;
    grid.count = count;
    return BuildWeightTable(kernel, axis.filterScale, axis.support, grid, sourceLength, trim,
                            table);
}

// Source rows, each read at most once, as byte scanlines.
class RowCache {
public:
    // window_ is kept by reference, so the Window passed in must outlive the cache.
    RowCache(Pic& pic, const Window& window)
        : pic_(pic), window_(window), rows_(static_cast<std::size_t>(window.ny)) {}

    const Scanline* Get(int row) {
        Scanline& line = rows_[static_cast<std::size_t>(row)];
        // A default Scanline has kind -1, which marks a row not yet read.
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

bool FilterXFirst(Pic& src, Pic& dst, const ZoomPlan& plan, const std::vector<WeightEntry>& xw,
                  const std::vector<WeightEntry>& yw) {
    const Window& s = plan.source;
    const Window& d = plan.destination;
    const int channels = src.channels();
    RowCache cache(src, s);
    // One 16-bit x-filtered row per source row, filled on first use, so rows shared by
    // neighbouring y entries are filtered once.
    std::vector<Scanline> filtered(static_cast<std::size_t>(s.ny));
    Scanline acc;
    Scanline out;
    if (!acc.Alloc(LongKind(channels), d.nx) || !out.Alloc(RowKind(channels), d.nx)) {
        return false;
    }
    for (int y = 0; y < d.ny; ++y) {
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
                    !ScanlineFilter(xw, *in, mid, kFirstPassShift)) {
                    return false;
                }
            }
            if (!ScanlineAccumulate(e.weights[k], mid, acc)) {
                return false;
            }
        }
        // The y weights add another factor of 16384, and the shift of 20 removes both.
        if (!ScanlineShift(acc, out, kLastPassShift) || !ScanlineWrite(dst, d.y0 + y, d.x0, out)) {
            return false;
        }
    }
    return true;
}

bool FilterYFirst(Pic& src, Pic& dst, const ZoomPlan& plan, const std::vector<WeightEntry>& xw,
                  const std::vector<WeightEntry>& yw) {
    const Window& s = plan.source;
    const Window& d = plan.destination;
    const int channels = src.channels();
    RowCache cache(src, s);
    Scanline acc;
    Scanline out;
    // The accumulator spans the source width, because the x filter runs after the y sum.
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
            // Sums bytes times y weights, value * 16384 in 32 bits. ScanlineFilter then loads them
            // shifted by 8, as value * 64.
            if (in == nullptr || !ScanlineAccumulate(e.weights[k], *in, acc)) {
                return false;
            }
        }
        if (!ScanlineFilter(xw, acc, out, kLastPassShift) ||
            !ScanlineWrite(dst, d.y0 + y, d.x0, out)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Window MakeWindow(int x0, int y0, int nx, int ny) {
    Window w;
    w.x0 = x0;
    w.y0 = y0;
    w.nx = nx;
    w.ny = ny;
    // x1 and y1 are inclusive, so nx = 1 gives x1 = x0.
    w.x1 = x0 + nx - 1;
    w.y1 = y0 + ny - 1;
    return w;
}

Window WholeWindow(const Pic& pic) {
    return MakeWindow(0, 0, pic.width(), pic.height());
}

bool PlanZoom(const Pic& src, const Window& srcWindow, const Pic& dst, const Window& dstWindow,
              const Filter& xFilter, const Filter& yFilter, const ZoomOptions& options,
              ZoomPlan* plan) {
    ZoomPlan p;
    p.source = srcWindow;
    ClipToPicture(p.source, src.width(), src.height());
    p.destination = dstWindow;
    ClipToPicture(p.destination, dst.width(), dst.height());
    // The requested destination size is checked unclipped, because it alone sets the scale.
    if (p.source.nx <= 0 || p.source.ny <= 0 || dstWindow.nx <= 0 || dstWindow.ny <= 0) {
        return false;
    }
    if (src.channels() != dst.channels() || xFilter.record() == nullptr ||
        yFilter.record() == nullptr) {
        return false;
    }
    // Scale uses the requested destination size over the clipped source. A destination window
    // clipped by the picture therefore keeps its scale.
    p.x.scale = static_cast<double>(dstWindow.nx) / p.source.nx;
    p.y.scale = static_cast<double>(dstWindow.ny) / p.source.ny;
    if (options.squarePixels) {
        p.x.scale = p.y.scale = std::min(p.x.scale, p.y.scale);
    }
    if (options.integerScale) {
        p.x.scale = IntegerScale(p.x.scale);
        p.y.scale = IntegerScale(p.y.scale);
    }
    if (!(p.x.scale > 0.0) || !(p.y.scale > 0.0)) {
        return false;
    }
    // The left and top edges of the two windows map onto each other.
    p.x.offset = (dstWindow.x0 - 0.5) - (p.source.x0 - 0.5) * p.x.scale;
    p.y.offset = (dstWindow.y0 - 0.5) - (p.source.y0 - 0.5) * p.y.scale;
    p.x.kept = p.destination.x0 - ((p.source.x0 - 0.5) * p.x.scale + p.x.offset);
    p.y.kept = p.destination.y0 - ((p.source.y0 - 0.5) * p.y.scale + p.y.offset);
    // PlanFilter must run before ClipDestination, because clipping reads the support it sets.
    PlanFilter(xFilter, options.simplify, p.x);
    PlanFilter(yFilter, options.simplify, p.y);

    Window& d = p.destination;
    ClipDestination(p.source.x0, p.source.x1, p.x, d.x0, d.x1);
    ClipDestination(p.source.y0, p.source.y1, p.y, d.y0, d.y1);
    d.nx = d.x1 - d.x0 + 1;
    d.ny = d.y1 - d.y0 + 1;
    p.empty = d.nx <= 0 || d.ny <= 0;

    switch (options.order) {
        case PassOrder::kXFirst:
            p.xFirst = true;
            break;
        case PassOrder::kYFirst:
            p.xFirst = false;
            break;
        case PassOrder::kByCost: {
            const double xw = p.x.width;
            const double yw = p.y.width;
            const double sx = p.source.nx;
            const double sy = p.source.ny;
            // x-first when its estimated tap work is smaller. Example: source 100x10 to 50x10 with
            // x width 4 and y width 1 gives 2500 against 3000, so x first.
            p.xFirst = (d.ny * yw + sy * xw) * d.nx < (sx * yw + d.nx * xw) * d.ny;
            break;
        }
    }
    *plan = p;
    return true;
}

bool Zoom(Pic& src, const Window& srcWindow, Pic& dst, const Window& dstWindow,
          const Filter& xFilter, const Filter& yFilter, const ZoomOptions& options) {
    // A filter that still needs its window is rejected before any planning.
    if (xFilter.needsWindow() || yFilter.needsWindow()) {
        Trace("resample: zoom with a filter that still needs its window");
        return false;
    }
    ZoomPlan plan;
    if (!PlanZoom(src, srcWindow, dst, dstWindow, xFilter, yFilter, options, &plan)) {
        Trace("resample: zoom request cannot be drawn");
        return false;
    }
    // A destination trimmed to nothing is a success that writes no pixel.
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
        Trace("resample: weight table cannot be built");
        return false;
    }
    // The 32-bit passes give the same bytes as the scanline passes whenever no
    // sum can leave 32 bits, which holds for every table the filters make; a
    // table that could overflow keeps the scanline passes' 64-bit sums and
    // saturation.
    TapTable xt;
    TapTable yt;
    const int channels = src.channels();
    // The 32-bit passes are tried only for one or four channels and only when both tap tables
    // build and PassesFit32 accepts them. Otherwise the scanline passes below run.
    if ((channels == 1 || channels == 4) && MakeTapTable(xw, plan.source.nx, &xt) &&
        MakeTapTable(yw, plan.source.ny, &yt) && PassesFit32(xt, yt)) {
        return plan.xFirst ? IntegerPassesXFirst(src, dst, plan, xt, yt)
                           : IntegerPassesYFirst(src, dst, plan, xt, yt);
    }
    return plan.xFirst ? FilterXFirst(src, dst, plan, xw, yw)
                       : FilterYFirst(src, dst, plan, xw, yw);
}

}  // namespace zo::resample
