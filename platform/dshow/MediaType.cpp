/*
 * Manages ownership and deep copying of media-type records and builds 24-bit RGB video formats.
 * Format blocks come from CoTaskMemAlloc and go back through CoTaskMemFree. CopyMediaType gives
 * the target its own block and its own pUnk reference. CMediaType's constructors and assignments
 * build on CopyMediaType, and its destructor and Reset go through FreeMediaType, so no two records
 * share a block. MakeRgb24VideoType fills a CMediaType and derives the image and sample sizes with
 * GetBitmapSize.
 */
#include "platform/dshow/MediaType.h"

#include <cstdlib>
#include <cstring>

#include "platform/com/Memory.h"

namespace zo {

void FreeMediaType(AM_MEDIA_TYPE& type) {
    if (type.pbFormat != nullptr)
        CoTaskMemFree(type.pbFormat);
    // Nulling the pointer and size makes a second call harmless.
    type.pbFormat = nullptr;
    type.cbFormat = 0;
    if (type.pUnk != nullptr)
        type.pUnk->Release();
    type.pUnk = nullptr;
}

// Frees the record itself only after its format block and pUnk have gone.
void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

// Overwrites target without freeing what it held. CMediaType's assignment therefore calls Reset
// first.
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
    if (target == nullptr || source == nullptr)
        return E_POINTER;
    *target = *source;
    // The struct copy shared source's block; it is replaced by a private copy. A zero size or a
    // null block leaves target with no format.
    target->pbFormat = nullptr;
    target->cbFormat = 0;
    if (source->cbFormat != 0 && source->pbFormat != nullptr) {
        target->pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(source->cbFormat));
        if (target->pbFormat == nullptr)
            return E_OUTOFMEMORY;
        std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
        target->cbFormat = source->cbFormat;
    }
    // The pUnk copied by the struct assignment gets its own reference, so each record can release
    // it.
    if (target->pUnk != nullptr)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (type == nullptr)
        return nullptr;
    // On failure the half-built record is freed rather than handed back.
    if (Failed(CopyMediaType(type, source))) {
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

std::uint32_t GetBitmapSize(const BITMAPINFOHEADER& header) {
    // Bits per row are rounded up to whole 32-bit words: width 8 at 24 bits is 192 bits, which
    // gives (192+31)/32 = 6 words = 24 bytes. A negative width counts as 0.
    std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(header.biWidth < 0 ? 0 : header.biWidth) * header.biBitCount +
         31) /
        32 * 4;
    // The sign of the height only gives row order, so its absolute value is the row count.
    std::uint64_t rows = static_cast<std::uint64_t>(std::abs(static_cast<long>(header.biHeight)));
    std::uint64_t size = rowBytes * rows;
    // The product is computed in 64 bits and clamped to the largest 32-bit value.
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}

HRESULT MakeRgb24VideoType(CMediaType* type, std::int32_t width, std::int32_t height,
                           REFERENCE_TIME frameTime, std::uint32_t formatBytes) {
    if (type == nullptr)
        return E_POINTER;
    type->Reset();
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->formattype = FORMAT_VideoInfo;
    type->bFixedSizeSamples = 1;
    type->bTemporalCompression = 0;
    // A request for zero bytes is not treated as running out of memory.
    if (type->AllocFormatBuffer(formatBytes) == nullptr && formatBytes != 0)
        return E_OUTOFMEMORY;
    VIDEOINFOHEADER* info = type->VideoInfo();
    // A block too small for a video-info header is left zero-filled, and S_OK is returned.
    if (info == nullptr)
        return S_OK;
    info->AvgTimePerFrame = frameTime;
    BITMAPINFOHEADER& header = info->bmiHeader;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    header.biSizeImage = GetBitmapSize(header);
    // Sources size their buffers from lSampleSize, as CountingSource's DecideBufferSize does.
    type->lSampleSize = header.biSizeImage;
    return S_OK;
}

// Zero-initialised so the first copy into it meets CopyMediaType's empty-target precondition.
CMediaType::CMediaType() : AM_MEDIA_TYPE{} {}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE{} {
    // A failed copy is not reported; the object is left without a format block.
    CopyMediaType(this, &other);
}

CMediaType::CMediaType(const CMediaType& other)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
    // Without this guard, Reset would free the block before it was copied.
    if (&other != this) {
        Reset();
        CopyMediaType(this, &other);
    }
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
    return *this = static_cast<const AM_MEDIA_TYPE&>(other);
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

// The old block is freed first; on failure the type is left with a null block and size 0.
std::uint8_t* CMediaType::AllocFormatBuffer(std::uint32_t size) {
    if (pbFormat != nullptr)
        CoTaskMemFree(pbFormat);
    cbFormat = 0;
    pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(size));
    if (pbFormat == nullptr)
        return nullptr;
    std::memset(pbFormat, 0, size);
    cbFormat = size;
    return pbFormat;
}

void CMediaType::Reset() {
    FreeMediaType(*this);
    // Also zeroes the GUIDs and flags, not just the owned resources.
    static_cast<AM_MEDIA_TYPE&>(*this) = AM_MEDIA_TYPE{};
}

VIDEOINFOHEADER* CMediaType::VideoInfo() const {
    // The size check keeps callers from reading past a short block.
    if (pbFormat == nullptr || cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<VIDEOINFOHEADER*>(pbFormat);
}

bool CMediaType::IsFullySpecified() const {
    return majortype != GUID_NULL && subtype != GUID_NULL && formattype != GUID_NULL;
}

// GUID_NULL fields on this side act as wildcards. A given formattype also needs an equal size and
// equal bytes. A type with only MEDIATYPE_Video set matches any video type.
bool CMediaType::MatchesPartial(const AM_MEDIA_TYPE& other) const {
    if (majortype != GUID_NULL && majortype != other.majortype)
        return false;
    if (subtype != GUID_NULL && subtype != other.subtype)
        return false;
    if (formattype != GUID_NULL) {
        if (formattype != other.formattype || cbFormat != other.cbFormat)
            return false;
        if (cbFormat != 0 && std::memcmp(pbFormat, other.pbFormat, cbFormat) != 0)
            return false;
    }
    return true;
}

}  // namespace zo
