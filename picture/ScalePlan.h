#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/kernels/GatherRows.h"

namespace zo {

// What a nearest-neighbour scaling works out once for its columns: where in a
// source row each output pixel comes from, and the shuffle tables that copy a
// row by them. Working it out costs about as much as sampling a small picture,
// so a caller that scales pictures of the same widths over and over keeps one
// plan and hands it to every call; it is made again only when the widths or
// the pixel size change. Not shared between threads without a lock.
class ScalePlan {
public:
    // Plans rows of `sourceWidth` pixels of `bytesPerPixel` bytes sampled to
    // `width` pixels, unless the plan already is that one.
    void Prepare(int32_t sourceWidth, int32_t width, size_t bytesPerPixel);

    // The byte offset in a source row of each output pixel; empty when the
    // widths are equal (a row is then a straight copy).
    const std::vector<size_t>& offsets() const { return offsets_; }
    // How many of the first offsets may read four bytes and stay in the row.
    size_t wide() const { return wide_; }
    // The shuffles for whole rows, or null when the pixels lie too far apart.
    const kernels::GatherPlan* gather() const { return gathered_ ? &gather_ : nullptr; }

private:
    int32_t sourceWidth_ = 0;
    int32_t width_ = 0;
    size_t bytesPerPixel_ = 0;
    std::vector<size_t> offsets_;
    size_t wide_ = 0;
    kernels::GatherPlan gather_;
    bool gathered_ = false;
};

}  // namespace zo
