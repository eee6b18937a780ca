#pragma once

#include <cstdint>

#include "picture/ImageContext.h"

namespace zo::reference {

// The plain, one-pixel-at-a-time picture routines that the fast ones replaced.
// Their results are the definition of the right bytes: tests run both on the
// same pictures and compare every byte, the rows' padding included. Same
// contracts as pictureScale and pictureBlend (picture/PictureRoutines.h).
bool pictureScale(ImageContext* src, int32_t width, int32_t height, ImageContext* dst, bool flip);
bool pictureBlend(ImageContext* dst, int32_t dstX, int32_t dstY, const ImageContext* src,
                  int32_t srcX, int32_t srcY, int32_t width, int32_t height, uint8_t opacity);

}  // namespace zo::reference
