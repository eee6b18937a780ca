/*
 * Creates the virtual camera filter with its single capture pin and sends IAMStreamConfig queries
 * made on the filter to that pin. CreateInstance builds the filter, then a CaptureStream bound to
 * it, then adds that stream as the pin that Stream later reads back as pin 0.
 */
#include "virdev/VirtualCameraFilter.h"

#include <new>

#include "virdev/CaptureStream.h"

namespace zo {

VirtualCameraFilter::VirtualCameraFilter() : CSource(kName, kClsid) {}

IUnknown* VirtualCameraFilter::CreateInstance(HRESULT* result) {
    // The nothrow form turns an allocation failure into E_OUTOFMEMORY instead of an exception.
    auto* filter = new (std::nothrow) VirtualCameraFilter;
    if (filter == nullptr) {
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    auto* stream = new (std::nothrow) CaptureStream(filter);
    if (stream == nullptr) {
        // Release rather than delete, because the destructor is private and the reference count
        // frees the filter.
        filter->Release();
        *result = E_OUTOFMEMORY;
        return nullptr;
    }
    // The unique_ptr hands the stream to the filter; it is the only pin added, which Stream relies
    // on.
    filter->AddPin(std::unique_ptr<CSourceStream>(stream));
    *result = S_OK;
    return static_cast<IBaseFilter*>(filter);
}

CaptureStream* VirtualCameraFilter::Stream() {
    return static_cast<CaptureStream*>(GetPin(0));
}

void* VirtualCameraFilter::FindInterface(const IID& iid) {
    // With no pin present, the query falls through to the base class.
    if (iid == IAMStreamConfig::kIid && Stream() != nullptr) {
        return static_cast<IAMStreamConfig*>(Stream());
    }
    return CSource::FindInterface(iid);
}

}  // namespace zo
