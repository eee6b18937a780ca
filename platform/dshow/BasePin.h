#pragma once

#include <mutex>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/dshow/BaseFilter.h"
#include "platform/dshow/SampleInterfaces.h"

namespace zo {

// The common part of every pin. A pin lives inside its filter: its reference
// count is the filter's, so a reference to a pin keeps the whole filter alive.
// Its methods take the filter's ObjectLock().
class CBasePin : public IPin {
public:
    CBasePin(CBaseFilter* filter, std::string name, PIN_DIRECTION direction);
    virtual ~CBasePin() = default;
    CBasePin(const CBasePin&) = delete;
    CBasePin& operator=(const CBasePin&) = delete;

    HRESULT QueryInterface(const IID& iid, void** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
    HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect() override;
    HRESULT ConnectedTo(IPin** pin) override;
    HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
    HRESULT QueryPinInfo(PIN_INFO* info) override;
    HRESULT QueryDirection(PIN_DIRECTION* direction) override;
    HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
    HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;

    // S_OK when the pin can work with the type.
    virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
    // The pin's proposals by position: S_OK, or VFW_S_NO_MORE_ITEMS past the end.
    virtual HRESULT GetMediaType(int position, CMediaType* type);
    // Takes the agreed type as the pin's current type.
    virtual HRESULT SetMediaType(const CMediaType* type);

    // State changes of the filter, called without the object lock.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }

    const std::string& Name() const { return name_; }
    bool IsConnected() const { return static_cast<bool>(connected_); }
    IPin* GetConnected() const { return connected_.Get(); }
    const CMediaType& CurrentMediaType() const { return mediaType_; }

protected:
    // Checks the peer before any type is tried; the base checks the direction.
    virtual HRESULT CheckConnect(IPin* peer);
    // Finishes a connection after both ends agreed on the type.
    virtual HRESULT CompleteConnect(IPin* /*peer*/) { return S_OK; }
    // Undoes what CheckConnect and CompleteConnect set up.
    virtual HRESULT BreakConnect() { return S_OK; }
    // Extended by pins with further interfaces.
    virtual void* FindInterface(const IID& iid);

    CBaseFilter* filter_;
    std::recursive_mutex& lock_;
    CMediaType mediaType_;

private:
    HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* wanted);
    HRESULT TryTypes(IPin* receivePin, IEnumMediaTypes* types, const CMediaType* wanted);
    HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);

    std::string name_;
    PIN_DIRECTION direction_;
    ComPtr<IPin> connected_;
};

// An output pin that delivers samples through the peer's IMemInputPin and
// agrees an allocator with it when the connection completes.
class CBaseOutputPin : public CBasePin {
public:
    CBaseOutputPin(CBaseFilter* filter, std::string name);

    // Sets the allocator's properties for the connection's buffers.
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Waits for a free sample of the connection's allocator.
    HRESULT GetDeliveryBuffer(IMediaSample** sample);
    HRESULT Deliver(IMediaSample* sample);

protected:
    HRESULT CheckConnect(IPin* peer) override;
    HRESULT CompleteConnect(IPin* peer) override;
    HRESULT BreakConnect() override;

private:
    HRESULT DecideAllocator(IMemInputPin* input, IMemAllocator** allocator);

    ComPtr<IMemInputPin> input_;
    ComPtr<IMemAllocator> allocator_;
};

// An input pin that receives samples; Receive refuses them while stopped.
class CBaseInputPin : public CBasePin, public IMemInputPin {
public:
    CBaseInputPin(CBaseFilter* filter, std::string name);

    HRESULT QueryInterface(const IID& iid, void** out) override {
        return CBasePin::QueryInterface(iid, out);
    }
    std::uint32_t AddRef() override { return CBasePin::AddRef(); }
    std::uint32_t Release() override { return CBasePin::Release(); }

    HRESULT GetAllocator(IMemAllocator** allocator) override;
    HRESULT NotifyAllocator(IMemAllocator* allocator, bool readOnly) override;
    HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
    HRESULT Receive(IMediaSample* sample) override;

protected:
    void* FindInterface(const IID& iid) override;
    HRESULT BreakConnect() override;

private:
    ComPtr<IMemAllocator> allocator_;
};

}  // namespace zo
