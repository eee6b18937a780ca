/*
 * Implements the filter graph: a list of named filters guarded by a recursive mutex, connections
 * made by the pins themselves once the graph has checked membership, direction and the stopped
 * state, and state changes applied to every filter in downstream-first order. ChangeState calls
 * itself to pause before running, which is why the mutex is recursive. Video window calls go to
 * the first filter that answers IVideoWindow. Destruction stops the graph, breaks every connection
 * and detaches each filter.
 */
#include "platform/dshow/FilterGraph.h"

#include <algorithm>
#include <set>

#include "platform/dshow/Enumerators.h"
#include "platform/trace/Trace.h"

namespace zo {

namespace {

// QueryPinInfo returns the owning filter with a reference in pFilter; Adopt takes over that
// reference. Empty when the query fails.
ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
    PIN_INFO info{};
    if (Failed(pin->QueryPinInfo(&info)))
        return {};
    return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

}  // namespace

FilterGraph::~FilterGraph() {
    Stop();
    // Connected pins hold each other's filters; disconnecting breaks the cycles.
    for (Entry& entry : filters_) {
        DisconnectAll(entry.filter.Get());
        // Detaches each filter from the graph before filters_ drops them.
        entry.filter->JoinFilterGraph(nullptr, "");
    }
}

// IFilterGraph is answered here by a cast through this class's IFilterGraph base; other interfaces
// are left to ComObject.
void* FilterGraph::FindInterface(const IID& iid) {
    if (iid == IFilterGraph::kIid)
        return static_cast<IFilterGraph*>(this);
    return ComObject::FindInterface(iid);
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, const std::string& name) {
    if (filter == nullptr)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    // The same filter twice gives E_INVALIDARG and a name already used gives VFW_E_DUPLICATE_NAME;
    // names compare exactly, so two empty names collide too.
    for (const Entry& entry : filters_) {
        if (entry.filter.Get() == filter)
            return E_INVALIDARG;
        if (entry.name == name)
            return VFW_E_DUPLICATE_NAME;
    }
    // The filter joins before it is stored, so a filter that refuses leaves the graph unchanged.
    HRESULT result = filter->JoinFilterGraph(static_cast<IFilterGraph*>(this), name);
    if (Failed(result))
        return result;
    filters_.push_back({ComPtr<IBaseFilter>(filter), name});
    return S_OK;
}

void FilterGraph::DisconnectAll(IBaseFilter* filter) {
    // Only pins whose ConnectedTo gives S_OK are undone, the peer end first and then this filter's
    // own pin.
    for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        ComPtr<IPin> peer;
        if (pin->ConnectedTo(peer.Put()) == S_OK) {
            peer->Disconnect();
            pin->Disconnect();
        }
    }
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(filters_.begin(), filters_.end(), [filter](const Entry& entry) {
        return entry.filter.Get() == filter;
    });
    if (found == filters_.end())
        return VFW_E_NOT_FOUND;
    // Membership is checked first, so an unknown filter gives VFW_E_NOT_FOUND even while the graph
    // runs.
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    DisconnectAll(filter);
    filter->JoinFilterGraph(nullptr, "");
    filters_.erase(found);
    return S_OK;
}

HRESULT FilterGraph::FindFilterByName(const std::string& name, IBaseFilter** filter) {
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    std::lock_guard lock(mutex_);
    for (const Entry& entry : filters_) {
        if (entry.name == name)
            return CopyOut(entry.filter.Get(), filter);
    }
    return VFW_E_NOT_FOUND;
}

// A pin whose info query fails has no owner and matches no entry. Takes no lock itself;
// ConnectDirect calls it while holding mutex_.
bool FilterGraph::Contains(IPin* pin) {
    ComPtr<IBaseFilter> owner = OwnerOf(pin);
    return std::any_of(filters_.begin(), filters_.end(),
                       [&](const Entry& entry) { return entry.filter == owner; });
}

HRESULT FilterGraph::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
    if (output == nullptr || input == nullptr)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    if (!Contains(output) || !Contains(input))
        return VFW_E_NOT_IN_GRAPH;
    if (state_ != State_Stopped)
        return VFW_E_NOT_STOPPED;
    PIN_DIRECTION direction;
    // Only the output pin's direction is checked here; the input pin is left to output->Connect.
    if (Failed(output->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) {
        return VFW_E_INVALID_DIRECTION;
    }
    return output->Connect(input, type);
}

HRESULT FilterGraph::Connect(IPin* output, IPin* input) {
    return ConnectDirect(output, input, nullptr);
}

// Acts on this one pin only, without checking membership or state and without touching its peer.
HRESULT FilterGraph::Disconnect(IPin* pin) {
    if (pin == nullptr)
        return E_POINTER;
    return pin->Disconnect();
}

// For source S feeding transform T feeding renderer R, listed in that order: the first pass places
// only R, the next places T, the last S, giving R, T, S. Connections back to the same filter or to
// filters outside pending are ignored.
std::vector<ComPtr<IBaseFilter>> FilterGraph::DownstreamFirst() {
    // A filter is placed once every filter its outputs feed has been placed.
    std::vector<ComPtr<IBaseFilter>> ordered;
    std::set<IBaseFilter*> placed;
    std::vector<IBaseFilter*> pending;
    for (const Entry& entry : filters_)
        pending.push_back(entry.filter.Get());
    while (!pending.empty()) {
        bool progress = false;
        for (auto it = pending.begin(); it != pending.end();) {
            bool ready = true;
            for (const ComPtr<IPin>& pin : PinsOf(*it)) {
                PIN_DIRECTION direction;
                ComPtr<IPin> peer;
                if (Failed(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT)
                    continue;
                if (pin->ConnectedTo(peer.Put()) != S_OK)
                    continue;
                ComPtr<IBaseFilter> downstream = OwnerOf(peer.Get());
                if (downstream && downstream.Get() != *it && !placed.count(downstream.Get()) &&
                    std::count(pending.begin(), pending.end(), downstream.Get()) > 0) {
                    ready = false;
                }
            }
            if (ready) {
                placed.insert(*it);
                ordered.emplace_back(*it);
                it = pending.erase(it);
                progress = true;
            } else {
                ++it;
            }
        }
        // Remaining filters keep their list order.
        if (!progress) {  // a cycle: take the rest as they come
            for (IBaseFilter* filter : pending)
                ordered.emplace_back(filter);
            break;
        }
    }
    return ordered;
}

HRESULT FilterGraph::ChangeState(FILTER_STATE target) {
    std::lock_guard lock(mutex_);
    // From Stopped, Running first pauses the whole graph; the nested call takes the mutex again.
    // If that pause fails, the nested call has already stopped every filter.
    if (target == State_Running && state_ == State_Stopped) {
        HRESULT result = ChangeState(State_Paused);
        if (Failed(result))
            return result;
    }
    HRESULT first = S_OK;
    for (const ComPtr<IBaseFilter>& filter : DownstreamFirst()) {
        HRESULT result = target == State_Stopped  ? filter->Stop()
                         : target == State_Paused ? filter->Pause()
                                                  : filter->Run(0);
        // Every filter is still asked after a failure; only the first failure is kept and traced.
        if (Failed(result) && Succeeded(first)) {
            first = result;
            Trace("FilterGraph: a filter refused the state change: " + FormatResult(result));
        }
    }
    // A failed Stop still records State_Stopped and returns the first error.
    if (Failed(first) && target != State_Stopped) {
        // A graph that cannot run as a whole does not run in parts.
        for (const ComPtr<IBaseFilter>& filter : DownstreamFirst())
            filter->Stop();
        state_ = State_Stopped;
        return first;
    }
    state_ = target;
    return first;
}

HRESULT FilterGraph::Run() {
    return ChangeState(State_Running);
}
HRESULT FilterGraph::Pause() {
    return ChangeState(State_Paused);
}
HRESULT FilterGraph::Stop() {
    return ChangeState(State_Stopped);
}

// The timeout is ignored: state changes finish before ChangeState returns, so state_ is the
// graph's recorded state.
HRESULT FilterGraph::GetState(std::int32_t /*timeoutMs*/, FILTER_STATE* state) {
    if (state == nullptr)
        return E_POINTER;
    std::lock_guard lock(mutex_);
    *state = state_;
    return S_OK;
}

// Looked up on every call, in the order filters were added, so removing the renderer changes or
// removes the target.
ComPtr<IVideoWindow> FilterGraph::Window() {
    std::lock_guard lock(mutex_);
    for (const Entry& entry : filters_) {
        if (ComPtr<IVideoWindow> window = entry.filter.As<IVideoWindow>())
            return window;
    }
    return {};
}

template <class Call>
HRESULT FilterGraph::ToWindow(Call call) {
    // Window releases the lock before returning, so the forwarded call runs without holding the
    // graph's lock.
    ComPtr<IVideoWindow> window = Window();
    return window ? call(window.Get()) : E_NOINTERFACE;
}

HRESULT FilterGraph::put_Owner(std::intptr_t owner) {
    return ToWindow([&](IVideoWindow* window) { return window->put_Owner(owner); });
}
HRESULT FilterGraph::get_Owner(std::intptr_t* owner) {
    return ToWindow([&](IVideoWindow* window) { return window->get_Owner(owner); });
}
HRESULT FilterGraph::put_WindowStyle(std::int32_t style) {
    return ToWindow([&](IVideoWindow* window) { return window->put_WindowStyle(style); });
}
HRESULT FilterGraph::get_WindowStyle(std::int32_t* style) {
    return ToWindow([&](IVideoWindow* window) { return window->get_WindowStyle(style); });
}
HRESULT FilterGraph::put_AutoShow(std::int32_t autoShow) {
    return ToWindow([&](IVideoWindow* window) { return window->put_AutoShow(autoShow); });
}
HRESULT FilterGraph::get_AutoShow(std::int32_t* autoShow) {
    return ToWindow([&](IVideoWindow* window) { return window->get_AutoShow(autoShow); });
}
HRESULT FilterGraph::put_Visible(std::int32_t visible) {
    return ToWindow([&](IVideoWindow* window) { return window->put_Visible(visible); });
}
HRESULT FilterGraph::get_Visible(std::int32_t* visible) {
    return ToWindow([&](IVideoWindow* window) { return window->get_Visible(visible); });
}
HRESULT FilterGraph::SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                                       std::int32_t height) {
    return ToWindow(
        [&](IVideoWindow* window) { return window->SetWindowPosition(left, top, width, height); });
}
HRESULT FilterGraph::GetWindowPosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                       std::int32_t* height) {
    return ToWindow(
        [&](IVideoWindow* window) { return window->GetWindowPosition(left, top, width, height); });
}

}  // namespace zo
