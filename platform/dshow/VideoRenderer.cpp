/*
 * The default video renderer keeps the latest frame and a set of stored window settings. Its input
 * pin accepts only types that pass IsRgb24Video. Receive takes the bitmap header from the current
 * type under the pin lock and passes the sample's bytes to Keep. Keep repacks the rows top-first
 * into frame_ and increases sequence_ under the object lock, and GetLatestFrame copies the frame
 * out under the same lock. The IVideoWindow methods only store and return values through Put and
 * Get.
 */
#include "platform/dshow/VideoRenderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zo {

bool IsRgb24Video(const AM_MEDIA_TYPE& type, std::uint64_t maxBytes) {
    if (type.majortype != MEDIATYPE_Video || type.subtype != MEDIASUBTYPE_RGB24 ||
        type.formattype != FORMAT_VideoInfo || type.pbFormat == nullptr ||
        type.cbFormat < sizeof(VIDEOINFOHEADER)) {
        return false;
    }
    BITMAPINFOHEADER header;
    // memcpy reads the header without assuming pbFormat is aligned for it.
    std::memcpy(&header, type.pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof header);
    if (header.biBitCount != 24 || header.biCompression != BI_RGB || header.biWidth <= 0 ||
        header.biHeight == 0 || header.biHeight == INT32_MIN) {
        return false;
    }
    // The size in pixel bytes, as GetBitmapSize counts it, is what maxBytes limits.
    return GetBitmapSize(header) <= maxBytes;
}

VideoRenderer::VideoRenderer() : CBaseFilter("Video Renderer", CLSID_VideoRenderer), input_(this) {}

void* VideoRenderer::FindInterface(const IID& iid) {
    if (iid == IVideoWindow::kIid)
        return static_cast<IVideoWindow*>(this);
    if (iid == IVideoFrameSource::kIid)
        return static_cast<IVideoFrameSource*>(this);
    return CBaseFilter::FindInterface(iid);
}

CBasePin* VideoRenderer::GetPin(int index) {
    return index == 0 ? &input_ : nullptr;
}

void VideoRenderer::Keep(const std::uint8_t* data, std::int64_t length,
                         const BITMAPINFOHEADER& header) {
    const std::int32_t width = header.biWidth;
    const std::int32_t height = std::abs(header.biHeight);
    // Source rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes and a stride of
    // 16.
    const std::int64_t stride = (static_cast<std::int64_t>(width) * 3 + 3) / 4 * 4;
    // With a width of 5 and a height of 2, the sample needs at least 32 bytes.
    if (data == nullptr || length < stride * height)
        return;  // a short sample: the previous frame stays
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::lock_guard lock(ObjectLock());
    // The kept frame has no padding: each row is exactly width * 3 bytes.
    frame_.resize(row * static_cast<std::size_t>(height));
    for (std::int32_t y = 0; y < height; ++y) {
        // A positive height stores the bottom row first.
        std::int32_t source = header.biHeight > 0 ? height - 1 - y : y;
        std::memcpy(frame_.data() + row * static_cast<std::size_t>(y), data + stride * source, row);
    }
    frameWidth_ = width;
    frameHeight_ = height;
    // Only frames that are kept increase the count; dropped samples leave it unchanged.
    ++sequence_;
}

HRESULT VideoRenderer::GetLatestFrame(std::vector<std::uint8_t>* pixels, std::int32_t* width,
                                      std::int32_t* height, std::uint64_t* sequence) {
    if (pixels == nullptr || width == nullptr || height == nullptr || sequence == nullptr)
        return E_POINTER;
    std::lock_guard lock(ObjectLock());
    *sequence = sequence_;
    // Before any frame arrives, only *sequence is written, and it is 0.
    if (sequence_ == 0)
        return S_FALSE;
    *pixels = frame_;
    *width = frameWidth_;
    *height = frameHeight_;
    return S_OK;
}

template <class T>
HRESULT VideoRenderer::Put(T& setting, T value) {
    std::lock_guard lock(ObjectLock());
    setting = value;
    return S_OK;
}

template <class T>
HRESULT VideoRenderer::Get(const T& setting, T* value) {
    if (value == nullptr)
        return E_POINTER;
    std::lock_guard lock(ObjectLock());
    *value = setting;
    return S_OK;
}

HRESULT VideoRenderer::put_Owner(std::intptr_t owner) {
    return Put(owner_, owner);
}
HRESULT VideoRenderer::get_Owner(std::intptr_t* owner) {
    return Get(owner_, owner);
}
HRESULT VideoRenderer::put_WindowStyle(std::int32_t style) {
    return Put(style_, style);
}
HRESULT VideoRenderer::get_WindowStyle(std::int32_t* style) {
    return Get(style_, style);
}
HRESULT VideoRenderer::put_AutoShow(std::int32_t autoShow) {
    return Put(autoShow_, autoShow);
}
HRESULT VideoRenderer::get_AutoShow(std::int32_t* autoShow) {
    return Get(autoShow_, autoShow);
}
HRESULT VideoRenderer::put_Visible(std::int32_t visible) {
    return Put(visible_, visible);
}
HRESULT VideoRenderer::get_Visible(std::int32_t* visible) {
    return Get(visible_, visible);
}

HRESULT VideoRenderer::SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                                         std::int32_t height) {
    std::lock_guard lock(ObjectLock());
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    return S_OK;
}

HRESULT VideoRenderer::GetWindowPosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                         std::int32_t* height) {
    if (left == nullptr || top == nullptr || width == nullptr || height == nullptr)
        return E_POINTER;
    std::lock_guard lock(ObjectLock());
    *left = left_;
    *top = top_;
    *width = width_;
    *height = height_;
    return S_OK;
}

VideoRenderer::InputPin::InputPin(VideoRenderer* renderer)
    : CBaseInputPin(renderer, "Input"), renderer_(renderer) {}

HRESULT VideoRenderer::InputPin::CheckMediaType(const CMediaType* type) {
    if (type == nullptr)
        return E_POINTER;
    return IsRgb24Video(*type, kMaxPictureBytes) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT VideoRenderer::InputPin::Receive(IMediaSample* sample) {
    HRESULT result = CBaseInputPin::Receive(sample);
    if (result != S_OK)
        return result;
    BITMAPINFOHEADER header;
    {
        std::lock_guard lock(lock_);
        AM_MEDIA_TYPE* changed = nullptr;
        if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
            if (IsRgb24Video(*changed, kMaxPictureBytes))
                mediaType_ = *changed;
            DeleteMediaType(changed);
        }
        VIDEOINFOHEADER* info = mediaType_.VideoInfo();
        // Without a VIDEOINFOHEADER there is nothing to lay out, so the sample is dropped and
        // upstream still gets S_OK.
        if (info == nullptr)
            return S_OK;
        header = info->bmiHeader;
    }
    std::uint8_t* data = nullptr;
    if (Failed(sample->GetPointer(&data)))
        return S_OK;
    // The length is bounded by the buffer size; a negative actual length fails Keep's size check,
    // so the previous frame stays.
    std::int64_t length = std::min(sample->GetActualDataLength(), sample->GetSize());
    renderer_->Keep(data, length, header);
    // Upstream always gets S_OK, so a dropped frame does not stop the stream.
    return S_OK;
}

}  // namespace zo
