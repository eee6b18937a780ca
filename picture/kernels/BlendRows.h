#pragma once

#include <cstddef>
#include <cstdint>

namespace zo::kernels {

// The row work of pictureBlend that the camera does on every picture, in
// vector code chosen for the processor when the module first runs it. Both
// give exactly the bytes of the plain per-pixel formulas: each channel
// becomes (d * (256 - w) + s * w) >> 8 with w the pixel's weight.

// `rows` rows of `count` pixels of format 0 (alpha last) laid over format 1
// pixels, the rows `sStride` and `dStride` bytes apart; alpha 0 leaves a pixel
// as it was.
void BlendBgraOverBgrRows(uint8_t* d, ptrdiff_t dStride, const uint8_t* s, ptrdiff_t sStride,
                          size_t count, size_t rows, int opacity);

// The same laid over the rows of `under` (format 1) and written to `d`: a copy
// and a blend in one pass.
void BlendBgraOverBgrRows(uint8_t* d, ptrdiff_t dStride, const uint8_t* under,
                          ptrdiff_t underStride, const uint8_t* s, ptrdiff_t sStride, size_t count,
                          size_t rows, int opacity);

// `count` bytes of format 1 faded over format 1 by an opacity below 255.
void FadeBytes(uint8_t* d, const uint8_t* s, size_t count, int opacity);

// The weight of a format 0 pixel of alpha `alpha` at `opacity` (0 to 256).
constexpr int BgraWeight(int alpha, int opacity) {
    return alpha == 0 ? 0 : ((opacity + 1) * (alpha + 1)) >> 8;
}

// d + ((s - d) * w >> 8) with the shift rounding down, without a sign.
constexpr uint8_t Mix(uint8_t d, uint8_t s, int w) {
    return static_cast<uint8_t>((d * (256 - w) + s * w) >> 8);
}

}  // namespace zo::kernels
