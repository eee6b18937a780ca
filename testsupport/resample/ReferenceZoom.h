#pragma once

#include "picture/resample/Zoom.h"

namespace zo::reference {

// The zoom with the plain scanline passes that the fast ones replaced: 64-bit
// sums, saturating accumulators, every source row read into its own scanline.
// Planning and weight tables are the library's own. Its results are the
// definition of the right bytes; same contract as resample::Zoom.
[[nodiscard]] bool Zoom(resample::Pic& src, const resample::Window& srcWindow, resample::Pic& dst,
                        const resample::Window& dstWindow, const resample::Filter& xFilter,
                        const resample::Filter& yFilter, const resample::ZoomOptions& options);

}  // namespace zo::reference
