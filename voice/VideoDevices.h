#pragma once

#include <string>

#include "platform/com/ComPtr.h"
#include "platform/dshow/PinInterfaces.h"

namespace zo {

// Lookups among the devices of the video input category (registered filters
// and the machine's cameras), by "FriendlyName". Names are read as the
// application keeps them: at most 1023 bytes.

// The program's own virtual camera, never offered as a real camera.
inline constexpr const char* kVirtualCameraName = "ZoRazAro";

// Whether a device's name equals `name`, ignoring letter case.
bool IsVideoDevicePresent(const std::string& name);

// The name of the first device not named exactly "ZoRazAro"; false when there
// is none.
bool FirstRealCamera(std::string* name);

// The filter of the first device named exactly `name` (letter case counts),
// or null when none matches or it cannot be made.
ComPtr<IBaseFilter> OpenCamera(const std::string& name);

}  // namespace zo
