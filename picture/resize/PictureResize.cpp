/*
 * Resizes a picture record to a new width and height in its own format. pictureResize rejects bad
 * input. It then hands Resize either a separate destination, or a private copy of the source so
 * the source record itself can be recreated. Resize copies same-size pictures directly. It
 * resamples kFormatBgr24 pixels with a triangle filter, reorders kFormatBgra32 bytes around
 * MagickResize, and routes kFormatRgb565 through temporary BGR pictures.
 */
#include "picture/resize/PictureResize.h"

#include <string>

#include "picture/Picture.h"
#include "picture/PictureRoutines.h"
#include "picture/codec/MagickFile.h"
#include "picture/resample/ResampleBlock.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

// Describes the context's pixels, size and stride as a resample block pointing at them, used for
// both source and destination.
resample::PixelBlock Block(const ImageContext& ctx) {
    return {PicturePixels(ctx), ctx.width, ctx.height, ctx.stride};
}

bool ResizeBgr(const ImageContext& src, ImageContext* dst) {
    // The destination must already have its target size; the resampler reports success as exactly
    // 1, so any other return is failure.
    return resample::ResampleBlock(Block(src), Block(*dst), "triangle") == 1;
}

// 5-6-5 widened to eight bits per channel by repeating the top bits.
bool Widen565(const ImageContext& src, ImageContext* bgr) {
    // The loop bounds come from src, so bgr must be a src-sized three-byte picture.
    const uint8_t* in = PicturePixels(src);
    uint8_t* out = PicturePixels(*bgr);
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* s = in + static_cast<std::ptrdiff_t>(y) * src.stride;
        uint8_t* d = out + static_cast<std::ptrdiff_t>(y) * bgr->stride;
        for (int32_t x = 0; x < src.width; ++x, s += 2, d += 3) {
            // Each pixel is a little-endian 16-bit value with red in the top five bits and blue in
            // the bottom five.
            const unsigned v = s[0] | (s[1] << 8);
            const unsigned r = v >> 11;
            const unsigned g = (v >> 5) & 63;
            const unsigned b = v & 31;
            // Repeating the top bits maps the extremes exactly: blue 31 gives 248|7 = 255 and 0
            // gives 0; green 63 gives 252|3 = 255.
            d[0] = static_cast<uint8_t>((b << 3) | (b >> 2));
            d[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
            d[2] = static_cast<uint8_t>((r << 3) | (r >> 2));
        }
    }
    return true;
}

bool ResizeWithMagick(const ImageContext& src, ImageContext* dst) {
    // Rows are packed tightly at width times four bytes, without the source's stride.
    codec::RgbaImage in{src.width, src.height, {}};
    in.rgba.resize(static_cast<std::size_t>(src.width) * src.height * 4);
    const uint8_t* pixels = PicturePixels(src);
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* s = pixels + static_cast<std::ptrdiff_t>(y) * src.stride;
        uint8_t* d = in.rgba.data() + static_cast<std::size_t>(y) * src.width * 4;
        // Swaps the first and third byte of each pixel and keeps the other two.
        for (int32_t x = 0; x < src.width; ++x, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    }
    codec::RgbaImage out;
    // A result of any other size is refused, because the copy-back below walks the destination's
    // width and height.
    if (!codec::MagickResize(in, dst->width, dst->height, "", &out) || out.width != dst->width ||
        out.height != dst->height) {
        return false;
    }
    uint8_t* target = PicturePixels(*dst);
    for (int32_t y = 0; y < dst->height; ++y) {
        const uint8_t* s = out.rgba.data() + static_cast<std::size_t>(y) * dst->width * 4;
        uint8_t* d = target + static_cast<std::ptrdiff_t>(y) * dst->stride;
        for (int32_t x = 0; x < dst->width; ++x, s += 4, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = s[3];
        }
    }
    return true;
}

bool Resize(ImageContext* src, int32_t width, int32_t height, ImageContext* dst) {
    const int32_t format = src->format;
    // An unchanged size copies every format, including those with no resample path.
    if (width == src->width && height == src->height) {
        return pictureCreate(dst, width, height, format) &&
               pictureCopyRect(dst, 0, 0, src, 0, 0, width, height);
    }
    switch (format) {
        case kFormatBgr24:
            return pictureCreate(dst, width, height, format) && ResizeBgr(*src, dst);
        case kFormatBgra32:
            return pictureCreate(dst, width, height, format) && ResizeWithMagick(*src, dst);
        case kFormatRgb565: {
            // The && chain stops at the first failure, so dst is recreated only after resampling
            // has succeeded.
            Picture wide;
            Picture resized;
            return wide.Create(src->width, src->height, kFormatBgr24) &&
                   Widen565(*src, wide.get()) && resized.Create(width, height, kFormatBgr24) &&
                   ResizeBgr(*wide.get(), resized.get()) &&
                   pictureCreate(dst, width, height, format) &&
                   pictureConvert(resized.get(), kFormatRgb565, dst);
        }
        default:
            // Unhandled formats fail before pictureCreate, so dst stays untouched.
            Trace("pictureResize: format " + std::to_string(format) +
                  " has no pixel layout to resample");
            return false;
    }
}

}  // namespace

bool pictureResize(ImageContext* src, int32_t width, int32_t height, ImageContext* dst) {
    // These refusals come before anything is created, so dst is left as it was.
    if (src == nullptr || !pictureHasPixels(src) || PicturePixels(*src) == nullptr || width <= 0 ||
        height <= 0) {
        return false;
    }
    if (dst != nullptr && dst != src) {
        return Resize(src, width, height, dst);
    }
    // In place: the source is read from a copy while the record is recreated.
    Picture copy;
    if (!copy.Create(src->width, src->height, src->format) ||
        !pictureCopyRect(copy.get(), 0, 0, src, 0, 0, src->width, src->height)) {
        return false;
    }
    return Resize(copy.get(), width, height, src);
}

}  // namespace zo
