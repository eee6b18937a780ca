#pragma once

#include <vector>

#include "platform/dshow/BasePin.h"
#include "platform/dshow/GrabberInterfaces.h"

namespace zo {

// The sample grabber: input pin "Input" takes the type set with SetMediaType,
// output pin "Output" passes every sample on unchanged (it may stay
// unconnected). Each sample goes to the callback first, on the upstream
// streaming thread and without the filter's lock, then downstream.
class SampleGrabber final : public CBaseFilter, public ISampleGrabber {
public:
    SampleGrabber();

    HRESULT QueryInterface(const IID& iid, void** out) override {
        return CBaseFilter::QueryInterface(iid, out);
    }
    std::uint32_t AddRef() override { return CBaseFilter::AddRef(); }
    std::uint32_t Release() override { return CBaseFilter::Release(); }

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;
    HRESULT Stop() override;

    HRESULT SetOneShot(bool oneShot) override;
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT SetBufferSamples(bool buffer) override;
    HRESULT GetCurrentBuffer(std::int32_t* size, std::uint8_t* buffer) override;
    HRESULT GetCurrentSample(IMediaSample** sample) override;
    HRESULT SetCallback(ISampleGrabberCB* callback, std::int32_t which) override;

private:
    class InputPin final : public CBaseInputPin {
    public:
        explicit InputPin(SampleGrabber* grabber);
        HRESULT CheckMediaType(const CMediaType* type) override;
        HRESULT Receive(IMediaSample* sample) override;

    private:
        SampleGrabber* grabber_;
    };

    class OutputPin final : public CBaseOutputPin {
    public:
        explicit OutputPin(SampleGrabber* grabber);
        HRESULT GetMediaType(int position, CMediaType* type) override;
        HRESULT CheckMediaType(const CMediaType* type) override;
        HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    private:
        SampleGrabber* grabber_;
    };

    ~SampleGrabber() override = default;
    void* FindInterface(const IID& iid) override;
    HRESULT Pass(IMediaSample* sample);

    // Guarded by ObjectLock().
    CMediaType wanted_;
    bool oneShot_ = false;
    bool shotTaken_ = false;
    bool bufferSamples_ = false;
    bool buffered_ = false;
    std::vector<std::uint8_t> buffer_;
    ComPtr<ISampleGrabberCB> callback_;
    std::int32_t callbackKind_ = 0;

    InputPin input_;
    OutputPin output_;
};

}  // namespace zo
