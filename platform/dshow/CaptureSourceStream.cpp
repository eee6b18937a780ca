/*
 * Gives the camera output pin its two extra interfaces and its sample times. FindInterface exposes
 * IAMStreamConfig and IKsPropertySet on the pin object itself, and Get answers the pin category as
 * PIN_CATEGORY_CAPTURE through the shared helper. StampSample draws back-to-back times from a
 * running counter that RestartSampleTimes resets.
 */
#include "platform/dshow/CaptureSourceStream.h"

#include "platform/dshow/CaptureGraphBuilder.h"

namespace zo {

CaptureSourceStream::CaptureSourceStream(CSource* filter, std::string name)
    : CSourceStream(filter, std::move(name)) {}

void* CaptureSourceStream::FindInterface(const IID& iid) {
    if (iid == IAMStreamConfig::kIid)
        return static_cast<IAMStreamConfig*>(this);
    if (iid == IKsPropertySet::kIid)
        return static_cast<IKsPropertySet*>(this);
    return CSourceStream::FindInterface(iid);
}

void CaptureSourceStream::StampSample(IMediaSample* sample, REFERENCE_TIME frameTime) {
    // Each end becomes the next start, so there are no gaps: with the counter at 0 and frameTime
    // 333333, the first sample gets 0 to 333333 and the next 333333 to 666666.
    REFERENCE_TIME start = nextSampleTime_;
    REFERENCE_TIME end = start + frameTime;
    nextSampleTime_ = end;
    sample->SetTime(&start, &end);
}

HRESULT CaptureSourceStream::Set(const Guid& /*set*/, std::uint32_t /*id*/, void* /*instance*/,
                                 std::uint32_t /*instanceSize*/, void* /*data*/,
                                 std::uint32_t /*dataSize*/) {
    // Property settings are refused; the category can only be read.
    return E_NOTIMPL;
}

HRESULT CaptureSourceStream::Get(const Guid& set, std::uint32_t id, void* /*instance*/,
                                 std::uint32_t /*instanceSize*/, void* data, std::uint32_t dataSize,
                                 std::uint32_t* returned) {
    return GetPinCategoryProperty(set, id, data, dataSize, returned, PIN_CATEGORY_CAPTURE);
}

HRESULT CaptureSourceStream::QuerySupported(const Guid& set, std::uint32_t id,
                                            std::uint32_t* support) {
    return QueryPinCategorySupport(set, id, support);
}

}  // namespace zo
