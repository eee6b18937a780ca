/*
 * Reference versions of two picture operations. pictureScale resizes by nearest-neighbour
 * sampling, with an optional vertical flip, into dst or in place. pictureBlend clips a rectangle
 * against both pictures and composites it row by row with a blender chosen by the two pixel
 * formats. Allocation, copying and freeing go through the zo picture routines. Both return false
 * when a picture has no pixels, the size is invalid, or nothing remains to blend.
 */
#include "testsupport/picture/ReferencePictureRoutines.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "picture/PictureRoutines.h"

namespace zo::reference {
namespace {

// Rows are stride bytes apart. The 64-bit arithmetic keeps the offset from overflowing int for
// large pictures.
uint8_t* PixelAt(const ImageContext& ctx, int64_t x, int64_t y) {
    return zo::PicturePixels(ctx) + y * ctx.stride + x * ctx.bytesPerPixel;
}

// The rectangle that both pictures can take, after clipping negative starts
// (the larger overhang moves both start points) and cutting the size to what
// fits in both.
struct Span {
    int64_t dstX, dstY, srcX, srcY, width, height;
};

enum class ClipResult { kBeyondEdge, kNothingLeft, kSpan };

ClipResult Clip(const ImageContext& dst, int64_t dstX, int64_t dstY, const ImageContext& src,
                int64_t srcX, int64_t srcY, int64_t width, int64_t height, Span* span) {
    // A start at or past the far edge of either picture leaves nothing to copy.
    if (dstX >= dst.width || dstY >= dst.height || srcX >= src.width || srcY >= src.height) {
        return ClipResult::kBeyondEdge;
    }
    // Example: dstX = -3 and srcX = -5 give overX = 5, so dstX becomes 2, srcX becomes 0, and
    // width shrinks by 5.
    int64_t overX = std::max({int64_t{0}, -dstX, -srcX});
    int64_t overY = std::max({int64_t{0}, -dstY, -srcY});
    dstX += overX;
    srcX += overX;
    width -= overX;
    dstY += overY;
    srcY += overY;
    height -= overY;
    // Continuing the example: a destination 10 wide, entered at dstX 2, allows at most 8 columns.
    width = std::min({width, dst.width - dstX, src.width - srcX});
    height = std::min({height, dst.height - dstY, src.height - srcY});
    if (width <= 0 || height <= 0) {
        return ClipResult::kNothingLeft;
    }
    *span = Span{dstX, dstY, srcX, srcY, width, height};
    return ClipResult::kSpan;
}

// d + ((s - d) * w >> 8), with >> on a negative product rounding down.
inline uint8_t Fade(uint8_t d, uint8_t s, int w) {
    // Example: d = 200, s = 100, w = 128 gives (-100 * 128) >> 8 = -50, so the result is 150. With
    // w = 256 the result is exactly s.
    return static_cast<uint8_t>(d + (((s - d) * w) >> 8));
}

inline uint8_t ClampByte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

void BlendBgrOverBgr(uint8_t* d, const uint8_t* s, int64_t count, int opacity) {
    if (opacity == 255) {
        std::memmove(d, s, static_cast<size_t>(count) * 3);
        return;
    }
    for (int64_t i = 0; i < count * 3; ++i) {
        // opacity + 1 maps 0..255 onto weights 1..256. Weight 1 leaves d unchanged when s > d and
        // lowers it by one when s < d.
        d[i] = Fade(d[i], s[i], opacity + 1);
    }
}

void BlendBgraOverBgr(uint8_t* d, const uint8_t* s, int64_t count, int opacity) {
    for (int64_t i = 0; i < count; ++i, d += 3, s += 4) {
        int alpha = s[3];
        if (alpha == 0) {
            continue;
        }
        int weight;
        if (opacity == 255) {
            if (alpha == 255) {
                std::memcpy(d, s, 3);
                continue;
            }
            weight = alpha + 1;
        } else {
            // Source alpha and opacity are multiplied on the 1..256 scale. For example, opacity
            // 127 with alpha 127 gives (128 * 128) >> 8 = 64, a quarter of full weight.
            weight = alpha == 255 ? opacity + 1 : ((opacity + 1) * (alpha + 1)) >> 8;
        }
        for (int c = 0; c < 3; ++c) {
            d[c] = Fade(d[c], s[c], weight);
        }
    }
}

void BlendBgrOverBgra(uint8_t* d, const uint8_t* s, int64_t count, int opacity) {
    for (int64_t i = 0; i < count; ++i, d += 4, s += 3) {
        std::memcpy(d, s, 3);
        // The source has no alpha, so the destination takes its colour and the opacity becomes the
        // destination's alpha.
        d[3] = static_cast<uint8_t>(opacity);
    }
}

// "Over" compositing of two pictures with alpha, in 8-bit fixed point.
void BlendBgraOverBgra(uint8_t* d, const uint8_t* s, int64_t count, int opacity) {
    for (int64_t i = 0; i < count; ++i, d += 4, s += 4) {
        int alpha = s[3];
        if (alpha == 0) {
            continue;
        }
        if (opacity == 255 && alpha == 255) {
            std::memcpy(d, s, 3);
            d[3] = 255;
            continue;
        }
        // h and in are the destination and source coverages on a 1..256 scale. k is the result's
        // coverage, h + in - h * in / 256, and each colour is the weighted mix divided by k.
        // Example: alpha 127 at full opacity over a transparent pixel gives h = 1, in = 128, j =
        // 128 and k = 129. The colour comes out close to s, and the alpha becomes 128.
        int h = d[3] + 1;
        int in = opacity == 255 ? alpha + 1 : ((alpha + 1) * (opacity + 1)) >> 8;
        int j = in * h;
        int k = h + in - (j >> 8);  // at least h, so never 0
        for (int c = 0; c < 3; ++c) {
            d[c] = ClampByte((h * d[c] + in * s[c] - ((j * d[c]) >> 8)) / k);
        }
        d[3] = ClampByte(k - 1);
    }
}

using RowBlender = void (*)(uint8_t*, const uint8_t*, int64_t, int);

RowBlender BlenderFor(int32_t dstFormat, int32_t srcFormat) {
    if (dstFormat == kFormatBgr24 && srcFormat == kFormatBgr24) {
        return BlendBgrOverBgr;
    }
    if (dstFormat == kFormatBgr24 && srcFormat == kFormatBgra32) {
        return BlendBgraOverBgr;
    }
    if (dstFormat == kFormatBgra32 && srcFormat == kFormatBgr24) {
        return BlendBgrOverBgra;
    }
    if (dstFormat == kFormatBgra32 && srcFormat == kFormatBgra32) {
        return BlendBgraOverBgra;
    }
    // Any other pair of formats has no blender, and pictureBlend then returns false.
    return nullptr;
}

// Copies kBytes for each output pixel, reading one source row at each of the precomputed byte
// offsets.
template <size_t kBytes>
void SampleRow(uint8_t* d, const uint8_t* row, const std::vector<size_t>& offsets) {
    for (size_t offset : offsets) {
        std::memcpy(d, row + offset, kBytes);
        d += kBytes;
    }
}

bool CopyWhole(ImageContext* dst, const ImageContext* src) {
    return zo::pictureCreate(dst, src->width, src->height, src->format) &&
           zo::pictureCopyRect(dst, 0, 0, src, 0, 0, src->width, src->height);
}

}  // namespace

bool pictureScale(ImageContext* src, int32_t width, int32_t height, ImageContext* dst, bool flip) {
    if (!zo::pictureHasPixels(src) || width < 1 || height < 1) {
        return false;
    }
    ImageContext copy{};
    const ImageContext* source = src;
    // For in-place scaling, the source is first copied aside so that src itself can be recreated
    // at the new size. copy is freed on every later exit.
    if (dst == nullptr || dst == src) {
        copy.alignRows = src->alignRows;
        if (!CopyWhole(&copy, src)) {
            zo::pictureFree(&copy);
            return false;
        }
        source = &copy;
        dst = src;
    }
    if (!zo::pictureCreate(dst, width, height, source->format)) {
        zo::pictureFree(&copy);
        return false;
    }

    // Whole steps and single-precision fractions; the accumulators advance one
    // extra pixel (or row) each time they reach 1.0. The clamps only guard
    // against a rounding drift past the last pixel.
    double xRatio = static_cast<double>(source->width) / width;
    // Example: scaling width 5 to 3 gives xRatio 1.667, a step of 1 and a fraction of 0.667, so
    // columns 0, 1 and 3 are sampled.
    float yRatio = static_cast<float>(static_cast<double>(source->height) / height);
    int64_t xStep = static_cast<int64_t>(xRatio);
    int64_t yStep = static_cast<int64_t>(yRatio);
    float xFraction = static_cast<float>(xRatio - static_cast<double>(xStep));
    float yFraction = yRatio - static_cast<float>(yStep);

    size_t bytesPerPixel = static_cast<size_t>(source->bytesPerPixel);
    std::vector<size_t> offsets(static_cast<size_t>(width));
    int64_t column = 0;
    float columnCarry = 0.0f;
    for (size_t& offset : offsets) {
        offset = static_cast<size_t>(std::min<int64_t>(column, source->width - 1)) * bytesPerPixel;
        column += xStep;
        columnCarry += xFraction;
        if (columnCarry >= 1.0f) {
            columnCarry -= 1.0f;
            ++column;
        }
    }
    bool straightRows = source->width == width;  // then every offset is the identity

    int64_t row = 0;
    float rowCarry = 0.0f;
    for (int64_t y = 0; y < height; ++y) {
        int64_t sourceRow = std::min<int64_t>(row, source->height - 1);
        // With flip, output row 0 reads source row height - 1, so the result comes out upside
        // down.
        if (flip) {
            sourceRow = source->height - 1 - sourceRow;
        }
        const uint8_t* from = PixelAt(*source, 0, sourceRow);
        uint8_t* to = PixelAt(*dst, 0, y);
        if (straightRows) {
            std::memcpy(to, from, static_cast<size_t>(width) * bytesPerPixel);
        } else if (bytesPerPixel == 3) {
            SampleRow<3>(to, from, offsets);
        } else if (bytesPerPixel == 4) {
            SampleRow<4>(to, from, offsets);
        } else if (bytesPerPixel == 2) {
            SampleRow<2>(to, from, offsets);
        } else {
            SampleRow<1>(to, from, offsets);
        }
        row += yStep;
        rowCarry += yFraction;
        if (rowCarry >= 1.0f) {
            rowCarry -= 1.0f;
            ++row;
        }
    }
    zo::pictureFree(&copy);
    return true;
}

bool pictureBlend(ImageContext* dst, int32_t dstX, int32_t dstY, const ImageContext* src,
                  int32_t srcX, int32_t srcY, int32_t width, int32_t height, uint8_t opacity) {
    if (!zo::pictureHasPixels(dst) || !zo::pictureHasPixels(src)) {
        return false;
    }
    Span span{};
    // A start past an edge and a rectangle clipped down to nothing both count as failure.
    if (Clip(*dst, dstX, dstY, *src, srcX, srcY, width, height, &span) != ClipResult::kSpan) {
        return false;
    }
    RowBlender blend = BlenderFor(dst->format, src->format);
    if (blend == nullptr) {
        return false;
    }
    for (int64_t y = 0; y < span.height; ++y) {
        blend(PixelAt(*dst, span.dstX, span.dstY + y), PixelAt(*src, span.srcX, span.srcY + y),
              span.width, opacity);
    }
    return true;
}

}  // namespace zo::reference
