/*
 * The source filter keeps its pins in a vector, and each CSourceStream runs its own streaming
 * thread between Active and Inactive. Active starts the thread after the base activation succeeds.
 * Inactive raises the stop flag, decommits through the base class and joins the thread. The thread
 * loops on GetDeliveryBuffer, FillBuffer and Deliver until the flag, an S_FALSE, or a failure ends
 * it, and every path through it ends with OnThreadDestroy.
 */
#include "platform/dshow/Source.h"

#include "platform/com/Result.h"
#include "platform/trace/Trace.h"

namespace zo {

CSource::CSource(std::string name, const CLSID& clsid) : CBaseFilter(std::move(name), clsid) {}

CSource::~CSource() {
    // Threads end before the pins they run on go away.
    Stop();
}

int CSource::GetPinCount() {
    return static_cast<int>(pins_.size());
}

CBasePin* CSource::GetPin(int index) {
    if (index < 0 || index >= GetPinCount())
        return nullptr;
    return pins_[static_cast<std::size_t>(index)].get();
}

void CSource::AddPin(std::unique_ptr<CSourceStream> pin) {
    // Pins are added under the filter lock; GetPin and GetPinCount read the vector without it.
    std::lock_guard lock(ObjectLock());
    pins_.push_back(std::move(pin));
}

CSourceStream::CSourceStream(CSource* filter, std::string name)
    : CBaseOutputPin(filter, std::move(name)) {}

CSourceStream::~CSourceStream() {
    stopRequested_ = true;
    if (thread_.joinable())
        thread_.join();
}

HRESULT CSourceStream::Active() {
    HRESULT result = CBaseOutputPin::Active();
    if (Failed(result))
        return result;
    // A thread that is still joinable is left running rather than started a second time.
    if (thread_.joinable())
        return S_OK;
    stopRequested_ = false;
    try {
        thread_ = std::thread(&CSourceStream::ThreadProc, this);
    } catch (const std::system_error&) {
        // If the thread cannot be created, the base activation is undone so that the pin does not
        // stay active without a producer.
        CBaseOutputPin::Inactive();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CSourceStream::Inactive() {
    // The flag is set before decommitting, so the woken thread sees it, and the join comes last;
    // joining first would wait on a thread blocked in GetDeliveryBuffer.
    stopRequested_ = true;
    // Decommitting wakes a thread that waits for a free sample.
    HRESULT result = CBaseOutputPin::Inactive();
    if (thread_.joinable())
        thread_.join();
    return result;
}

void CSourceStream::ThreadProc() {
    if (Failed(OnThreadCreate())) {
        Trace("CSourceStream: thread start failed on pin " + Name());
        OnThreadDestroy();
        return;
    }
    while (!stopRequested_) {
        ComPtr<IMediaSample> sample;
        HRESULT result = GetDeliveryBuffer(sample.Put());
        if (Failed(result))
            break;  // decommitted: the filter is stopping
        result = FillBuffer(sample.Get());
        if (result == S_FALSE)
            break;
        if (Failed(result)) {
            Trace("CSourceStream: FillBuffer failed on pin " + Name() + ": " +
                  FormatResult(result));
            break;
        }
        result = Deliver(sample.Get());
        // Refusals that arrive after a stop request are part of the shutdown and end the loop
        // quietly through the flag check.
        if (Failed(result) && !stopRequested_) {
            Trace("CSourceStream: delivery refused on pin " + Name() + ": " + FormatResult(result));
            break;
        }
    }
    OnThreadDestroy();
}

}  // namespace zo
