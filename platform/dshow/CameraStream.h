#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/CaptureSourceStream.h"

namespace zo {

// One picture size a camera offers, with the range of its frame times.
struct CameraMode {
    std::int32_t width;
    std::int32_t height;
    REFERENCE_TIME minFrameTime;  // 100-ns units: the fastest rate
    REFERENCE_TIME maxFrameTime;  // the slowest rate
};

// Where a camera writes one picture: 24-bit blue-green-red rows, `stride`
// bytes apart, stored bottom row first when `bottomUp` is set (a bitmap of
// positive height).
struct CameraPicture {
    std::uint8_t* pixels;
    std::int32_t stride;
    std::int32_t width;
    std::int32_t height;
    bool bottomUp;

    // Row y counted from the top of the picture.
    std::uint8_t* Row(std::int32_t y) const {
        return pixels + static_cast<std::ptrdiff_t>(stride) * (bottomUp ? height - 1 - y : y);
    }
};

// The capture pin "Capture" of a camera: proposes 24-bit RGB in each of its
// modes (bottom-up), takes any of those sizes in either row order with a frame
// time inside the mode's range (0: the default), and answers IAMStreamConfig
// (and, as every capture pin, the capture pin category). A format set through IAMStreamConfig
// before the pin connects becomes its first proposal; once connected only the frame time may
// change, and only while stopped.
//
// A derived camera captures on the streaming thread: StartCapture once when
// streaming starts, CaptureFrame for each sample (it paces itself and should
// look at StopRequested() while it waits), StopCapture when streaming ends.
class CameraStream : public CaptureSourceStream {
public:
    static constexpr const char* kPinName = "Capture";
    // The largest picture a camera delivers, in bytes.
    static constexpr std::uint64_t kMaxPictureBytes = 64u << 20;

    CameraStream(CSource* filter, std::vector<CameraMode> modes, REFERENCE_TIME defaultFrameTime);

    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT OnThreadCreate() override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT OnThreadDestroy() override;

    HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
    HRESULT GetNumberOfCapabilities(std::int32_t* count, std::int32_t* size) override;
    HRESULT GetStreamCaps(std::int32_t index, AM_MEDIA_TYPE** type, std::uint8_t* caps) override;

protected:
    // Opens the device for this size and frame time; a failure ends the stream.
    virtual HRESULT StartCapture(std::int32_t width, std::int32_t height,
                                 REFERENCE_TIME frameTime) = 0;
    // Fills the picture with the next frame: S_OK, or S_FALSE when the stream
    // has ended (the device went away, or a stop was requested).
    virtual HRESULT CaptureFrame(const CameraPicture& picture) = 0;
    virtual void StopCapture() = 0;

private:
    const CameraMode* ModeOf(std::int32_t width, std::int32_t height) const;
    HRESULT MakeModeType(std::size_t index, CMediaType* type) const;

    std::vector<CameraMode> modes_;
    REFERENCE_TIME defaultFrameTime_;
    CMediaType preferred_;  // set through SetFormat before connecting; guarded by lock_
    // The streaming thread's own copies, taken as it starts.
    CameraPicture picture_{};
    REFERENCE_TIME frameTime_ = 0;
};

}  // namespace zo
