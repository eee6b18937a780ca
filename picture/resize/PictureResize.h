#pragma once

#include <cstdint>

#include "picture/ImageContext.h"

namespace zo {

// The application's filtered picture resize. Makes `dst` a width x height
// picture in the format of `src` (through pictureCreate, so it keeps dst's
// storage kind) and fills it from `src`:
// - the same size is a plain copy, for every format;
// - format 1 goes through the resampler with the "triangle" filter;
// - format 2 is widened to format 1, resampled and packed back to 5-6-5;
// - format 0 goes through ImageMagick's zoom (its default filter), alpha kept;
// - formats 3 to 5 have no pixel layout to filter, so only the copy works.
// With dst null or equal to src, src itself is resized. Returns false (and
// leaves dst as it was, unless pictureCreate already replaced it) on failure.
bool pictureResize(ImageContext* src, int32_t width, int32_t height, ImageContext* dst);

}  // namespace zo
