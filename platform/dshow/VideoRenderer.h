#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/BasePin.h"
#include "platform/dshow/GraphInterfaces.h"

namespace zo {

inline constexpr CLSID CLSID_VideoRenderer =
    Guid::FromLiteral("70E102B0-5556-11CE-97C0-00AA0055595A");
// The name the capture graph builder gives the renderer it adds.
inline constexpr const char* kDefaultRendererName = "Video Renderer";

// The latest picture a video renderer received, for whatever draws its owner
// window (the display backend of the user interface); a headless graph keeps
// it all the same.
class IVideoFrameSource : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("5C3A9D1E-7F24-4B8A-9E61-2D0F8B4C7A13");
    // Copies the latest frame as rows of width * 3 bytes (blue, green, red),
    // top row first. S_FALSE and nothing copied while no frame has come.
    // `sequence` counts the frames received since the renderer was made.
    virtual HRESULT GetLatestFrame(std::vector<std::uint8_t>* pixels, std::int32_t* width,
                                   std::int32_t* height, std::uint64_t* sequence) = 0;
};

// The default video renderer: one input pin "Input" taking 24-bit RGB video,
// the window settings of IVideoWindow (owner, placement, style, auto-show,
// visibility), and the latest frame. A sample shorter than its format says is
// dropped.
class VideoRenderer final : public CBaseFilter, public IVideoWindow, public IVideoFrameSource {
public:
    // The largest picture taken, in bytes; beyond it a type is refused.
    static constexpr std::uint64_t kMaxPictureBytes = 64u << 20;

    VideoRenderer();

    HRESULT QueryInterface(const IID& iid, void** out) override {
        return CBaseFilter::QueryInterface(iid, out);
    }
    std::uint32_t AddRef() override { return CBaseFilter::AddRef(); }
    std::uint32_t Release() override { return CBaseFilter::Release(); }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    HRESULT put_Owner(std::intptr_t owner) override;
    HRESULT get_Owner(std::intptr_t* owner) override;
    HRESULT put_WindowStyle(std::int32_t style) override;
    HRESULT get_WindowStyle(std::int32_t* style) override;
    HRESULT put_AutoShow(std::int32_t autoShow) override;
    HRESULT get_AutoShow(std::int32_t* autoShow) override;
    HRESULT put_Visible(std::int32_t visible) override;
    HRESULT get_Visible(std::int32_t* visible) override;
    HRESULT SetWindowPosition(std::int32_t left, std::int32_t top, std::int32_t width,
                              std::int32_t height) override;
    HRESULT GetWindowPosition(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                              std::int32_t* height) override;

    HRESULT GetLatestFrame(std::vector<std::uint8_t>* pixels, std::int32_t* width,
                           std::int32_t* height, std::uint64_t* sequence) override;

private:
    class InputPin final : public CBaseInputPin {
    public:
        explicit InputPin(VideoRenderer* renderer);
        HRESULT CheckMediaType(const CMediaType* type) override;
        HRESULT Receive(IMediaSample* sample) override;

    private:
        VideoRenderer* renderer_;
    };

    ~VideoRenderer() override = default;
    void* FindInterface(const IID& iid) override;
    void Keep(const std::uint8_t* data, std::int64_t length, const BITMAPINFOHEADER& header);
    template <class T>
    HRESULT Put(T& setting, T value);
    template <class T>
    HRESULT Get(const T& setting, T* value);

    // Guarded by ObjectLock().
    std::intptr_t owner_ = 0;
    std::int32_t style_ = 0;
    std::int32_t autoShow_ = -1;
    std::int32_t visible_ = 0;
    std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::vector<std::uint8_t> frame_;
    std::int32_t frameWidth_ = 0, frameHeight_ = 0;
    std::uint64_t sequence_ = 0;

    InputPin input_;
};

// Whether a type is 24-bit RGB video with a usable bitmap header: a positive
// width, a height other than 0 (either sign), at most `maxBytes` of pixels.
bool IsRgb24Video(const AM_MEDIA_TYPE& type, std::uint64_t maxBytes);

}  // namespace zo
