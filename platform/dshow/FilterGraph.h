#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/GraphInterfaces.h"

namespace zo {

// The filter graph: holds its filters, connects their pins, and moves them
// through their states together, downstream filters first so that a
// renderer is ready before its source delivers and refuses samples before
// the source stops. Its IVideoWindow is the one of the first filter in the
// graph that has one (a video renderer); without one each call gives
// E_NOINTERFACE.
class FilterGraph final : public ComObject<IGraphBuilder, IMediaControl, IVideoWindow> {
public:
    // IFilterGraph / IGraphBuilder
    HRESULT AddFilter(IBaseFilter* filter, const std::string& name) override;
    HRESULT RemoveFilter(IBaseFilter* filter) override;
    HRESULT FindFilterByName(const std::string& name, IBaseFilter** filter) override;
    HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
    HRESULT Disconnect(IPin* pin) override;
    HRESULT Connect(IPin* output, IPin* input) override;

    // IMediaControl
    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;
    HRESULT GetState(std::int32_t timeoutMs, FILTER_STATE* state) override;

    // IVideoWindow
    HRESULT put_Owner(std::intptr_t owner) override;
    HRESULT get_Owner(std::intptr_t* owner) override;
    HRESULT put_WindowStyle(std::int32_t style) override;
    HRESULT get_WindowStyle(std::int32_t* style) override;
    HRESULT put_AutoShow(std::int32_t autoShow) override;
    HRESULT get_AutoShow(std::int32_t* autoShow) override;
    HRESULT put_Visible(std::int32_t visible) override;
    HRESULT get_Visible(std::int32_t* visible) override;
    HRESULT SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                              std::int32_t height) override;
    HRESULT GetWindowPosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                              std::int32_t* height) override;

private:
    ~FilterGraph() override;

    struct Entry {
        ComPtr<IBaseFilter> filter;
        std::string name;
    };

    void* FindInterface(const IID& iid) override;
    bool Contains(IPin* pin);
    // The filters ordered so that each comes before every filter feeding it.
    std::vector<ComPtr<IBaseFilter>> DownstreamFirst();
    HRESULT ChangeState(FILTER_STATE target);
    static void DisconnectAll(IBaseFilter* filter);
    ComPtr<IVideoWindow> Window();
    // Runs the call on the renderer's window, or gives E_NOINTERFACE.
    template <class Call>
    HRESULT ToWindow(Call call);

    std::recursive_mutex mutex_;
    std::vector<Entry> filters_;
    FILTER_STATE state_ = State_Stopped;
};

}  // namespace zo
