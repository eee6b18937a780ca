#include "picture/PictureRoutines.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture/PicturePool.h"
#include "picture/ScalePlan.h"
#include "picture/kernels/BlendRows.h"
#include "picture/kernels/GatherRows.h"
#include "platform/trace/Trace.h"

namespace zo {
namespace {

// Pictures of storage kind 1 take their pixels from this pool of the process.
constexpr int kPicturePool = 0;

int64_t RowBytes(int64_t width, int64_t bytesPerPixel, bool alignRows) {
    int64_t bytes = width * bytesPerPixel;
    return alignRows ? (bytes + 3) & ~int64_t{3} : bytes;
}

void ReleaseLocks(ImageContext* ctx) {
    if (ctx->storage == kStoragePool && ctx->poolHandle != 0) {
        for (; ctx->lockCount > 0; --ctx->lockCount) {
            PicturePool::Process().Unlock(ctx->poolHandle);
        }
    }
    ctx->lockCount = 0;
}

void ReleaseBlock(ImageContext* ctx) {
    if (ctx->storage == kStorageOwned) {
        std::free(ctx->pixels);
    } else if (ctx->storage == kStoragePool && ctx->poolHandle != 0) {
        PicturePool::Process().Release(ctx->poolHandle);
    }
    if (ctx->storage != kStorageBorrowed) {
        ctx->poolHandle = 0;
    }
}

uint8_t* PixelAt(const ImageContext& ctx, int64_t x, int64_t y) {
    return PicturePixels(ctx) + y * ctx.stride + x * ctx.bytesPerPixel;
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
    if (dstX >= dst.width || dstY >= dst.height || srcX >= src.width || srcY >= src.height) {
        return ClipResult::kBeyondEdge;
    }
    int64_t overX = std::max({int64_t{0}, -dstX, -srcX});
    int64_t overY = std::max({int64_t{0}, -dstY, -srcY});
    dstX += overX;
    srcX += overX;
    width -= overX;
    dstY += overY;
    srcY += overY;
    height -= overY;
    width = std::min({width, dst.width - dstX, src.width - srcX});
    height = std::min({height, dst.height - dstY, src.height - srcY});
    if (width <= 0 || height <= 0) {
        return ClipResult::kNothingLeft;
    }
    *span = Span{dstX, dstY, srcX, srcY, width, height};
    return ClipResult::kSpan;
}

inline uint8_t ClampByte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

void BlendBgrOverBgr(uint8_t* d, const uint8_t* s, int64_t count, int opacity) {
    if (opacity == 255) {
        std::memmove(d, s, static_cast<size_t>(count) * 3);
        return;
    }
    kernels::FadeBytes(d, s, static_cast<size_t>(count) * 3, opacity);
}

void BlendBgrOverBgra(uint8_t* d, const uint8_t* s, int64_t count, int opacity) {
    for (int64_t i = 0; i < count; ++i, d += 4, s += 3) {
        std::memcpy(d, s, 3);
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
    if (dstFormat == kFormatBgra32 && srcFormat == kFormatBgr24) {
        return BlendBgrOverBgra;
    }
    if (dstFormat == kFormatBgra32 && srcFormat == kFormatBgra32) {
        return BlendBgraOverBgra;
    }
    return nullptr;
}

template <size_t kBytes>
void SampleRow(uint8_t* d, const uint8_t* row, const std::vector<size_t>& offsets) {
    for (size_t offset : offsets) {
        std::memcpy(d, row + offset, kBytes);
        d += kBytes;
    }
}

// Three-byte pixels moved as four-byte words: the extra byte lands on the
// next pixel, which is written right after. Only the first `wide` pixels go
// this way: those whose word lies inside the source row and is followed by
// another pixel of this row.
void SampleRow3(uint8_t* d, const uint8_t* row, const std::vector<size_t>& offsets, size_t wide) {
    size_t i = 0;
    for (; i < wide; ++i, d += 3) {
        std::memcpy(d, row + offsets[i], 4);
    }
    for (; i < offsets.size(); ++i, d += 3) {
        std::memcpy(d, row + offsets[i], 3);
    }
}

// A row copied between two buffers that share no byte. Rows are short (a
// kilobyte or two), where a library memcpy spends a good part of its time
// choosing its way; chunks of a fixed size compile to plain vector moves, and
// the last chunk ends with the row, over bytes already copied.
void CopyRow(uint8_t* to, const uint8_t* from, size_t bytes) {
    constexpr size_t kChunk = 64;
    if (bytes < kChunk) {
        std::memcpy(to, from, bytes);
        return;
    }
    size_t at = 0;
    for (; at + kChunk <= bytes; at += kChunk) {
        std::memcpy(to + at, from + at, kChunk);
    }
    if (at < bytes) {
        std::memcpy(to + bytes - kChunk, from + bytes - kChunk, kChunk);
    }
}

// Whether two byte ranges share a byte.
bool Overlap(const uint8_t* a, int64_t aBytes, const uint8_t* b, int64_t bBytes) {
    auto aStart = reinterpret_cast<uintptr_t>(a);
    auto bStart = reinterpret_cast<uintptr_t>(b);
    return aStart < bStart + static_cast<uint64_t>(bBytes) &&
           bStart < aStart + static_cast<uint64_t>(aBytes);
}

// The bytes from a picture's first pixel to the last byte of its last row.
int64_t PictureBytes(const ImageContext& ctx) {
    return (int64_t{ctx.height} - 1) * ctx.stride + int64_t{ctx.width} * ctx.bytesPerPixel;
}

void ConvertRow(uint8_t* d, const uint8_t* s, int64_t count, int32_t from, int32_t to) {
    int64_t step = PictureBytesPerPixel(from);
    for (int64_t i = 0; i < count; ++i, s += step) {
        if (to == kFormatRgb565) {
            unsigned value = ((s[2] & 0xF8u) << 8) | ((s[1] & 0xFCu) << 3) | (s[0] >> 3);
            *d++ = static_cast<uint8_t>(value);
            *d++ = static_cast<uint8_t>(value >> 8);
        } else {
            std::memcpy(d, s, 3);
            d += 3;
            if (to == kFormatBgra32) {
                *d++ = 255;
            }
        }
    }
}

bool CanConvert(int32_t from, int32_t to) {
    return (from == kFormatBgra32 || from == kFormatBgr24) &&
           (to == kFormatBgra32 || to == kFormatBgr24 || to == kFormatRgb565);
}

// pictureCreate, except that a record that keeps its pixels is only zeroed
// when `zeroKept` is set; `kept` tells whether it kept them.
bool CreatePicture(ImageContext* ctx, int32_t width, int32_t height, int32_t format, bool zeroKept,
                   bool* kept);

bool CopyWhole(ImageContext* dst, const ImageContext* src) {
    return pictureCreate(dst, src->width, src->height, src->format) &&
           pictureCopyRect(dst, 0, 0, src, 0, 0, src->width, src->height);
}

}  // namespace

uint8_t* PicturePixels(const ImageContext& ctx) {
    if (ctx.pixels != nullptr) {
        return ctx.pixels;
    }
    if (ctx.storage == kStoragePool && ctx.poolHandle != 0) {
        return PicturePool::Process().Address(ctx.poolHandle);
    }
    return nullptr;
}

bool pictureHasPixels(const ImageContext* ctx) {
    return ctx != nullptr && IsPictureFormat(ctx->format) &&
           ctx->bytesPerPixel == PictureBytesPerPixel(ctx->format) && ctx->width > 0 &&
           ctx->height > 0 && ctx->stride >= int64_t{ctx->width} * ctx->bytesPerPixel &&
           PicturePixels(*ctx) != nullptr;
}

void pictureInit(ImageContext* ctx, int32_t width, int32_t height, int32_t format, bool alignRows,
                 void* pixels) {
    if (ctx == nullptr) {
        return;
    }
    ctx->width = width;
    ctx->height = height;
    ctx->format = format;
    ctx->bytesPerPixel = PictureBytesPerPixel(format);
    ctx->pixels = static_cast<uint8_t*>(pixels);
    ctx->dpiX = kPictureDpi;
    ctx->dpiY = kPictureDpi;
    int64_t stride = RowBytes(width, ctx->bytesPerPixel, alignRows);
    // A size whose rows do not fit the field describes nothing readable.
    ctx->stride = stride >= 0 && stride <= INT32_MAX ? static_cast<int32_t>(stride) : 0;
    ctx->storage = kStorageBorrowed;
    ctx->alignRows = alignRows ? 1 : 0;
    ctx->poolHandle = 0;
    ctx->lockCount = 0;
}

bool pictureCreate(ImageContext* ctx, int32_t width, int32_t height, int32_t format) {
    bool kept = false;
    return CreatePicture(ctx, width, height, format, true, &kept);
}

namespace {

bool CreatePicture(ImageContext* ctx, int32_t width, int32_t height, int32_t format, bool zeroKept,
                   bool* kept) {
    *kept = false;
    if (ctx == nullptr || !IsPictureFormat(format)) {
        return false;
    }
    ReleaseLocks(ctx);
    int32_t bytesPerPixel = PictureBytesPerPixel(format);
    if (width == ctx->width && height == ctx->height && format == ctx->format &&
        ctx->bytesPerPixel == bytesPerPixel) {
        int64_t bytes = int64_t{height} * ctx->stride;
        if (uint8_t* pixels = PicturePixels(*ctx); pixels != nullptr) {
            if (bytes < 1) {
                return false;
            }
            if (zeroKept) {
                std::memset(pixels, 0, static_cast<size_t>(bytes));
            }
            *kept = true;
            return true;
        }
        // Same size but no pixels yet: take a block below.
    }
    if (ctx->storage == kStorageBorrowed || ctx->storage > kStorageBorrowed) {
        return false;
    }
    if (width < 1 || height < 1) {
        return false;
    }
    int64_t stride = RowBytes(width, bytesPerPixel, ctx->alignRows != 0);
    // The last pixel may be read as a 32-bit word, hence the extra bytes.
    int64_t size = height * stride - bytesPerPixel + 4;
    if (stride > INT32_MAX || size > INT32_MAX) {
        Trace("pictureCreate: " + std::to_string(width) + " x " + std::to_string(height) +
              " is too large");
        return false;
    }
    uint8_t* pixels = nullptr;
    uint32_t handle = 0;
    if (ctx->storage == kStoragePool) {
        handle = PicturePool::Process().Allocate(kPicturePool, static_cast<size_t>(size));
        pixels = handle != 0 ? PicturePool::Process().Address(handle) : nullptr;
    } else {
        pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    }
    if (pixels == nullptr) {
        Trace("pictureCreate: no room for " + std::to_string(size) + " bytes");
        return false;
    }
    ReleaseBlock(ctx);
    ctx->width = width;
    ctx->height = height;
    ctx->format = format;
    ctx->bytesPerPixel = bytesPerPixel;
    ctx->stride = static_cast<int32_t>(stride);
    ctx->pixels = pixels;
    ctx->poolHandle = handle;
    ctx->dpiX = kPictureDpi;
    ctx->dpiY = kPictureDpi;
    return true;
}

}  // namespace

void pictureFree(ImageContext* ctx) {
    if (ctx == nullptr) {
        return;
    }
    ReleaseLocks(ctx);
    ReleaseBlock(ctx);
    ctx->width = 0;
    ctx->height = 0;
    ctx->bytesPerPixel = 0;
    ctx->format = 0;
    ctx->pixels = nullptr;
    ctx->stride = 0;
}

bool pictureCopyRect(ImageContext* dst, int32_t dstX, int32_t dstY, const ImageContext* src,
                     int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
    if (!pictureHasPixels(dst) || !pictureHasPixels(src) || dst->format != src->format) {
        return false;
    }
    Span span{};
    if (Clip(*dst, dstX, dstY, *src, srcX, srcY, width, height, &span) != ClipResult::kSpan) {
        return true;
    }
    size_t rowBytes = static_cast<size_t>(span.width * src->bytesPerPixel);
    uint8_t* to = PixelAt(*dst, span.dstX, span.dstY);
    const uint8_t* from = PixelAt(*src, span.srcX, span.srcY);
    // Rows that follow each other without a gap on both sides are one block,
    // and a move of the block leaves what the rows' moves would.
    if (src->stride == dst->stride && static_cast<size_t>(src->stride) == rowBytes) {
        std::memmove(to, from, rowBytes * static_cast<size_t>(span.height));
        return true;
    }
    // Rows move one by one with an overlap-safe move; when the source lies
    // before the destination in one buffer, the bottom rows must go first.
    if (from < to) {
        for (int64_t y = span.height - 1; y >= 0; --y) {
            std::memmove(to + y * dst->stride, from + y * src->stride, rowBytes);
        }
    } else {
        for (int64_t y = 0; y < span.height; ++y) {
            std::memmove(to + y * dst->stride, from + y * src->stride, rowBytes);
        }
    }
    return true;
}

bool pictureScale(ImageContext* src, int32_t width, int32_t height, ImageContext* dst, bool flip) {
    ScalePlan plan;
    return pictureScale(src, width, height, dst, flip, plan);
}

bool pictureScale(ImageContext* src, int32_t width, int32_t height, ImageContext* dst, bool flip,
                  ScalePlan& plan) {
    if (!pictureHasPixels(src) || width < 1 || height < 1) {
        return false;
    }
    ImageContext copy{};
    const ImageContext* source = src;
    if (dst == nullptr || dst == src) {
        copy.alignRows = src->alignRows;
        if (!CopyWhole(&copy, src)) {
            pictureFree(&copy);
            return false;
        }
        source = &copy;
        dst = src;
    }
    size_t bytesPerPixel = static_cast<size_t>(source->bytesPerPixel);
    int64_t rowBytes = int64_t{width} * source->bytesPerPixel;
    const uint8_t* oldPixels = PicturePixels(*dst);
    // A record of the result's size and format keeps its pixels and its
    // stride. Rows of a stride that cannot hold a row of the result would run
    // past the bytes the record describes (and past a borrowed buffer): such a
    // record is refused and left as it is.
    if (oldPixels != nullptr && dst->width == width && dst->height == height &&
        dst->format == source->format && dst->bytesPerPixel == source->bytesPerPixel &&
        dst->stride < rowBytes) {
        pictureFree(&copy);
        return false;
    }
    // A record that keeps its pixels would be zeroed and then written all over
    // again; only the padding after each row needs the zeros. Zeroing first
    // is kept for records whose bytes the source shares (the zeros are then
    // what gets sampled).
    bool zeroFirst = oldPixels == nullptr || Overlap(oldPixels, int64_t{dst->height} * dst->stride,
                                                     PicturePixels(*source), PictureBytes(*source));
    bool kept = false;
    if (!CreatePicture(dst, width, height, source->format, zeroFirst, &kept)) {
        pictureFree(&copy);
        return false;
    }
    // Rows that come from the same source row are copies of the row before,
    // and three-byte pixels move as words, unless the source shares bytes
    // with the result and so changes while it is written.
    bool separate = !Overlap(PicturePixels(*dst), PictureBytes(*dst), PicturePixels(*source),
                             PictureBytes(*source));

    // Whole rows are stepped as the plan steps columns: whole steps and a
    // single-precision fraction, one extra row each time it reaches 1.0.
    float yRatio = static_cast<float>(static_cast<double>(source->height) / height);
    int64_t yStep = static_cast<int64_t>(yRatio);
    float yFraction = yRatio - static_cast<float>(yStep);

    // A row as wide as the source's is a straight copy: every offset is the
    // identity, and none needs working out.
    bool straightRows = source->width == width;
    plan.Prepare(source->width, width, bytesPerPixel);
    const std::vector<size_t>& offsets = plan.offsets();
    // Four-byte reads and shuffles read past a pixel, and whole windows of a
    // row, so they need a result apart from the source.
    const size_t wide = separate ? plan.wide() : 0;
    const kernels::GatherPlan* gather = separate ? plan.gather() : nullptr;

    const uint8_t* previousFrom = nullptr;
    const uint8_t* previousTo = nullptr;
    int64_t row = 0;
    float rowCarry = 0.0f;
    for (int64_t y = 0; y < height; ++y) {
        int64_t sourceRow = std::min<int64_t>(row, source->height - 1);
        if (flip) {
            sourceRow = source->height - 1 - sourceRow;
        }
        const uint8_t* from = PixelAt(*source, 0, sourceRow);
        uint8_t* to = PixelAt(*dst, 0, y);
        if (straightRows && separate) {
            CopyRow(to, from, static_cast<size_t>(rowBytes));
        } else if (straightRows) {
            std::memcpy(to, from, static_cast<size_t>(rowBytes));
        } else if (separate && from == previousFrom) {
            CopyRow(to, previousTo, static_cast<size_t>(rowBytes));
        } else if (gather != nullptr) {
            gather->Row(to, from);
        } else if (bytesPerPixel == 3) {
            SampleRow3(to, from, offsets, wide);
        } else if (bytesPerPixel == 4) {
            SampleRow<4>(to, from, offsets);
        } else if (bytesPerPixel == 2) {
            SampleRow<2>(to, from, offsets);
        } else {
            SampleRow<1>(to, from, offsets);
        }
        if (kept && !zeroFirst && dst->stride > rowBytes) {
            std::memset(to + rowBytes, 0, static_cast<size_t>(dst->stride - rowBytes));
        }
        previousFrom = from;
        previousTo = to;
        row += yStep;
        rowCarry += yFraction;
        if (rowCarry >= 1.0f) {
            rowCarry -= 1.0f;
            ++row;
        }
    }
    pictureFree(&copy);
    return true;
}

bool pictureBlend(ImageContext* dst, int32_t dstX, int32_t dstY, const ImageContext* src,
                  int32_t srcX, int32_t srcY, int32_t width, int32_t height, uint8_t opacity) {
    if (!pictureHasPixels(dst) || !pictureHasPixels(src)) {
        return false;
    }
    Span span{};
    if (Clip(*dst, dstX, dstY, *src, srcX, srcY, width, height, &span) != ClipResult::kSpan) {
        return false;
    }
    uint8_t* to = PixelAt(*dst, span.dstX, span.dstY);
    const uint8_t* from = PixelAt(*src, span.srcX, span.srcY);
    // The camera's layer over its frame, in one call for all its rows.
    if (dst->format == kFormatBgr24 && src->format == kFormatBgra32) {
        kernels::BlendBgraOverBgrRows(to, dst->stride, from, src->stride,
                                      static_cast<size_t>(span.width),
                                      static_cast<size_t>(span.height), opacity);
        return true;
    }
    RowBlender blend = BlenderFor(dst->format, src->format);
    if (blend == nullptr) {
        return false;
    }
    for (int64_t y = 0; y < span.height; ++y) {
        blend(to + y * dst->stride, from + y * src->stride, span.width, opacity);
    }
    return true;
}

bool pictureConvert(ImageContext* src, int32_t format, ImageContext* dst) {
    if (!pictureHasPixels(src) || !IsPictureFormat(format)) {
        return false;
    }
    bool inPlace = dst == nullptr || dst == src;
    if (format == src->format) {
        return inPlace || CopyWhole(dst, src);
    }
    if (!CanConvert(src->format, format)) {
        return false;
    }
    ImageContext converted{};
    converted.alignRows = src->alignRows;
    ImageContext* target = inPlace ? &converted : dst;
    if (!pictureCreate(target, src->width, src->height, format)) {
        return false;
    }
    for (int64_t y = 0; y < src->height; ++y) {
        ConvertRow(PixelAt(*target, 0, y), PixelAt(*src, 0, y), src->width, src->format, format);
    }
    if (inPlace) {
        // The converted picture moves into the record's own storage kind.
        bool moved = CopyWhole(src, &converted);
        pictureFree(&converted);
        return moved;
    }
    return true;
}

}  // namespace zo
