#pragma once

#include <mutex>
#include <string>

#include "platform/com/ComObject.h"
#include "platform/dshow/PinInterfaces.h"

namespace zo {

class CBasePin;

// The common part of every filter: state, graph membership and pin lookup.
// A derived filter owns its pins and lists them through GetPinCount/GetPin.
//
// Two locks: ObjectLock() guards the filter's and its pins' data and is what
// pin methods take; state changes are serialised by a lock of their own and
// call the pins' Active/Inactive without holding ObjectLock(), so a streaming
// thread that takes ObjectLock() can always finish while it is being stopped.
class CBaseFilter : public ComObject<IBaseFilter> {
public:
    CBaseFilter(std::string name, const CLSID& clsid);

    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    HRESULT GetClassID(CLSID* clsid) override;
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;
    HRESULT GetState(std::uint32_t timeoutMs, FILTER_STATE* state) override;
    HRESULT EnumPins(IEnumPins** pins) override;
    HRESULT FindPin(const std::string& id, IPin** pin) override;
    HRESULT QueryFilterInfo(FILTER_INFO* info) override;
    HRESULT JoinFilterGraph(IFilterGraph* graph, const std::string& name) override;

    std::recursive_mutex& ObjectLock() { return objectLock_; }
    bool IsStopped();
    IFilterGraph* Graph() { return graph_; }

protected:
    ~CBaseFilter() override = default;

private:
    std::recursive_mutex objectLock_;
    std::mutex stateLock_;
    FILTER_STATE state_ = State_Stopped;
    REFERENCE_TIME start_ = 0;
    std::string name_;
    CLSID clsid_;
    IFilterGraph* graph_ = nullptr;
};

}  // namespace zo
