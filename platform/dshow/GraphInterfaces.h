#pragma once

#include <cstdint>
#include <string>

#include "platform/dshow/PinInterfaces.h"

namespace zo {

inline constexpr CLSID CLSID_FilterGraph =
    Guid::FromLiteral("E436EBB3-524F-11CE-9F53-0020AF0BA770");

// The graph owns its filters and knows how they are connected.
class IFilterGraph : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A8689F-0AD0-11CE-B03A-0020AF0BA770");
    // VFW_E_DUPLICATE_NAME when another filter of the graph has the name.
    virtual HRESULT AddFilter(IBaseFilter* filter, const std::string& name) = 0;
    // Disconnects the filter's pins first.
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT FindFilterByName(const std::string& name, IBaseFilter** filter) = 0;
    // Connects an output pin to an input pin, both of filters in this graph.
    virtual HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

class IGraphBuilder : public IFilterGraph {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A868A9-0AD0-11CE-B03A-0020AF0BA770");
    // Connects with any type the two pins agree on.
    virtual HRESULT Connect(IPin* output, IPin* input) = 0;
};

class IMediaControl : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A868B1-0AD0-11CE-B03A-0020AF0BA770");
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(std::int32_t timeoutMs, FILTER_STATE* state) = 0;
};

// Where the graph's video is shown: owner window, placement, style and
// visibility. The values are kept by the graph for whichever display backend
// draws the video; a headless graph keeps them without drawing.
class IVideoWindow : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("56A868B4-0AD0-11CE-B03A-0020AF0BA770");
    virtual HRESULT put_Owner(std::intptr_t owner) = 0;
    virtual HRESULT get_Owner(std::intptr_t* owner) = 0;
    virtual HRESULT put_WindowStyle(std::int32_t style) = 0;
    virtual HRESULT get_WindowStyle(std::int32_t* style) = 0;
    virtual HRESULT put_AutoShow(std::int32_t autoShow) = 0;
    virtual HRESULT get_AutoShow(std::int32_t* autoShow) = 0;
    virtual HRESULT put_Visible(std::int32_t visible) = 0;
    virtual HRESULT get_Visible(std::int32_t* visible) = 0;
    virtual HRESULT SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                                      std::int32_t height) = 0;
    virtual HRESULT GetWindowPosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                      std::int32_t* height) = 0;
};

}  // namespace zo
