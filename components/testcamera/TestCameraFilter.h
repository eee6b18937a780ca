#pragma once

#include "platform/dshow/CameraStream.h"

namespace zo {

// "Zo Test Camera": a camera without hardware. Its capture pin offers
// 640 x 480 (its first proposal), 320 x 240, 160 x 120 and 1280 x 720 at 1 to
// 60 pictures a second
// (30 unless a frame time is set) and delivers the moving test pattern with a
// frame counter that starts at 0 each time streaming starts, paced by the
// monotonic clock.
class TestCameraFilter final : public CSource {
public:
    static constexpr CLSID kClsid = Guid::FromLiteral("8E3C6A2D-4B1F-4E7A-9C55-2F6D1B0A9E47");
    static constexpr const char* kName = "Zo Test Camera";

    TestCameraFilter();
    // The class's creation function, for class factories.
    static IUnknown* CreateInstance(HRESULT* result);

private:
    ~TestCameraFilter() override = default;
};

}  // namespace zo
