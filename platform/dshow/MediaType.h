#pragma once

#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/Result.h"
#include "platform/com/Unknown.h"

namespace zo {

// Stream time in 100-nanosecond units.
using REFERENCE_TIME = std::int64_t;

inline constexpr Guid MEDIATYPE_Video = Guid::FromLiteral("73646976-0000-0010-8000-00AA00389B71");
inline constexpr Guid MEDIASUBTYPE_RGB24 =
    Guid::FromLiteral("E436EB7D-524F-11CE-9F53-0020AF0BA770");
inline constexpr Guid FORMAT_VideoInfo = Guid::FromLiteral("05589F80-C356-11CE-BF01-00AA0055595A");

inline constexpr std::uint32_t BI_RGB = 0;

// The records below keep the byte layout of their Windows counterparts, since
// format blocks are handed around as raw bytes and their sizes are checked.
struct RECT {
    std::int32_t left, top, right, bottom;
};

struct BITMAPINFOHEADER {
    std::uint32_t biSize;
    std::int32_t biWidth;
    std::int32_t biHeight;  // positive: bottom-up rows; negative: top-down
    std::uint16_t biPlanes;
    std::uint16_t biBitCount;
    std::uint32_t biCompression;
    std::uint32_t biSizeImage;
    std::int32_t biXPelsPerMeter;
    std::int32_t biYPelsPerMeter;
    std::uint32_t biClrUsed;
    std::uint32_t biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    std::uint32_t dwBitRate;
    std::uint32_t dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);

struct RGBQUAD {
    std::uint8_t rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

// The video-info header with room for a palette or colour masks.
struct VIDEOINFO {
    RECT rcSource;
    RECT rcTarget;
    std::uint32_t dwBitRate;
    std::uint32_t dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
    union {
        RGBQUAD bmiColors[256];
        std::uint32_t dwBitMasks[3];
        struct {
            std::uint32_t dwBitMasks[3];
            RGBQUAD bmiColors[256];
        } TrueColorInfo;
    };
};
static_assert(sizeof(VIDEOINFO) == 1128);

// A media type as interfaces pass it. The format block belongs to the record
// and is allocated with CoTaskMemAlloc; pUnk is unused by this platform.
struct AM_MEDIA_TYPE {
    Guid majortype;
    Guid subtype;
    std::int32_t bFixedSizeSamples;
    std::int32_t bTemporalCompression;
    std::uint32_t lSampleSize;
    Guid formattype;
    IUnknown* pUnk;
    std::uint32_t cbFormat;
    std::uint8_t* pbFormat;
};

// Frees the format block (the record itself stays).
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a record made by CreateMediaType, with its format block; null is fine.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// Deep copy into an empty record; E_OUTOFMEMORY leaves target without a format.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
// A new heap copy for an out-parameter, or null when memory is out.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);

// The bytes of an uncompressed bitmap with rows padded to 4 bytes.
std::uint32_t GetBitmapSize(const BITMAPINFOHEADER& header);

class CMediaType;

// Makes `type` 24-bit RGB video of that size (a positive height means bottom-up
// rows) with fixed-size samples, in a zero-filled format block of
// `formatBytes`; the bitmap header is written when the block holds a
// video-info header. E_OUTOFMEMORY leaves the type without a format block.
HRESULT MakeRgb24VideoType(CMediaType* type, std::int32_t width, std::int32_t height,
                           REFERENCE_TIME frameTime = 0,
                           std::uint32_t formatBytes = sizeof(VIDEOINFO));

// An owning media type: copies deeply, frees its format block when it goes.
class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    ~CMediaType();

    // A zero-filled format block of that size in place of the old one; null
    // when memory is out.
    std::uint8_t* AllocFormatBuffer(std::uint32_t size);
    // Back to the empty type.
    void Reset();
    // The format as a video-info header when the block is large enough, else null.
    VIDEOINFOHEADER* VideoInfo() const;
    // Major type, subtype and format type are all given.
    bool IsFullySpecified() const;
    // The other type agrees on every field this one gives (null GUIDs match anything).
    bool MatchesPartial(const AM_MEDIA_TYPE& other) const;
};

}  // namespace zo
