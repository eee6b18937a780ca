/*
 * Runs a filter through its Stopped, Paused and Running states and answers pin and graph queries
 * over the pins that GetPinCount and GetPin supply. stateLock_ makes whole transitions take turns.
 * objectLock_ guards only state_, start_, name_ and graph_, and it is released before pins are
 * called. Leaving Stopped activates each connected pin, and entering Stopped deactivates them. Run
 * passes through Pause when the filter is stopped.
 */
#include "platform/dshow/BaseFilter.h"

#include <vector>

#include "platform/dshow/BasePin.h"
#include "platform/dshow/Enumerators.h"
#include "platform/dshow/GraphInterfaces.h"

namespace zo {

CBaseFilter::CBaseFilter(std::string name, const CLSID& clsid)
    : name_(std::move(name)), clsid_(clsid) {}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
    if (clsid == nullptr)
        return E_POINTER;
    *clsid = clsid_;
    return S_OK;
}

bool CBaseFilter::IsStopped() {
    std::lock_guard lock(objectLock_);
    return state_ == State_Stopped;
}

HRESULT CBaseFilter::Stop() {
    std::lock_guard transition(stateLock_);
    {
        std::lock_guard lock(objectLock_);
        if (state_ == State_Stopped)
            return S_OK;
        // The state changes before the pins are told. Each connected pin is still deactivated
        // after a failure, and the first failing result is the one returned.
        state_ = State_Stopped;
    }
    HRESULT result = S_OK;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (pin->IsConnected()) {
            HRESULT pinResult = pin->Inactive();
            if (Failed(pinResult) && Succeeded(result))
                result = pinResult;
        }
    }
    return result;
}

HRESULT CBaseFilter::Pause() {
    std::lock_guard transition(stateLock_);
    bool wasStopped = false;
    {
        std::lock_guard lock(objectLock_);
        wasStopped = state_ == State_Stopped;
        state_ = State_Paused;
    }
    // From Paused or Running only the state changes; pins are activated only when leaving Stopped.
    if (!wasStopped)
        return S_OK;
    for (int i = 0; i < GetPinCount(); ++i) {
        CBasePin* pin = GetPin(i);
        if (!pin->IsConnected())
            continue;
        HRESULT result = pin->Active();
        if (Failed(result)) {
            // Rolls back by deactivating each connected pin up to and including the one that
            // failed, then returns to Stopped.
            for (int j = 0; j <= i; ++j) {
                if (GetPin(j)->IsConnected())
                    GetPin(j)->Inactive();
            }
            std::lock_guard lock(objectLock_);
            state_ = State_Stopped;
            return result;
        }
    }
    return S_OK;
}

HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
    if (IsStopped()) {
        HRESULT result = Pause();
        if (Failed(result))
            return result;
    }
    std::lock_guard lock(objectLock_);
    start_ = start;
    state_ = State_Running;
    return S_OK;
}

// The timeout is ignored; the current state is returned at once.
HRESULT CBaseFilter::GetState(std::uint32_t /*timeoutMs*/, FILTER_STATE* state) {
    if (state == nullptr)
        return E_POINTER;
    std::lock_guard lock(objectLock_);
    *state = state_;
    return S_OK;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
    if (pins == nullptr)
        return E_POINTER;
    std::vector<ComPtr<IPin>> snapshot;
    {
        std::lock_guard lock(objectLock_);
        for (int i = 0; i < GetPinCount(); ++i)
            snapshot.emplace_back(GetPin(i));
    }
    *pins = NewComObject<PinEnumerator>(std::move(snapshot));
    return *pins != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CBaseFilter::FindPin(const std::string& id, IPin** pin) {
    if (pin == nullptr)
        return E_POINTER;
    *pin = nullptr;
    std::lock_guard lock(objectLock_);
    for (int i = 0; i < GetPinCount(); ++i) {
        if (GetPin(i)->Name() == id)
            return CopyOut<IPin>(GetPin(i), pin);
    }
    return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
    if (info == nullptr)
        return E_POINTER;
    std::lock_guard lock(objectLock_);
    info->achName = name_;
    // The caller receives its own reference to the graph, hence the AddRef; JoinFilterGraph stores
    // the pointer without one.
    info->pGraph = graph_;
    if (graph_ != nullptr)
        graph_->AddRef();
    return S_OK;
}

HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const std::string& name) {
    std::lock_guard lock(objectLock_);
    graph_ = graph;
    // Leaving a graph by passing null keeps the old name.
    if (graph != nullptr)
        name_ = name;
    return S_OK;
}

}  // namespace zo
