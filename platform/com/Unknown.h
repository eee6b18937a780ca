#pragma once

#include <cstdint>

#include "platform/com/Guid.h"
#include "platform/com/Result.h"

namespace zo {

// The root of every component interface. An object lives as long as anyone
// holds a reference: AddRef adds one, Release takes one away and destroys the
// object at zero. QueryInterface hands out another interface of the same object
// with one reference added, or E_NOINTERFACE with *out set to null.
//
// Interfaces are abstract classes; each names its id as kIid so that ComPtr
// and QueryInterface<T> can find it.
class IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("00000000-0000-0000-C000-000000000046");

    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    // Objects go away through Release, never through delete on an interface.
    virtual ~IUnknown() = default;
};

}  // namespace zo
