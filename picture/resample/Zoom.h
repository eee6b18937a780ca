#pragma once

#include "picture/resample/Filter.h"
#include "picture/resample/Pic.h"

namespace zo::resample {

// A rectangle of a picture: inclusive corners and sizes.
struct Window {
    int x0 = 0;
    int y0 = 0;
    int x1 = -1;
    int y1 = -1;
    int nx = 0;
    int ny = 0;
};

Window WholeWindow(const Pic& pic);
Window MakeWindow(int x0, int y0, int nx, int ny);

enum class PassOrder { kByCost, kXFirst, kYFirst };

struct ZoomOptions {
    // Both axes take the smaller of the two scales.
    bool squarePixels = false;
    // Scales become whole numbers (enlarging) or reciprocals of whole numbers
    // (shrinking), never larger than asked.
    bool integerScale = false;
    // Filters that cannot change the result at this scale become point
    // sampling.
    bool simplify = false;
    // Drops zero weights at the ends of each weight-table entry.
    bool trimZeros = true;
    // Overrides the pass order the cost formula would choose.
    PassOrder order = PassOrder::kByCost;
};

// What the zoom decided for one axis.
struct AxisPlan {
    double scale = 0;        // destination size / source size
    double offset = 0;       // destination = scale * source + offset, pixel centres at integers
    double filterScale = 1;  // kernel stretch, in source pixels
    double support = 0.5;    // half-width of the taps, in source pixels
    int width = 1;           // taps a sample may take: ceil(2 * support)
    bool point = false;      // sampled, not filtered
    double kept = 0.5;       // first destination pixel relative to the mapped source edge
};

struct ZoomPlan {
    Window source;
    Window destination;
    AxisPlan x;
    AxisPlan y;
    bool empty = false;  // nothing to draw after clipping
    bool xFirst = true;  // pass order of the two-pass filter
};

// Works out scales, supports, simplification, clipping and pass order without
// touching pixels. False when the request cannot be drawn at all (a source
// window outside the picture, differing channel kinds, a scale that is not
// positive).
[[nodiscard]] bool PlanZoom(const Pic& src, const Window& srcWindow, const Pic& dst,
                            const Window& dstWindow, const Filter& xFilter, const Filter& yFilter,
                            const ZoomOptions& options, ZoomPlan* plan);

// Resamples the source window of `src` into the destination window of `dst`
// with a separable filter; `xFilter` and `yFilter` must not need a window any
// more. True when the destination holds the result (or nothing was left to
// draw after clipping); false on failure.
[[nodiscard]] bool Zoom(Pic& src, const Window& srcWindow, Pic& dst, const Window& dstWindow,
                        const Filter& xFilter, const Filter& yFilter, const ZoomOptions& options);

}  // namespace zo::resample
