/*
 * Wires SampleSink's single pin to the two functions given at construction. CheckMediaType asks
 * the acceptor, and a filter without one accepts every type. Receive records a new type announced
 * by a sample, then calls the callback with the sample and a copy of the type current at that
 * point.
 */
#include "platform/dshow/SampleSink.h"

namespace zo {

SampleSink::SampleSink(Acceptor accept, Callback callback)
    : CBaseFilter("Sample Sink", kClsid),
      accept_(std::move(accept)),
      callback_(std::move(callback)),
      pin_(this) {}

CBasePin* SampleSink::GetPin(int index) {
    return index == 0 ? &pin_ : nullptr;
}

SampleSink::InputPinImpl::InputPinImpl(SampleSink* sink) : CBaseInputPin(sink, "In"), sink_(sink) {}

HRESULT SampleSink::InputPinImpl::CheckMediaType(const CMediaType* type) {
    if (type == nullptr)
        return E_POINTER;
    return !sink_->accept_ || sink_->accept_(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SampleSink::InputPinImpl::Receive(IMediaSample* sample) {
    HRESULT result = CBaseInputPin::Receive(sample);
    if (result != S_OK)
        return result;
    // A sample may announce a new type for itself and those that follow.
    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK) {
        std::lock_guard lock(lock_);
        mediaType_ = *changed;
        DeleteMediaType(changed);
    }
    // The type is copied under the pin lock so that the callback runs without holding the lock.
    CMediaType current;
    {
        std::lock_guard lock(lock_);
        current = mediaType_;
    }
    if (sink_->callback_)
        sink_->callback_(sample, current);
    // Upstream gets S_OK whether or not a callback is set.
    return S_OK;
}

}  // namespace zo
