#pragma once

#include <cstddef>
#include <cstdint>

namespace zo {

// The picture record that crosses from the application into the device module
// and that every picture routine works on. Both deliverables use this exact
// layout, since the application hands a pointer to it across the module
// boundary. On 64-bit the pointer takes 8 bytes; every other field keeps its
// 32-bit (or 16-bit) size and its place.
//
// A record whose fields are all zero is an empty picture (storage 0, no
// pixels). A picture has pixels when `pixels` is not null or `storage` is 1.
struct ImageContext {
    int32_t width;          // pixels per row
    int32_t height;         // rows
    int32_t bytesPerPixel;  // from the format table (PictureBytesPerPixel)
    int32_t format;         // format index 0 to 5
    uint8_t* pixels;        // first byte of row 0, the row stored first in memory
    int32_t dpiX;           // always 96
    int32_t dpiY;           // always 96
    int32_t stride;         // bytes from one row to the next
    uint16_t storage;       // one of the PictureStorage values
    uint16_t alignRows;     // 1: stride rounded up to a multiple of 4; 0: no rounding
    uint32_t poolHandle;    // picture-pool block of a storage-1 picture, 0 when none
    int32_t lockCount;      // outstanding locks on the pool block
};

static_assert(sizeof(void*) != 8 || sizeof(ImageContext) == 48);
static_assert(offsetof(ImageContext, width) == 0);
static_assert(offsetof(ImageContext, height) == 4);
static_assert(offsetof(ImageContext, bytesPerPixel) == 8);
static_assert(offsetof(ImageContext, format) == 12);
static_assert(offsetof(ImageContext, pixels) == 16);
static_assert(offsetof(ImageContext, dpiX) == 16 + sizeof(void*));
static_assert(offsetof(ImageContext, dpiY) == 20 + sizeof(void*));
static_assert(offsetof(ImageContext, stride) == 24 + sizeof(void*));
static_assert(offsetof(ImageContext, storage) == 28 + sizeof(void*));
static_assert(offsetof(ImageContext, alignRows) == 30 + sizeof(void*));
static_assert(offsetof(ImageContext, poolHandle) == 32 + sizeof(void*));
static_assert(offsetof(ImageContext, lockCount) == 36 + sizeof(void*));

// Who owns a record's pixels.
enum PictureStorage : uint16_t {
    kStorageOwned = 0,     // a heap block owned by the record
    kStoragePool = 1,      // a block of the picture pool, reached through poolHandle
    kStorageBorrowed = 2,  // someone else's pixels; the record only describes them
};

// Format indexes. Format 1 stores blue, green, red (a 24-bit device-independent
// bitmap); format 0 stores blue, green, red and alpha last (0 transparent, 255
// opaque); format 2 is a 16-bit little-endian word with red in the top five
// bits, green in the middle six and blue in the low five. Formats 3, 4 and 5
// only reserve their sizes: no routine interprets their bytes.
enum PictureFormat : int32_t {
    kFormatBgra32 = 0,
    kFormatBgr24 = 1,
    kFormatRgb565 = 2,
    kFormatReserved3 = 3,
    kFormatReserved4 = 4,
    kFormatReserved5 = 5,
};

constexpr int32_t kPictureFormatCount = 6;
constexpr int32_t kPictureDpi = 96;

constexpr bool IsPictureFormat(int32_t format) {
    return format >= 0 && format < kPictureFormatCount;
}

// Bytes per pixel of a format index; 0 for an index outside the table.
constexpr int32_t PictureBytesPerPixel(int32_t format) {
    constexpr int32_t kTable[kPictureFormatCount] = {4, 3, 2, 2, 2, 1};
    return IsPictureFormat(format) ? kTable[format] : 0;
}

}  // namespace zo
