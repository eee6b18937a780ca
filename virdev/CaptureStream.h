#pragma once

#include "platform/dshow/CaptureSourceStream.h"
#include "platform/thread/FramePacer.h"

namespace zo {

class VirtualCameraFilter;

// The camera's one output pin, "Capture": 24-bit RGB video of the shared
// frame (with the layer blended in when enabled) at whatever size the
// connection uses, 20 pictures a second paced by its own streaming thread.
class CaptureStream final : public CaptureSourceStream {
public:
    static constexpr std::int32_t kDefaultWidth = 320;
    static constexpr std::int32_t kDefaultHeight = 240;
    static constexpr std::int32_t kMinimumSide = 20;
    static constexpr REFERENCE_TIME kFrameTime = 500'000;  // 50 ms
    static constexpr std::int64_t kFrameMilliseconds = 50;

    explicit CaptureStream(VirtualCameraFilter* filter);

    // Pin negotiation.
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // Streaming.
    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample* sample) override;

    // IAMStreamConfig
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT GetNumberOfCapabilities(std::int32_t* count, std::int32_t* size) override;
    HRESULT GetStreamCaps(std::int32_t index, AM_MEDIA_TYPE** type, std::uint8_t* caps) override;

    // GetMediaType's proposal; E_OUTOFMEMORY when the format block cannot be made.
    static HRESULT MakeDefaultType(CMediaType* type);

private:
    // Fills the sample's pixels from the shared frame, when its buffer can hold
    // a picture of the current size.
    void FillPicture(std::uint8_t* data, std::int32_t size);

    // Used by the streaming thread only.
    FramePacer pacer_;
};

}  // namespace zo
