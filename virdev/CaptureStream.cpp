#include "virdev/CaptureStream.h"

#include <cstdlib>
#include <cstring>

#include "picture/PictureRoutines.h"
#include "platform/thread/Clock.h"
#include "platform/thread/PromptWakeUps.h"
#include "virdev/VirtualCameraFilter.h"
#include "virdev/ZoVirDev.h"

namespace zo {

namespace {

// The largest picture a sample may carry; beyond it sizes stop fitting the
// 32-bit fields of the format and the picture record.
constexpr std::uint64_t kMaxPictureBytes = 0x7FFFFFFF;

}  // namespace

CaptureStream::CaptureStream(VirtualCameraFilter* filter)
    : CaptureSourceStream(filter, VirtualCameraFilter::kPinName),
      pacer_(kFrameMilliseconds * QueryPerformanceFrequency() / 1000) {
    MakeDefaultType(&mediaType_);
}

HRESULT CaptureStream::MakeDefaultType(CMediaType* type) {
    return MakeRgb24VideoType(type, kDefaultWidth, kDefaultHeight);
}

HRESULT CaptureStream::GetMediaType(int position, CMediaType* type) {
    if (type == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    if (position < 0)
        return E_INVALIDARG;
    if (position > 1)
        return VFW_S_NO_MORE_ITEMS;
    return MakeDefaultType(type);
}

HRESULT CaptureStream::CheckMediaType(const CMediaType* type) {
    if (type == nullptr)
        return E_POINTER;
    if (type->majortype != MEDIATYPE_Video || !type->bFixedSizeSamples ||
        type->subtype != MEDIASUBTYPE_RGB24) {
        return E_INVALIDARG;
    }
    // The size is read from the bitmap header, so the block must hold one.
    const VIDEOINFOHEADER* info = type->VideoInfo();
    if (info == nullptr)
        return E_INVALIDARG;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    if (header.biWidth < kMinimumSide || header.biHeight == INT32_MIN ||
        std::abs(header.biHeight) < kMinimumSide) {
        return E_INVALIDARG;
    }
    std::uint64_t rowBytes = (static_cast<std::uint64_t>(header.biWidth) * 3 + 3) / 4 * 4;
    if (rowBytes * static_cast<std::uint64_t>(std::abs(header.biHeight)) > kMaxPictureBytes) {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CaptureStream::SetMediaType(const CMediaType* type) {
    std::lock_guard lock(lock_);
    HRESULT result = CSourceStream::SetMediaType(type);
    if (Failed(result))
        return result;
    return mediaType_.pbFormat == nullptr ? E_UNEXPECTED : S_OK;
}

HRESULT CaptureStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    const VIDEOINFOHEADER* info = mediaType_.VideoInfo();
    if (info == nullptr)
        return E_UNEXPECTED;
    // An uncompressed type may leave biSizeImage at 0; the picture still needs its bytes.
    std::uint32_t size = std::max(info->bmiHeader.biSizeImage, GetBitmapSize(info->bmiHeader));
    request->cBuffers = 1;
    request->cbBuffer = static_cast<std::int32_t>(size);
    ALLOCATOR_PROPERTIES actual{};
    HRESULT result = allocator->SetProperties(request, &actual);
    if (Failed(result))
        return result;
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CaptureStream::OnThreadCreate() {
    // The streaming thread sleeps to each picture's deadline; a late wake-up
    // is a late picture.
    RequestPromptWakeUps();
    std::lock_guard lock(lock_);
    RestartSampleTimes();
    pacer_.Start();
    return S_OK;
}

void CaptureStream::FillPicture(std::uint8_t* data, std::int32_t size) {
    const VIDEOINFOHEADER* info = mediaType_.VideoInfo();
    if (info == nullptr || data == nullptr)
        return;
    std::int32_t width = info->bmiHeader.biWidth;
    std::int32_t height = std::abs(info->bmiHeader.biHeight);
    ImageContext picture{};
    pictureInit(&picture, width, height, kFormatBgr24, true, data);
    // A buffer too small for the picture is delivered as it is.
    if (static_cast<std::int64_t>(picture.stride) * height > size)
        return;
    // Bottom row first, so that a bitmap of positive height shows it upright.
    ZoVirDev_FillImageContext(&picture, 1, 1);
}

HRESULT CaptureStream::FillBuffer(IMediaSample* sample) {
    if (sample == nullptr)
        return E_POINTER;
    std::uint8_t* data = nullptr;
    sample->GetPointer(&data);

    AM_MEDIA_TYPE* changed = nullptr;
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        if (changed->pbFormat != nullptr && changed->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const auto* newInfo = reinterpret_cast<const VIDEOINFOHEADER*>(changed->pbFormat);
            std::lock_guard lock(lock_);
            if (VIDEOINFOHEADER* current = mediaType_.VideoInfo()) {
                current->bmiHeader.biWidth = newInfo->bmiHeader.biWidth;
                current->bmiHeader.biHeight = std::abs(newInfo->bmiHeader.biHeight);
            }
        }
        DeleteMediaType(changed);
        FillPicture(data, sample->GetSize());
    } else {
        std::lock_guard lock(lock_);
        FillPicture(data, sample->GetSize());
    }

    StampSample(sample, kFrameTime);

    // The picture leaves at the end of its 50 ms slot, counted from the start
    // of the stream rather than from this picture's own start, so neither
    // the work nor a late wake-up shifts the pictures after it.
    pacer_.WaitForSlot();
    sample->SetSyncPoint(true);
    return S_OK;
}

HRESULT CaptureStream::SetFormat(AM_MEDIA_TYPE* type) {
    if (type == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    CMediaType offered(*type);
    HRESULT result = CheckMediaType(&offered);
    if (result != S_OK)
        return result;
    // The size in use stays the one the connection was made with.
    if (IPin* peer = GetConnected()) {
        if (peer->QueryAccept(type) != S_OK)
            return VFW_E_INVALIDMEDIATYPE;
    }
    return S_OK;
}

HRESULT CaptureStream::GetFormat(AM_MEDIA_TYPE** type) {
    if (type == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *type = CreateMediaType(&mediaType_);
    return *type != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CaptureStream::GetNumberOfCapabilities(std::int32_t* count, std::int32_t* size) {
    if (count == nullptr || size == nullptr)
        return E_POINTER;
    std::lock_guard lock(lock_);
    *count = 1;
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT CaptureStream::GetStreamCaps(std::int32_t index, AM_MEDIA_TYPE** type, std::uint8_t* caps) {
    std::lock_guard lock(lock_);
    if (index != 0)
        return E_INVALIDARG;
    if (type == nullptr || caps == nullptr)
        return E_POINTER;
    HRESULT result = MakeDefaultType(&mediaType_);
    if (Failed(result))
        return result;
    *type = CreateMediaType(&mediaType_);
    if (*type == nullptr)
        return E_OUTOFMEMORY;

    VIDEO_STREAM_CONFIG_CAPS config{};
    config.guid = FORMAT_VideoInfo;
    config.VideoStandard = 0;
    config.InputSize = {kDefaultWidth, kDefaultHeight};
    config.MinCroppingSize = {160, 120};
    config.MaxCroppingSize = {kDefaultWidth, kDefaultHeight};
    config.CropGranularityX = 2;
    config.CropGranularityY = 2;
    config.CropAlignX = 1;
    config.CropAlignY = 1;
    config.MinOutputSize = {kDefaultWidth, kDefaultHeight};
    config.MaxOutputSize = {kDefaultWidth, kDefaultHeight};
    config.OutputGranularityX = config.OutputGranularityY = 1;
    config.StretchTapsX = config.StretchTapsY = 1;
    config.ShrinkTapsX = config.ShrinkTapsY = 1;
    // 500 units of 100 ns, as the camera has always announced; the stream itself
    // runs at 50 ms per picture.
    config.MinFrameInterval = config.MaxFrameInterval = 500;
    config.MinBitsPerSecond = config.MaxBitsPerSecond = 4'608'000;
    std::memcpy(caps, &config, sizeof config);
    return S_OK;
}

}  // namespace zo
