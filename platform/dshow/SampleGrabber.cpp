/*
 * A pass-through filter that copies, counts or hands out samples on their way downstream. A sample
 * enters through InputPin::Receive, which records any new media type the sample carries and calls
 * Pass. Pass applies the one-shot rule, copies the bytes when buffering is on and takes a snapshot
 * of the callback, all under the object lock; it then calls the callback without the lock and
 * delivers to the output pin if that pin is connected. The input accepts types that fit wanted_;
 * the output offers and accepts only the input's current type.
 */
#include "platform/dshow/SampleGrabber.h"

#include <algorithm>
#include <cstring>

namespace zo {

namespace {

// Null GUIDs in the wanted type accept anything in their place; the format
// block itself is the source's business.
bool Fits(const AM_MEDIA_TYPE& wanted, const AM_MEDIA_TYPE& type) {
    // For example, a wanted type with majortype video and null subtype and formattype accepts any
    // video type.
    return (wanted.majortype == GUID_NULL || wanted.majortype == type.majortype) &&
           (wanted.subtype == GUID_NULL || wanted.subtype == type.subtype) &&
           (wanted.formattype == GUID_NULL || wanted.formattype == type.formattype);
}

}  // namespace

SampleGrabber::SampleGrabber()
    : CBaseFilter("Sample Grabber", CLSID_SampleGrabber), input_(this), output_(this) {}

// Adds ISampleGrabber to what the base filter answers; any other IID goes to the base.
void* SampleGrabber::FindInterface(const IID& iid) {
    if (iid == ISampleGrabber::kIid)
        return static_cast<ISampleGrabber*>(this);
    return CBaseFilter::FindInterface(iid);
}

CBasePin* SampleGrabber::GetPin(int index) {
    if (index == 0)
        return &input_;
    return index == 1 ? &output_ : nullptr;
}

HRESULT SampleGrabber::Stop() {
    // The base stop runs first and outside this lock; the reset afterwards lets the next run take
    // a new sample.
    HRESULT result = CBaseFilter::Stop();
    // A one-shot grabber takes one sample per run.
    std::lock_guard lock(ObjectLock());
    shotTaken_ = false;
    return result;
}

HRESULT SampleGrabber::SetOneShot(bool oneShot) {
    std::lock_guard lock(ObjectLock());
    oneShot_ = oneShot;
    // Switching the mode either way also re-arms the shot.
    shotTaken_ = false;
    return S_OK;
}

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
    if (type == nullptr)
        return E_POINTER;
    std::lock_guard lock(ObjectLock());
    // Only the input pin's CheckMediaType reads wanted_.
    wanted_ = *type;
    return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
    return input_.ConnectionMediaType(type);
}

HRESULT SampleGrabber::SetBufferSamples(bool buffer) {
    std::lock_guard lock(ObjectLock());
    bufferSamples_ = buffer;
    // Turning buffering off discards the held copy, so GetCurrentBuffer reports VFW_E_WRONG_STATE
    // until buffering is on again and a new sample has been copied.
    if (!buffer) {
        buffered_ = false;
        buffer_.clear();
    }
    return S_OK;
}

// Two calls: with a null buffer it reports the size, then it copies into a buffer at least that
// large. For a 921600-byte sample, a first call sets *size to 921600; a second call with *size
// 900000 returns E_OUTOFMEMORY and writes nothing.
HRESULT SampleGrabber::GetCurrentBuffer(std::int32_t* size, std::uint8_t* buffer) {
    if (size == nullptr)
        return E_POINTER;
    std::lock_guard lock(ObjectLock());
    if (!bufferSamples_ || !buffered_)
        return VFW_E_WRONG_STATE;
    auto needed = static_cast<std::int32_t>(buffer_.size());
    if (buffer == nullptr) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed)
        return E_OUTOFMEMORY;
    std::memcpy(buffer, buffer_.data(), buffer_.size());
    *size = needed;
    return S_OK;
}

HRESULT SampleGrabber::GetCurrentSample(IMediaSample** sample) {
    if (sample == nullptr)
        return E_POINTER;
    *sample = nullptr;
    return E_NOTIMPL;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, std::int32_t which) {
    // Kind 0 gets SampleCB with the sample; kind 1 gets BufferCB with its bytes.
    if (which != 0 && which != 1)
        return E_INVALIDARG;
    std::lock_guard lock(ObjectLock());
    callback_ = ComPtr<ISampleGrabberCB>(callback);
    callbackKind_ = which;
    return S_OK;
}

HRESULT SampleGrabber::Pass(IMediaSample* sample) {
    ComPtr<ISampleGrabberCB> callback;
    std::int32_t kind = 0;
    {
        std::lock_guard lock(ObjectLock());
        // Once a one-shot run has its sample, later samples are neither copied, shown to the
        // callback nor delivered, and upstream gets S_FALSE.
        if (oneShot_ && shotTaken_)
            return S_FALSE;
        shotTaken_ = true;
        // The copied ComPtr keeps the callback alive after the lock is released, even if
        // SetCallback replaces it meanwhile.
        callback = callback_;
        kind = callbackKind_;
        if (bufferSamples_) {
            std::uint8_t* data = nullptr;
            // The length is kept within 0..GetSize(), so a negative or oversized actual length
            // cannot overrun the copy.
            std::int32_t length = std::clamp(sample->GetActualDataLength(), 0, sample->GetSize());
            // If the pointer is unavailable, the previous copy and buffered_ stay as they were.
            if (Succeeded(sample->GetPointer(&data)) && data != nullptr) {
                buffer_.assign(data, data + length);
                buffered_ = true;
            }
        }
    }
    if (callback) {
        REFERENCE_TIME start = 0, end = 0;
        // Times are in 100-nanosecond units, so 15000000 becomes 1.5 seconds; a sample without a
        // time reports 0.
        double time =
            Succeeded(sample->GetTime(&start, &end)) ? static_cast<double>(start) / 1e7 : 0.0;
        if (kind == 0) {
            callback->SampleCB(time, sample);
        } else {
            std::uint8_t* data = nullptr;
            std::int32_t length = std::clamp(sample->GetActualDataLength(), 0, sample->GetSize());
            if (Succeeded(sample->GetPointer(&data)) && data != nullptr)
                callback->BufferCB(time, data, length);
        }
    }
    // With nothing connected downstream, the sample ends here and upstream still gets S_OK.
    if (output_.IsConnected())
        return output_.Deliver(sample);
    return S_OK;
}

SampleGrabber::InputPin::InputPin(SampleGrabber* grabber)
    : CBaseInputPin(grabber, "Input"), grabber_(grabber) {}

HRESULT SampleGrabber::InputPin::CheckMediaType(const CMediaType* type) {
    if (type == nullptr)
        return E_POINTER;
    return Fits(grabber_->wanted_, *type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SampleGrabber::InputPin::Receive(IMediaSample* sample) {
    HRESULT result = CBaseInputPin::Receive(sample);
    if (result != S_OK)
        return result;
    AM_MEDIA_TYPE* changed = nullptr;
    // The new type applies to this sample and the ones after it.
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        std::lock_guard lock(lock_);
        mediaType_ = *changed;
        DeleteMediaType(changed);
    }
    return grabber_->Pass(sample);
}

SampleGrabber::OutputPin::OutputPin(SampleGrabber* grabber)
    : CBaseOutputPin(grabber, "Output"), grabber_(grabber) {}

HRESULT SampleGrabber::OutputPin::GetMediaType(int position, CMediaType* type) {
    if (type == nullptr)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    // Exactly one type is offered, the input's, at position 0, and only while the input is
    // connected.
    if (position > 0 || !grabber_->input_.IsConnected())
        return VFW_S_NO_MORE_ITEMS;
    *type = grabber_->input_.CurrentMediaType();
    return S_OK;
}

HRESULT SampleGrabber::OutputPin::CheckMediaType(const CMediaType* type) {
    if (type == nullptr)
        return E_POINTER;
    // Samples pass unchanged, so only the input's own type can leave.
    if (!grabber_->input_.IsConnected())
        return VFW_E_NOT_CONNECTED;
    const CMediaType& in = grabber_->input_.CurrentMediaType();
    // The format block must match byte for byte as well as the three GUIDs.
    if (type->majortype != in.majortype || type->subtype != in.subtype ||
        type->formattype != in.formattype || type->cbFormat != in.cbFormat ||
        (in.cbFormat != 0 && std::memcmp(type->pbFormat, in.pbFormat, in.cbFormat) != 0)) {
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT SampleGrabber::OutputPin::DecideBufferSize(IMemAllocator* allocator,
                                                   ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr)
        return E_POINTER;
    // The upstream samples travel on; this pool only satisfies the connection.
    request->cBuffers = 1;
    // lSampleSize may be 0; taking the maximum with 1 keeps the requested buffer size above zero.
    request->cbBuffer = std::max<std::int32_t>(
        1, static_cast<std::int32_t>(grabber_->input_.CurrentMediaType().lSampleSize));
    ALLOCATOR_PROPERTIES actual{};
    // The granted properties are not checked; only the allocator's result is returned.
    return allocator->SetProperties(request, &actual);
}

}  // namespace zo
