/*
 * Wraps two caller blocks as three-byte memory pictures and zooms the whole source into the whole
 * destination with one named filter on both axes. Filters that need a window get blackman.
 */
#include "picture/resample/ResampleBlock.h"

#include <cstdio>
#include <string>

#include "picture/resample/MemoryPic.h"
#include "picture/resample/Zoom.h"
#include "platform/trace/Trace.h"

namespace zo::resample {
namespace {

bool Usable(const PixelBlock& b) {
    // The stride must hold three bytes per pixel, so width 3 with stride 6 is refused.
    return b.pixels != nullptr && b.width > 0 && b.height > 0 && b.stride >= 3 * b.width;
}

}  // namespace

int ResampleBlock(const PixelBlock& src, const PixelBlock& dst, std::string_view filterName) {
    if (!Usable(src) || !Usable(dst)) {
        return 0;
    }
    Filter xFilter;
    Filter yFilter;
    // The same name is looked up for each axis, so the message names it twice.
    if (!FindFilter(filterName, &xFilter) || !FindFilter(filterName, &yFilter)) {
        const std::string name(filterName);
        std::fprintf(stderr, "can't find filters %s and %s\n", name.c_str(), name.c_str());
        return 0;
    }
    const FilterRecord* window = FindFilterRecord("blackman");
    if (xFilter.needsWindow()) {
        xFilter = xFilter.Windowed(window);
    }
    if (yFilter.needsWindow()) {
        yFilter = yFilter.Windowed(window);
    }
    // The zoom only reads the source picture.
    MemoryPic in(const_cast<uint8_t*>(src.pixels), src.width, src.height, 3, src.stride);
    MemoryPic out(dst.pixels, dst.width, dst.height, 3, dst.stride);
    ZoomOptions options;
    options.simplify = true;
    // Pic::NextFrame returns false and MemoryPic keeps it, so this runs once. The destination only
    // advances if the source did.
    do {
        if (!Zoom(in, WholeWindow(in), out, WholeWindow(out), xFilter, yFilter, options)) {
            Trace("resample: resize of " + std::to_string(src.width) + "x" +
                  std::to_string(src.height) + " to " + std::to_string(dst.width) + "x" +
                  std::to_string(dst.height) + " failed");
            return 0;
        }
    } while (in.NextFrame() && out.NextFrame());
    return 1;
}

}  // namespace zo::resample
