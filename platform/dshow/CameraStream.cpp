/*
 * Implements the camera capture pin on top of CaptureSourceStream: proposing and checking 24-bit
 * RGB types against the mode list, sizing buffers, driving the derived camera on the streaming
 * thread, and answering IAMStreamConfig. Negotiation and IAMStreamConfig calls take lock_ and work
 * on modes_, preferred_ and mediaType_. OnThreadCreate copies what the streaming thread needs into
 * picture_ and frameTime_ and opens the device through StartCapture, FillBuffer fills each sample
 * through CaptureFrame without the lock, and OnThreadDestroy closes it through StopCapture.
 */
#include "platform/dshow/CameraStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/dshow/VideoRenderer.h"
#include "platform/trace/Trace.h"

namespace zo {

CameraStream::CameraStream(CSource* filter, std::vector<CameraMode> modes,
                           REFERENCE_TIME defaultFrameTime)
    : CaptureSourceStream(filter, kPinName),
      modes_(std::move(modes)),
      defaultFrameTime_(defaultFrameTime) {}

const CameraMode* CameraStream::ModeOf(std::int32_t width, std::int32_t height) const {
    for (const CameraMode& mode : modes_) {
        // Height is compared by absolute value, so a top-down picture (negative height) matches
        // the same mode as a bottom-up one; with duplicate sizes the first mode wins.
        if (mode.width == width && mode.height == std::abs(height))
            return &mode;
    }
    return nullptr;
}

HRESULT CameraStream::MakeModeType(std::size_t index, CMediaType* type) const {
    const CameraMode& mode = modes_[index];
    // The default is clamped into the mode's range: a default of 333333 with a range of 400000 to
    // 2000000 gives 400000.
    REFERENCE_TIME frameTime = std::clamp(defaultFrameTime_, mode.minFrameTime, mode.maxFrameTime);
    return MakeRgb24VideoType(type, mode.width, mode.height, frameTime);
}

HRESULT CameraStream::GetMediaType(int position, CMediaType* type) {
    if (type == nullptr)
        return E_POINTER;
    if (position < 0)
        return E_INVALIDARG;
    std::lock_guard lock(lock_);
    auto index = static_cast<std::size_t>(position);
    // A non-null format block marks a format set through SetFormat; it takes position 0 and shifts
    // the modes by one, so with three modes positions 1 to 3 give modes 0 to 2 and position 4 ends
    // the list.
    if (preferred_.pbFormat != nullptr) {
        if (index == 0) {
            *type = preferred_;
            return S_OK;
        }
        --index;
    }
    if (index >= modes_.size())
        return VFW_S_NO_MORE_ITEMS;
    return MakeModeType(index, type);
}

HRESULT CameraStream::CheckMediaType(const CMediaType* type) {
    if (type == nullptr)
        return E_POINTER;
    if (!IsRgb24Video(*type, kMaxPictureBytes))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const VIDEOINFOHEADER* info = type->VideoInfo();
    const CameraMode* mode = ModeOf(info->bmiHeader.biWidth, info->bmiHeader.biHeight);
    // Beyond being RGB24 within kMaxPictureBytes, the size must be one of the modes.
    if (mode == nullptr)
        return VFW_E_TYPE_NOT_ACCEPTED;
    REFERENCE_TIME frameTime = info->AvgTimePerFrame;
    // A frame time of 0 is accepted as meaning the default; any other value must lie inside the
    // mode's range, ends included.
    if (frameTime != 0 && (frameTime < mode->minFrameTime || frameTime > mode->maxFrameTime))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CameraStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    // The connection type is set by SetMediaType before CompleteConnect reaches this through
    // DecideAllocator; the lock is recursive, so taking it inside Connect is allowed.
    const VIDEOINFOHEADER* info = mediaType_.VideoInfo();
    if (info == nullptr)
        return E_UNEXPECTED;
    // Two buffers, each large enough for one whole picture as GetBitmapSize computes it.
    request->cBuffers = 2;
    request->cbBuffer = static_cast<std::int32_t>(GetBitmapSize(info->bmiHeader));
    ALLOCATOR_PROPERTIES actual{};
    HRESULT result = allocator->SetProperties(request, &actual);
    if (Failed(result))
        return result;
    // The allocator may adjust the request; only a smaller buffer than asked for is a failure, a
    // different count is not.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CameraStream::OnThreadCreate() {
    std::int32_t width = 0, height = 0;
    {
        std::lock_guard lock(lock_);
        const VIDEOINFOHEADER* info = mediaType_.VideoInfo();
        if (info == nullptr)
            return E_UNEXPECTED;
        width = info->bmiHeader.biWidth;
        height = std::abs(info->bmiHeader.biHeight);
        // Rows are padded to a multiple of 4 bytes: width 641 gives 1923 bytes, rounded to a
        // stride of 1924. A positive bitmap height means the picture is stored bottom row first.
        picture_ = {nullptr, (width * 3 + 3) / 4 * 4, width, height, info->bmiHeader.biHeight > 0};
        // A frame time of 0 in the type falls back to the default, which is not clamped here.
        frameTime_ = info->AvgTimePerFrame != 0 ? info->AvgTimePerFrame : defaultFrameTime_;
    }
    // Called on every thread start, ahead of opening the device.
    RestartSampleTimes();
    return StartCapture(width, height, frameTime_);
}

HRESULT CameraStream::FillBuffer(IMediaSample* sample) {
    if (sample == nullptr)
        return E_POINTER;
    // A fresh copy per sample, of which only the pixel pointer is filled in from the sample.
    CameraPicture picture = picture_;
    // The sample must hold stride times height bytes; the product is taken in 64 bits so large
    // pictures cannot overflow it.
    if (Failed(sample->GetPointer(&picture.pixels)) || picture.pixels == nullptr ||
        static_cast<std::int64_t>(picture.stride) * picture.height > sample->GetSize()) {
        return E_UNEXPECTED;
    }
    HRESULT result = CaptureFrame(picture);
    // Any success other than S_OK, such as CaptureFrame's S_FALSE at the end of the stream, is
    // passed on as S_FALSE.
    if (result != S_OK)
        return Failed(result) ? result : S_FALSE;
    StampSample(sample, frameTime_);
    // Each uncompressed frame is a full picture of stride times height bytes and is marked as a
    // sync point.
    sample->SetActualDataLength(picture.stride * picture.height);
    sample->SetSyncPoint(true);
    return S_OK;
}

HRESULT CameraStream::OnThreadDestroy() {
    StopCapture();
    return S_OK;
}

HRESULT CameraStream::SetFormat(AM_MEDIA_TYPE* type) {
    if (type == nullptr)
        return E_POINTER;
    CMediaType offered(*type);
    std::lock_guard lock(lock_);
    HRESULT result = CheckMediaType(&offered);
    // Any refusal by CheckMediaType is reported as VFW_E_INVALIDMEDIATYPE.
    if (result != S_OK)
        return VFW_E_INVALIDMEDIATYPE;
    if (!IsConnected()) {
        // Unconnected, the format is only stored and becomes the first proposal of the next
        // connection.
        preferred_ = offered;
        return S_OK;
    }
    // A connected pin keeps its size; the rate may change before the next run.
    VIDEOINFOHEADER* current = mediaType_.VideoInfo();
    const VIDEOINFOHEADER* wanted = offered.VideoInfo();
    // The signed heights are compared, so a change of row order is refused just like a change of
    // size.
    if (current->bmiHeader.biWidth != wanted->bmiHeader.biWidth ||
        current->bmiHeader.biHeight != wanted->bmiHeader.biHeight) {
        return VFW_E_WRONG_STATE;
    }
    if (!filter_->IsStopped())
        return VFW_E_NOT_STOPPED;
    // Only the frame time of the connection type changes, and OnThreadCreate reads it at the next
    // start of streaming.
    current->AvgTimePerFrame = wanted->AvgTimePerFrame;
    return S_OK;
}

HRESULT CameraStream::GetFormat(AM_MEDIA_TYPE** type) {
    if (type == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    CMediaType current;
    // The connection type wins, then the format set through SetFormat, then the first mode; with
    // no modes there is nothing to report.
    if (IsConnected()) {
        current = mediaType_;
    } else if (preferred_.pbFormat != nullptr) {
        current = preferred_;
    } else if (modes_.empty() || Failed(MakeModeType(0, &current))) {
        return E_FAIL;
    }
    *type = CreateMediaType(&current);
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CameraStream::GetNumberOfCapabilities(std::int32_t* count, std::int32_t* size) {
    if (count == nullptr || size == nullptr)
        return E_POINTER;
    *count = static_cast<std::int32_t>(modes_.size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT CameraStream::GetStreamCaps(std::int32_t index, AM_MEDIA_TYPE** type, std::uint8_t* caps) {
    if (type == nullptr || caps == nullptr)
        return E_POINTER;
    // An index outside the mode list is answered with S_FALSE.
    if (index < 0 || static_cast<std::size_t>(index) >= modes_.size())
        return S_FALSE;
    CMediaType made;
    HRESULT result = MakeModeType(static_cast<std::size_t>(index), &made);
    if (Failed(result))
        return result;
    *type = CreateMediaType(&made);
    if (*type == nullptr)
        return E_OUTOFMEMORY;
    const CameraMode& mode = modes_[static_cast<std::size_t>(index)];
    VIDEO_STREAM_CONFIG_CAPS config{};
    config.guid = FORMAT_VideoInfo;
    // Each mode is a fixed size: input, cropping and output sizes are all the mode's size, with
    // granularity and alignment 1.
    config.InputSize = config.MinCroppingSize = config.MaxCroppingSize = {mode.width, mode.height};
    config.MinOutputSize = config.MaxOutputSize = {mode.width, mode.height};
    config.CropGranularityX = config.CropGranularityY = 1;
    config.CropAlignX = config.CropAlignY = 1;
    config.OutputGranularityX = config.OutputGranularityY = 1;
    config.MinFrameInterval = mode.minFrameTime;
    config.MaxFrameInterval = mode.maxFrameTime;
    // Bits per second are bits per frame times 1e7 divided by the frame time in 100-ns units, so
    // the longest frame time gives the minimum; an lSampleSize of 921600 bytes at a frame time of
    // 333333 gives about 221,184,000. Both values are capped at the largest 32-bit integer.
    const double bitsPerFrame = static_cast<double>(made.lSampleSize) * 8.0;
    config.MinBitsPerSecond = static_cast<std::int32_t>(
        std::min(bitsPerFrame * 1e7 / static_cast<double>(mode.maxFrameTime), 2147483647.0));
    config.MaxBitsPerSecond = static_cast<std::int32_t>(
        std::min(bitsPerFrame * 1e7 / static_cast<double>(mode.minFrameTime), 2147483647.0));
    std::memcpy(caps, &config, sizeof config);
    return S_OK;
}

}  // namespace zo
