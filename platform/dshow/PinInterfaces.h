#pragma once

#include <cstdint>
#include <string>

#include "platform/dshow/MediaType.h"

namespace zo {

class IBaseFilter;
class IFilterGraph;

enum PIN_DIRECTION : std::int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE : std::int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// What QueryPinInfo reports; pFilter carries a reference the caller releases.
struct PIN_INFO {
    IBaseFilter* pFilter;
    PIN_DIRECTION dir;
    std::string achName;
};

// What QueryFilterInfo reports; pGraph carries a reference the caller releases.
struct FILTER_INFO {
    std::string achName;
    IFilterGraph* pGraph;
};

// Hands out copies of the media types a pin proposes; the caller frees each
// with DeleteMediaType. Next gives S_FALSE when fewer than asked were left.
class IEnumMediaTypes : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("89C31040-846B-11CE-97D3-00AA0055595A");
    virtual HRESULT Next(std::uint32_t count, AM_MEDIA_TYPE** types, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
};

// A connection point of a filter. An output pin's Connect negotiates a media
// type with an input pin and calls its ReceiveConnection; both ends keep a
// reference to each other until Disconnect is called on each of them.
class IPin : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A86891-0AD0-11CE-B03A-0020AF0BA770");
    // type may be null or partly given (null GUIDs); the pins then agree on one.
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    // S_FALSE when the pin was not connected.
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
    // S_OK when the pin would take this type now, else S_FALSE.
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
};

class IEnumPins : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A86892-0AD0-11CE-B03A-0020AF0BA770");
    virtual HRESULT Next(std::uint32_t count, IPin** pins, std::uint32_t* fetched) = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
    virtual HRESULT Reset() = 0;
};

// A filter of a media graph: a set of pins and a state. State changes go
// through the graph, which moves every filter from downstream to upstream.
class IBaseFilter : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A86895-0AD0-11CE-B03A-0020AF0BA770");
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    virtual HRESULT GetState(std::uint32_t timeoutMs, FILTER_STATE* state) = 0;
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    virtual HRESULT FindPin(const std::string& id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // The graph is not referenced by the filter (the graph holds the filter).
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const std::string& name) = 0;
};

}  // namespace zo
