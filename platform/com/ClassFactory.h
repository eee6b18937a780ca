#pragma once

#include "platform/com/ComObject.h"

namespace zo {

// Makes objects of one class. CreateInstance refuses aggregation; LockServer
// keeps the module loaded without a live object.
class IClassFactory : public IUnknown {
public:
    static constexpr IID kIid = Guid::FromLiteral("00000001-0000-0000-C000-000000000046");

    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};

// Builds one object of a class; returns it with one reference, or null with
// the reason in *result.
using CreateFunction = IUnknown* (*)(HRESULT* result);

// The class factory of a module: one per request, made around a creation function.
class ClassFactory final : public ComObject<IClassFactory> {
public:
    explicit ClassFactory(CreateFunction create) : create_(create) {}

    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override;
    HRESULT LockServer(bool lock) override;

private:
    CreateFunction create_;
};

}  // namespace zo
