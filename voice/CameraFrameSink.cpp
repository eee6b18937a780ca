#include "voice/CameraFrameSink.h"

#include <cstdlib>

#include "picture/PictureRoutines.h"

namespace zo {

CameraFrameSink::CameraFrameSink(UpdateImageFn update) : update_(update) {}

HRESULT CameraFrameSink::QueryInterface(const IID& iid, void** out) {
    if (out == nullptr)
        return E_POINTER;
    if (iid == IUnknown::kIid || iid == ISampleGrabberCB::kIid) {
        *out = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT CameraFrameSink::SampleCB(double /*time*/, IMediaSample* /*sample*/) {
    return S_OK;
}

HRESULT CameraFrameSink::BufferCB(double /*time*/, std::uint8_t* buffer, std::int32_t length) {
    std::lock_guard lock(lock_);
    if (update_ == nullptr || buffer == nullptr)
        return S_OK;
    ImageContext picture{};
    pictureInit(&picture, width_, height_, format_, true, buffer);
    // A frame shorter than its format says would be read past its end.
    if (!pictureHasPixels(&picture) ||
        static_cast<std::int64_t>(picture.stride) * picture.height > length) {
        return S_OK;
    }
    update_(&picture, 1);
    return S_OK;
}

void CameraFrameSink::SetVideoFormat(const VIDEOINFOHEADER& header) {
    std::lock_guard lock(lock_);
    width_ = header.bmiHeader.biWidth;
    // The absolute value of the most negative height does not fit; it is no size.
    height_ = header.bmiHeader.biHeight == INT32_MIN ? 0 : std::abs(header.bmiHeader.biHeight);
    format_ = 1;
}

std::int32_t CameraFrameSink::Width() const {
    std::lock_guard lock(lock_);
    return width_;
}

std::int32_t CameraFrameSink::Height() const {
    std::lock_guard lock(lock_);
    return height_;
}

std::int32_t CameraFrameSink::Format() const {
    std::lock_guard lock(lock_);
    return format_;
}

}  // namespace zo
