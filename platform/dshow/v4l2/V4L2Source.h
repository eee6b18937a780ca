#pragma once

#include <string>

#include "platform/dshow/CameraStream.h"

namespace zo {

// A camera of the machine as a source filter: its capture pin offers the
// sizes and rates the camera names (largest first) and delivers 24-bit RGB
// converted from the camera's 4:2:2 or Motion-JPEG frames. A frame that does
// not convert is skipped; a camera that goes away ends the stream, and the
// graph can still be stopped and torn down.
class V4L2Source final : public CSource {
public:
    static constexpr CLSID kClsid = Guid::FromLiteral("3B1E8F52-6C0A-4D7E-A9F3-5E2C8D4B7A61");

    // Null when the node cannot be opened or offers no size it can deliver.
    static ComPtr<IBaseFilter> Open(const std::string& path, const std::string& name);

private:
    V4L2Source(const std::string& path, const std::string& name, std::vector<CameraMode> modes);
    ~V4L2Source() override = default;
};

}  // namespace zo
