#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dshow/BasePin.h"

namespace zo {

class CSourceStream;

// A filter whose pins push samples of their own making. It owns its pins;
// a pin created with it as owner adds itself.
class CSource : public CBaseFilter {
public:
    CSource(std::string name, const CLSID& clsid);

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    void AddPin(std::unique_ptr<CSourceStream> pin);

protected:
    ~CSource() override;

private:
    std::vector<std::unique_ptr<CSourceStream>> pins_;
};

// An output pin with a streaming thread of its own. When its filter leaves
// the stopped state the thread starts, calls OnThreadCreate once and then,
// until the filter stops: takes a free sample, has FillBuffer fill it and
// delivers it downstream. FillBuffer returning S_FALSE ends the stream; an
// error or a refused delivery stops the loop too.
class CSourceStream : public CBaseOutputPin {
public:
    CSourceStream(CSource* filter, std::string name);
    ~CSourceStream() override;

    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Whether a streaming thread is running; for tests and diagnostics.
    bool ThreadExists() const { return thread_.joinable(); }

protected:
    // Set when the filter is stopping: a FillBuffer that waits (for a device,
    // for its next frame time) should look at it often and give up.
    bool StopRequested() const { return stopRequested_; }

private:
    void ThreadProc();

    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
};

}  // namespace zo
