#pragma once

#include <string>

#include "platform/com/ClassFactory.h"
#include "platform/dshow/DeviceInterfaces.h"

namespace zo {

// The identifiers of the module's ActiveX control part.
inline constexpr Guid kTypeLibId = Guid::FromLiteral("F781AC7C-301D-494F-B615-2DDE30D777E6");
inline constexpr CLSID kControlClsid = Guid::FromLiteral("05358A90-EB41-4920-BF0D-0AFF90C53AC9");
inline constexpr CLSID kPropertyPageClsid =
    Guid::FromLiteral("77663DDC-6E27-40C8-852A-067B9F7B118F");
inline constexpr IID kControlDispatchIid =
    Guid::FromLiteral("28D724A8-7802-481C-81F5-3B5586C6B741");
inline constexpr IID kControlEventsIid = Guid::FromLiteral("FAFF2B42-8DAA-446A-ABCE-C35532D385DD");

// One filter the module registers and serves.
struct FilterTemplate {
    const char* name;
    const CLSID* clsid;
    CreateFunction create;
    const REGFILTER2* setup;
    const CLSID* category;
};

// The module's filter table: the camera filter under the video input category.
const FilterTemplate* FilterTemplates(int* count);

// The full path of the module file this code was loaded from.
std::string ModulePath();

}  // namespace zo
