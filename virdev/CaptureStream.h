#pragma once

#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/Source.h"
#include "platform/thread/FramePacer.h"

namespace zo {

class VirtualCameraFilter;

// The camera's one output pin, "Capture": 24-bit RGB video of the shared
// frame (with the layer blended in when enabled) at whatever size the
// connection uses, 20 pictures a second paced by its own streaming thread.
class CaptureStream final : public CSourceStream, public IAMStreamConfig, public IKsPropertySet {
public:
    static constexpr std::int32_t kDefaultWidth = 320;
    static constexpr std::int32_t kDefaultHeight = 240;
    static constexpr std::int32_t kMinimumSide = 20;
    static constexpr REFERENCE_TIME kFrameTime = 500'000;  // 50 ms
    static constexpr std::int64_t kFrameMilliseconds = 50;

    explicit CaptureStream(VirtualCameraFilter* filter);

    HRESULT QueryInterface(const IID& iid, void** out) override {
        return CSourceStream::QueryInterface(iid, out);
    }
    std::uint32_t AddRef() override { return CSourceStream::AddRef(); }
    std::uint32_t Release() override { return CSourceStream::Release(); }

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

    // IKsPropertySet
    HRESULT Set(const Guid& set, std::uint32_t id, void* instance, std::uint32_t instanceSize,
                void* data, std::uint32_t dataSize) override;
    HRESULT Get(const Guid& set, std::uint32_t id, void* instance, std::uint32_t instanceSize,
                void* data, std::uint32_t dataSize, std::uint32_t* returned) override;
    HRESULT QuerySupported(const Guid& set, std::uint32_t id, std::uint32_t* support) override;

    // GetMediaType's proposal; E_OUTOFMEMORY when the format block cannot be made.
    static HRESULT MakeDefaultType(CMediaType* type);

protected:
    void* FindInterface(const IID& iid) override;

private:
    // Fills the sample's pixels from the shared frame, when its buffer can hold
    // a picture of the current size.
    void FillPicture(std::uint8_t* data, std::int32_t size);

    REFERENCE_TIME sampleTime_ = 0;
    // Used by the streaming thread only.
    FramePacer pacer_;
};

}  // namespace zo
