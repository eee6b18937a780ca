#pragma once

#include "picture/resample/Pic.h"
#include "picture/resample/TapTable.h"
#include "picture/resample/Zoom.h"

namespace zo::resample {

// The two filtering passes of the zoom in 32-bit arithmetic over whole
// buffers. They give the bytes of the scanline passes (ScanlineFilter,
// ScanlineAccumulate, ScanlineShift with 64-bit sums and saturation) whenever
// PassesFit32 holds: then no sum can leave 32 bits, and the rounding shifts are
// done so that adding the rounding bias cannot overflow either.
bool PassesFit32(const TapTable& x, const TapTable& y);

// Source rows are read once, when first needed; destination rows are written
// top to bottom. `plan` must be a drawable, filtered plan over pictures of 1 or
// 4 channels, and the tables must fit (PassesFit32).
[[nodiscard]] bool IntegerPassesXFirst(Pic& src, Pic& dst, const ZoomPlan& plan, const TapTable& x,
                                       const TapTable& y);
[[nodiscard]] bool IntegerPassesYFirst(Pic& src, Pic& dst, const ZoomPlan& plan, const TapTable& x,
                                       const TapTable& y);

}  // namespace zo::resample
