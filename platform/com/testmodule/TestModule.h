#pragma once

#include "platform/com/Unknown.h"

namespace zo {

// The interface of the small in-process server that the COM tests load.
class ITestCounter : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("6A0C1F52-93E4-4B1D-9D3A-2C5E7F10B801");
    virtual int Next() = 0;
};

inline constexpr CLSID CLSID_TestCounter =
    Guid::FromLiteral("6A0C1F52-93E4-4B1D-9D3A-2C5E7F10B802");

}  // namespace zo
