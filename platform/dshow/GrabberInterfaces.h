#pragma once

#include <cstdint>

#include "platform/dshow/SampleInterfaces.h"

namespace zo {

inline constexpr CLSID CLSID_SampleGrabber =
    Guid::FromLiteral("C1F400A0-3F08-11D3-9F0B-006008039E37");

// Told of each sample a grabber passes, on the upstream streaming thread.
// Times are stream seconds. The answers are ignored.
class ISampleGrabberCB : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("0579154A-2B53-4994-B0D0-E773148EFF85");
    virtual HRESULT SampleCB(double time, IMediaSample* sample) = 0;
    // The sample's bytes, valid only during the call.
    virtual HRESULT BufferCB(double time, std::uint8_t* buffer, std::int32_t length) = 0;
};

// A filter with one input and one output that hands what flows through it to
// a callback and can keep a copy of the latest sample.
class ISampleGrabber : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("6B652FFF-11FE-4FCE-92AD-0266B5D7C78F");
    // One-shot: after the first sample nothing more passes.
    virtual HRESULT SetOneShot(bool oneShot) = 0;
    // The type the input accepts; null GUIDs accept anything in that place.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    // The input's connection type into an empty record; VFW_E_NOT_CONNECTED.
    virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetBufferSamples(bool buffer) = 0;
    // With buffer null: the size needed; else copies up to *size bytes
    // (E_OUTOFMEMORY when *size is too small). VFW_E_WRONG_STATE when
    // buffering is off or nothing came yet.
    virtual HRESULT GetCurrentBuffer(std::int32_t* size, std::uint8_t* buffer) = 0;
    virtual HRESULT GetCurrentSample(IMediaSample** sample) = 0;
    // which 0: SampleCB; 1: BufferCB. The grabber holds a reference.
    virtual HRESULT SetCallback(ISampleGrabberCB* callback, std::int32_t which) = 0;
};

}  // namespace zo
