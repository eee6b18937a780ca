#pragma once

#include <cstdint>

#include "picture/ImageContext.h"

namespace zo {

class ScalePlan;

// The picture routines both deliverables carry. They convert no formats
// (except pictureConvert): bytes are copied as they are. Every routine takes
// the records by pointer, as they cross the module boundary; a null record
// fails. Records are not guarded: one thread at a time per record.

// Describes pixels owned by someone else: storage 2, bytesPerPixel from the
// format table (0 for an unknown format), stride rounded up to a multiple of 4
// when alignRows is set, dpi 96, no pool block. Writes every field.
void pictureInit(ImageContext* ctx, int32_t width, int32_t height, int32_t format, bool alignRows,
                 void* pixels);

// Makes the record hold a zero-filled picture of that size and format in its
// storage kind (0: heap, 1: picture pool). A record that already has exactly
// that size and format keeps its pixels and stride and is zeroed in place,
// whatever its storage (this is how borrowed pixels get filled). A borrowed
// record cannot take new pixels. On failure the record keeps its old picture.
bool pictureCreate(ImageContext* ctx, int32_t width, int32_t height, int32_t format);

// Frees a picture: releases its pool locks, gives back or frees its block
// unless the pixels are borrowed, and clears size, format, pixels and stride.
// The storage kind and alignRows stay, so the record can be created again.
void pictureFree(ImageContext* ctx);

// Copies a rectangle between two pictures of one format. Fails when the
// formats differ or either has no pixels. A start point at or beyond the right
// or bottom edge copies nothing and succeeds; negative starts and sizes that
// overhang either picture are clipped. Overlapping rectangles of one picture
// are copied correctly.
bool pictureCopyRect(ImageContext* dst, int32_t dstX, int32_t dstY, const ImageContext* src,
                     int32_t srcX, int32_t srcY, int32_t width, int32_t height);

// Recreates dst as width x height in the format of src and fills it by
// nearest-neighbour sampling from the top-left corner (no filtering), upside
// down when flip is set. With dst null or equal to src, src itself is scaled.
// A dst of the result's size and format keeps its pixels and stride; when that
// stride cannot hold a row of the result, dst is refused and left as it is.
bool pictureScale(ImageContext* src, int32_t width, int32_t height, ImageContext* dst, bool flip);
// The same, with the column work kept in `plan` from one call to the next
// (see ScalePlan): for callers that scale pictures of the same widths often.
bool pictureScale(ImageContext* src, int32_t width, int32_t height, ImageContext* dst, bool flip,
                  ScalePlan& plan);

// Lays a rectangle of src over dst at (dstX, dstY), faded by opacity (255 draws
// it unfaded). Clips like pictureCopyRect but fails when nothing is left.
// Handles the format pairs (dst, src) = (1, 1), (1, 0), (0, 1) and (0, 0);
// any other pair fails and draws nothing.
bool pictureBlend(ImageContext* dst, int32_t dstX, int32_t dstY, const ImageContext* src,
                  int32_t srcX, int32_t srcY, int32_t width, int32_t height, uint8_t opacity);

// Converts src into dst in another format: 0 to 1 drops alpha, 1 to 0 sets it
// to 255, 0 or 1 to 2 packs 5-6-5. With dst null or equal to src the picture
// is converted in place; a dst of the same format becomes a copy. Any other
// pair fails and leaves dst as it was.
bool pictureConvert(ImageContext* src, int32_t format, ImageContext* dst);

// Whether the record describes pixels that a routine may read: a known format
// with its bytes per pixel, a positive size, a stride that holds a row.
bool pictureHasPixels(const ImageContext* ctx);

// The first byte of the picture's pixels wherever they live: the record's own
// pointer, or the block of the process's picture pool that it names (storage
// 1). Null when it has none.
uint8_t* PicturePixels(const ImageContext& ctx);

}  // namespace zo
