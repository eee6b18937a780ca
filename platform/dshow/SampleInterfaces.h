#pragma once

#include <cstdint>

#include "platform/dshow/MediaType.h"

namespace zo {

inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = MakeResult(0x80040249);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = MakeResult(0x8004020D);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = MakeResult(0x8004020E);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = MakeResult(0x8004020F);

// One buffer travelling downstream, with its times and flags. Its memory
// belongs to the allocator; releasing the last reference gives it back.
class IMediaSample : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A8689A-0AD0-11CE-B03A-0020AF0BA770");
    virtual HRESULT GetPointer(std::uint8_t** buffer) = 0;
    virtual std::int32_t GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) = 0;
    virtual HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* end) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(bool sync) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(bool preroll) = 0;
    virtual std::int32_t GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(std::int32_t length) = 0;
    // S_FALSE and null when the type did not change with this sample; else a
    // copy the caller frees with DeleteMediaType.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(bool discontinuity) = 0;
};

struct ALLOCATOR_PROPERTIES {
    std::int32_t cBuffers;
    std::int32_t cbBuffer;
    std::int32_t cbAlign;
    std::int32_t cbPrefix;
};

// A pool of samples shared by two connected pins. Commit makes buffers
// available; GetBuffer waits for a free one; Decommit wakes every waiter
// with VFW_E_NOT_COMMITTED, which is how a streaming thread learns to stop.
class IMemAllocator : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A8689C-0AD0-11CE-B03A-0020AF0BA770");
    virtual HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request,
                                  ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* end,
                              std::uint32_t flags) = 0;
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

// The input side of sample transport.
class IMemInputPin : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A8689D-0AD0-11CE-B03A-0020AF0BA770");
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, bool readOnly) = 0;
    // E_NOTIMPL when the pin has no wishes.
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
    virtual HRESULT Receive(IMediaSample* sample) = 0;
};

}  // namespace zo
