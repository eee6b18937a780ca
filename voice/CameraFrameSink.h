#pragma once

#include <cstdint>
#include <mutex>

#include "picture/ImageContext.h"
#include "platform/dshow/GrabberInterfaces.h"
#include "platform/dshow/MediaType.h"

namespace zo {

// The virtual camera's frame writer: ZoVirDev_UpdateImage.
using UpdateImageFn = void (*)(ImageContext* source, std::uint8_t flip);

// Hands each grabbed camera frame to the virtual camera. It is a member of the
// main window, never freed through COM: AddRef always answers 2 and Release 1.
//
// BufferCB runs on the graph's streaming thread, SetVideoFormat on the main
// thread; one lock keeps width, height and format together for each frame.
class CameraFrameSink final : public ISampleGrabberCB {
public:
    // `update` receives every frame; null drops them.
    explicit CameraFrameSink(UpdateImageFn update);
    virtual ~CameraFrameSink() = default;
    CameraFrameSink(const CameraFrameSink&) = delete;
    CameraFrameSink& operator=(const CameraFrameSink&) = delete;

    HRESULT QueryInterface(const IID& iid, void** out) override;
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }

    // Returns 0 and does nothing.
    HRESULT SampleCB(double time, IMediaSample* sample) override;
    // Describes the buffer as a picture of the last format (rows padded to 4
    // bytes, bottom row first) and pushes it upside down, so the top row comes
    // first. A buffer shorter than that picture is skipped. Returns 0.
    HRESULT BufferCB(double time, std::uint8_t* buffer, std::int32_t length) override;

    // Takes the width and the absolute height of the header's bitmap; the
    // format becomes 1 (three bytes per pixel).
    void SetVideoFormat(const VIDEOINFOHEADER& header);

    std::int32_t Width() const;
    std::int32_t Height() const;
    std::int32_t Format() const;

private:
    mutable std::mutex lock_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t format_ = 1;
    UpdateImageFn update_;
};

}  // namespace zo
